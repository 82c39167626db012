#include "qarto/render/transition/snake_wipe.hpp"

#include <array>
#include <cstdint>
#include <optional>

#include "qarto/skins/skin.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/unicode/graphemes.hpp"

namespace qarto::render::transition {
namespace {

using qartore::core::Direction2;
using qartore::render::Cell;
using qartore::render::SampleSource;
using qartore::render::Transition;
using qartore::render::TransitionPlan;
using qartore::render::transition_noise;
using skins::SnakeSkin;

constexpr std::array<SnakeSkin, 5> lane_skins{SnakeSkin::Blocks, SnakeSkin::Stripes, SnakeSkin::Scales,
                                              SnakeSkin::Triangle, SnakeSkin::Flat};

using qartore::core::is_vertical;

// The front of lane `k`: the first row (up, down) or column (left, right)
// showing the new page, counted from the side the wipe comes from. `travel`
// is how far the front has moved, the lane's jitter included.
std::int64_t front(Direction2 d, std::int64_t w, std::int64_t h, std::int64_t travel) {
  switch (d) {
    case Direction2::Up: return h + 26 - travel;
    case Direction2::Down: return travel - 26;
    case Direction2::Left: return w + 42 - travel;
    case Direction2::Right: return travel - 42;
  }
  return 0;
}

bool behind_front(Direction2 d, std::int64_t position, std::int64_t b) {
  return (d == Direction2::Up || d == Direction2::Left) ? position >= b : position <= b;
}

// Draws one snake look's text from (x, y) on, one column per narrow glyph
// and two per wide one.
void draw_look(TransitionPlan& plan, std::int32_t x, std::int32_t y, const skins::SnakeCellLook& look) {
  // The cluster walk has measured each cluster already: the glyph is the one
  // `Glyph::from_text` would give, without measuring it again.
  qartore::unicode::for_each_cluster(look.text, [&](const qartore::unicode::Cluster& cluster) {
    if (cluster.width == 0) return;
    const bool wide = cluster.width >= 2;
    plan.draw_cell(x, y, wide ? Cell::wide(cluster.text, look.fg, look.bg, 0)
                              : Cell::narrow(cluster.text, look.fg, look.bg, 0));
    x += wide ? 2 : 1;
  });
}

}  // namespace

void compose_snake_wipe(const Transition& transition, TransitionPlan& plan, Direction2 d) {
  const std::int64_t w = plan.width();
  const std::int64_t h = plan.height();
  if (w <= 0 || h <= 0) return;
  const std::uint32_t seed = transition.seed;
  const std::int64_t span = is_vertical(d) ? h + 52 : w + 84;
  const std::int64_t travel =
      qartore::core::saturating_cast<std::int32_t>(transition.full_progress() * static_cast<float>(span));
  const std::int64_t lanes = is_vertical(d) ? (w + 1) / 2 : h;

  for (std::int64_t k = 0; k < lanes; ++k) {
    const std::uint32_t key = (31u * static_cast<std::uint32_t>(k)) ^ (17u * seed);
    const std::int64_t jitter = transition_noise(key ^ 0x8Fu) % 11;
    const std::int64_t b = front(d, w, h, travel + jitter);

    // The lane's cells take the new page behind the front.
    if (is_vertical(d)) {
      for (std::int64_t x = 2 * k; x < std::min(2 * k + 2, w); ++x) {
        for (std::int64_t y = 0; y < h; ++y) {
          plan.set_source(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                          behind_front(d, y, b) ? SampleSource::To : SampleSource::From);
        }
      }
    } else {
      for (std::int64_t x = 0; x < w; ++x) {
        plan.set_source(static_cast<std::int32_t>(x), static_cast<std::int32_t>(k),
                        behind_front(d, x, b) ? SampleSource::To : SampleSource::From);
      }
    }

    // The lane's snake, head at the front and body on the new page's side.
    const skins::SnakeAppearance look{transition_noise(key ^ 0x12Bu) & 7u,
                                      lane_skins[transition_noise(key ^ 0xDDu) % lane_skins.size()], false};
    const std::uint64_t length = 5 + transition_noise(key ^ 0xA9u) % 9;
    const std::int64_t back = (d == Direction2::Up || d == Direction2::Left) ? 1 : -1;
    for (std::uint64_t i = 0; i < length; ++i) {
      const auto along = static_cast<std::int64_t>(i);
      const std::int64_t x = is_vertical(d) ? 2 * k : b + 2 * along * back;
      const std::int64_t y = is_vertical(d) ? b + along * back : k;
      if (x < 0 || y < 0 || x >= w || y >= h) continue;
      skins::SnakeCellContext cell;
      cell.index = i;
      cell.tick = transition.step;
      cell.phase = 7 * look.variant + 11 * static_cast<std::uint64_t>(k);
      if (i > 0) cell.toward_head = d;
      if (i + 1 < length) cell.toward_tail = qartore::core::opposite(d);
      cell.heading = d;
      cell.eyes = i == 0;
      draw_look(plan, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), look.cell(cell));
    }
  }
}

void wipe_up(const Transition& transition, TransitionPlan& plan) {
  compose_snake_wipe(transition, plan, Direction2::Up);
}
void wipe_down(const Transition& transition, TransitionPlan& plan) {
  compose_snake_wipe(transition, plan, Direction2::Down);
}
void wipe_left(const Transition& transition, TransitionPlan& plan) {
  compose_snake_wipe(transition, plan, Direction2::Left);
}
void wipe_right(const Transition& transition, TransitionPlan& plan) {
  compose_snake_wipe(transition, plan, Direction2::Right);
}

}  // namespace qarto::render::transition
