// The twelve built-in styles, each filling the plan of one frame, and compose.
// Integer divisions truncate; fractions are single precision; hashed products
// wrap in 32 bits.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "qartore/core/fatal.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/render/transition.hpp"

namespace qartore::render {
namespace {

constexpr Color white{255, 255, 255};
constexpr Color black{0, 0, 0};
constexpr float two_pi = 6.2831855f;

using Builtin = TransitionStyle::Builtin;

// What every style reads: the transition and the plan's size.
struct Frame {
  const Transition& t;
  TransitionPlan& plan;
  std::int32_t w;
  std::int32_t h;
  std::int32_t step;
  std::int32_t steps;

  Frame(const Transition& transition, TransitionPlan& p)
      : t(transition), plan(p), w(p.width()), h(p.height()), step(transition.step), steps(transition.steps) {}

  // A fraction step / max(steps, 1).
  float progress() const { return static_cast<float>(step) / static_cast<float>(steps < 1 ? 1 : steps); }

  // a and b are the source position wanted, while the plan stores offsets. With (x, y) = (3, 5)
  // and (a, b) = (3, 15) the offset is (0, 10).
  void take(std::int32_t x, std::int32_t y, SampleSource source, std::int32_t a, std::int32_t b) {
    plan.sample_from(x, y, source, a - x, b - y);
  }
  void whole_row(std::int32_t y, SampleSource source) {
    for (std::int32_t x = 0; x < w; ++x) plan.set_source(x, y, source);
  }
  // Room for one draw per cell, for the patterns that may cover every cell:
  // growing the list draw by draw would copy it a dozen times per frame.
  void reserve_every_cell() { plan.reserve_draws(static_cast<std::size_t>(w) * static_cast<std::size_t>(h)); }
  void whole_plan(SampleSource source) {
    for (std::int32_t y = 0; y < h; ++y) whole_row(y, source);
  }
};

std::uint32_t u32(std::int32_t v) { return static_cast<std::uint32_t>(v); }

// A float that is known to lie in 0 ... 65535 after clamping, truncated.
std::uint32_t trunc_u16_range(float v) {
  return static_cast<std::uint32_t>(core::min_f(65535.0f, core::max_f(0.0f, v)));
}

// Bars close in from both edges until the halfway step, then open again, and the picture beneath
// changes from `from` to `to` at that point. With 70 rows and 28 steps, step 7 has k = 7, a cover
// of 35 × 0.5 = 17.5 and so 18 bars per side; step 14 has all 35.
void shutter(Frame& f, bool vertical) {
  const std::int32_t n = vertical ? f.h : f.w;
  f.whole_plan(f.step < f.steps / 2 ? SampleSource::From : SampleSource::To);
  // At least 2, so that mid is at least 1 and the division below is defined.
  const std::int32_t s2 = f.steps < 2 ? 2 : f.steps;
  const std::int32_t mid = s2 / 2;
  const std::int32_t k = f.step < mid ? f.step : std::max(0, s2 - f.step);
  // Rounding n up covers the middle line of an odd size: 5 rows take 3 bars, and both sides paint
  // row 2 in the same colour.
  const float cover = static_cast<float>((n + 1) / 2) * (static_cast<float>(k) / static_cast<float>(mid));
  const auto bars = core::saturating_cast<std::int32_t>(std::ceil(cover));
  if (bars > 0) f.plan.reserve_draws(static_cast<std::size_t>(bars) * 2 * static_cast<std::size_t>(vertical ? f.w : f.h));
  for (std::int32_t i = 0; i < bars; ++i) {
    const Color c = i % 2 == 0 ? f.t.fg : f.t.bg;
    if (vertical) {
      for (std::int32_t x = 0; x < f.w; ++x) {
        f.plan.fill_cell(x, i, c);
        f.plan.fill_cell(x, f.h - 1 - i, c);
      }
    } else {
      for (std::int32_t y = 0; y < f.h; ++y) {
        f.plan.fill_cell(i, y, c);
        f.plan.fill_cell(f.w - 1 - i, y, c);
      }
    }
  }
}

// Covers the cells outside a growing circle. No sample is set, so the circle shows `to`, which
// compose_into put in every sample.
void spotlight(Frame& f) {
  f.reserve_every_cell();
  const float cx = static_cast<float>(f.w) * 0.5f;
  const float cy = static_cast<float>(f.h) * 0.5f;
  // At full progress the radius reaches the corners, with the height not halved because rows count
  // double: 80 × 24 gives hypot(40, 24), about 46.6.
  const float radius = f.progress() * std::hypot(static_cast<float>(f.w) * 0.5f, static_cast<float>(f.h));
  for (std::int32_t y = 0; y < f.h; ++y) {
    // Rows count double: a cell is about twice as tall as wide.
    const float dy = (static_cast<float>(y) + 0.5f - cy) * 2.0f;
    for (std::int32_t x = 0; x < f.w; ++x) {
      const float dx = static_cast<float>(x) + 0.5f - cx;
      if (std::sqrt(dx * dx + dy * dy) > radius) f.plan.fill_cell(x, y, (x / 3 + y) % 2 == 0 ? f.t.fg : f.t.bg);
    }
  }
}

void checkerboard(Frame& f) {
  // Besides leaving the last frame uncovered, this return keeps a step count of 0 away from the
  // modulo below.
  if (f.step >= f.steps) return;
  f.reserve_every_cell();
  // With 28 steps, r is 28 and then 27, so steps 0 and 1 both cover everything; at step 27 only
  // remainders 0 and 1 are left.
  const std::int32_t r = f.steps - f.step;
  for (std::int32_t y = 0; y < f.h; ++y) {
    for (std::int32_t x = 0; x < f.w; ++x) {
      const std::int32_t v = x / 2 + 3 * y;
      if (v % f.steps <= r) f.plan.fill_cell(x, y, v % 2 == 0 ? f.t.fg : f.t.bg);
    }
  }
}

void venetian_blinds(Frame& f) {
  if (f.step >= f.steps) return;
  f.reserve_every_cell();
  // With 28 steps, t starts at 15 and the frame stays fully covered while t is 7 or more, up to
  // step 16; step 27 leaves one column in seven of each row.
  const std::int32_t t = (f.steps - f.step) / 2 + 1;
  for (std::int32_t y = 0; y < f.h; ++y) {
    for (std::int32_t x = 0; x < f.w; ++x) {
      if ((y / 2 + x) % 7 < t) f.plan.fill_cell(x, y, (x / 7) % 2 == 0 ? f.t.fg : f.t.bg);
    }
  }
}

void fade(Frame& f) {
  f.reserve_every_cell();
  const float p = f.t.full_progress();
  // Rises from 0 to a peak near the middle and falls again. With 48 steps, steps 23 and 24 share
  // the peak of about 0.98, step 47 gives 0 and step 48 a negative amount, which blackens nothing.
  const float amount = 2.0f * (p < 0.5f ? p : 1.0f - p);
  f.whole_plan(p < 0.5f ? SampleSource::From : SampleSource::To);
  const std::uint32_t salt = 13u * f.t.seed;
  for (std::int32_t y = 0; y < f.h; ++y) {
    for (std::int32_t x = 0; x < f.w; ++x) {
      // The noise leaves the step out, so for a given seed each cell keeps one threshold through
      // the whole transition and does not flicker.
      const std::uint32_t r = transition_noise((17u * u32(y)) ^ salt ^ (31u * u32(x))) % 100u;
      if (amount > static_cast<float>(r) / 100.0f) f.plan.fill_cell(x, y, black);
    }
  }
}

// Two glitch cells at (x, y) and (x + 1, y), varied by k.
void glitch_pair(Frame& f, std::int32_t x, std::int32_t y, std::uint32_t k) {
  const std::uint32_t step = u32(f.step);
  // Digits of one hash pick the look: h1 = 7 has remainder 1, so the glyph takes bg, and 7 / 3 = 2
  // makes the background black.
  const std::uint32_t h1 = transition_noise((31u * u32(x)) ^ (17u * u32(y)) ^ (13u * k));
  const Color c = h1 % 3 == 0 ? f.t.fg : h1 % 3 == 1 ? f.t.bg : white;
  const Color b = (h1 / 3) % 3 == 0 ? f.t.bg : black;
  f.plan.draw_cell(x, y, Cell::narrow(glitch_glyphs[(h1 + step) % 6], c, b, 0));
  if (x + 1 < f.w && y < f.h) {
    // The x term is 31 × (x + 1), the neighbour's own column; c and b are shared, so only the
    // glyph may differ.
    const std::uint32_t h2 = transition_noise((31u * u32(x) + 31u) ^ (17u * u32(y)) ^ (13u * k + 91u));
    f.plan.draw_cell(x + 1, y, Cell::narrow(glitch_glyphs[(h2 + step) % 6], c, b, 0));
  }
}

void corruption(Frame& f) {
  // The front runs from row 0 to row H + 4; `to` lies above it, `from` below.
  const float front = static_cast<float>(f.h + 4) * f.progress();
  for (std::int32_t y = 0; y < f.h; ++y) {
    // Rows with d from 0 to 4 form the glitch band. With 24 rows at half progress the front is 14:
    // rows 0 to 9 show `to`, 10 to 14 glitch, and the rest show `from`.
    const float d = front - static_cast<float>(y);
    if (d < 0.0f) {
      f.whole_row(y, SampleSource::From);
    } else if (d > 4.0f) {
      f.whole_row(y, SampleSource::To);
    } else {
      const std::uint32_t k = trunc_u16_range(d) + u32(f.step);
      for (std::int32_t x = 0; x < f.w; x += 2) glitch_pair(f, x, y, k);
    }
  }
}

void radar_sweep(Frame& f) {
  const float sweep = f.progress() * two_pi;
  const float cx = static_cast<float>(f.w) * 0.5f;
  const float cy = static_cast<float>(f.h) * 0.5f;
  for (std::int32_t y = 0; y < f.h; ++y) {
    const float dy = (static_cast<float>(y) + 0.5f - cy) * 2.0f;
    for (std::int32_t x = 0; x < f.w; ++x) {
      // Angle 0 points right and grows clockwise on the screen.
      float a = std::fmod(std::atan2(dy, static_cast<float>(x) + 0.5f - cx), two_pi);
      // atan2 is negative for the upper half; straight up, −π/2 becomes 3π/2.
      if (a < 0.0f) a += two_pi;
      f.plan.set_source(x, y, sweep >= a ? SampleSource::To : SampleSource::From);
      const float e = std::fabs(sweep - a);
      // Only even columns start a pair, as each one also draws the column to its right, over the
      // samples.
      if (e < 0.2f && x % 2 == 0) glitch_pair(f, x, y, trunc_u16_range(e * 100.0f) + u32(f.step));
    }
  }
}

// Both pictures move as one strip by o cells, `to` following directly behind `from`.
void slide(Frame& f, Builtin style) {
  const bool vertical = style == Builtin::SlideUp || style == Builtin::SlideDown;
  const std::int32_t n = vertical ? f.h : f.w;
  // At the last step the progress passes 1; the offset stops at the page size
  // so that the last frame is exactly `to`.
  const std::int32_t o = std::min(
      n, core::saturating_cast<std::int32_t>(core::round_half_away(static_cast<float>(n) * f.t.full_progress())));
  for (std::int32_t y = 0; y < f.h; ++y) {
    for (std::int32_t x = 0; x < f.w; ++x) {
      switch (style) {
        case Builtin::SlideUp:
          // With 24 rows and o = 10, row 5 reads row 15 of `from` and row 20 reads row 6 of `to`.
          if (y + o < f.h) f.take(x, y, SampleSource::From, x, y + o);
          else f.take(x, y, SampleSource::To, x, y + o - f.h);
          break;
        case Builtin::SlideDown:
          if (y >= o) f.take(x, y, SampleSource::From, x, y - o);
          else f.take(x, y, SampleSource::To, x, y - o + f.h);
          break;
        case Builtin::SlideLeft:
          if (x + o < f.w) f.take(x, y, SampleSource::From, x + o, y);
          else f.take(x, y, SampleSource::To, x + o - f.w, y);
          break;
        // Only SlideRight arrives here, since fill_builtin passes none but the four slides.
        default:
          if (x >= o) f.take(x, y, SampleSource::From, x - o, y);
          else f.take(x, y, SampleSource::To, x - o + f.w, y);
          break;
      }
    }
  }
}

void fill_builtin(Frame& f, Builtin style) {
  switch (style) {
    case Builtin::VerticalShutter: return shutter(f, true);
    case Builtin::HorizontalCurtain: return shutter(f, false);
    case Builtin::Spotlight: return spotlight(f);
    case Builtin::Checkerboard: return checkerboard(f);
    case Builtin::VenetianBlinds: return venetian_blinds(f);
    case Builtin::Corruption: return corruption(f);
    case Builtin::RadarSweep: return radar_sweep(f);
    case Builtin::Fade: return fade(f);
    case Builtin::SlideUp:
    case Builtin::SlideDown:
    case Builtin::SlideLeft:
    case Builtin::SlideRight: return slide(f, style);
  }
}

}  // namespace

Buffer Transition::compose(const Buffer& from, const Buffer& to) const {
  auto out = Buffer::make(1, 1);
  auto plan = TransitionPlan::make(0, 0, SampleSource::To);
  if (!out || !plan) core::fatal("transition frame larger than its pictures");
  compose_into(from, to, *out, *plan);
  return std::move(*out);
}

// The order matters: reset fills every sample with `to`, the style then changes what it needs, and
// resolving comes last. A custom style without a plan function thus shows plain `to`.
void Transition::compose_into(const Buffer& from, const Buffer& to, Buffer& out, TransitionPlan& plan) const {
  const std::int32_t w = std::max(1, std::min(from.width(), to.width()));
  const std::int32_t h = std::max(1, std::min(from.height(), to.height()));
  // Both sizes are at most those of existing buffers, so neither can be refused.
  if (!plan.reset(w, h, SampleSource::To)) core::fatal("transition frame larger than its pictures");
  if (const auto* b = style.builtin()) {
    Frame frame(*this, plan);
    fill_builtin(frame, *b);
  } else if (const auto* custom = style.custom(); custom->plan != nullptr) {
    custom->plan(*this, plan);
  }
  if (!plan.resolve_remade(from, to, out, w, h)) core::fatal("transition frame larger than its pictures");
}

}  // namespace qartore::render
