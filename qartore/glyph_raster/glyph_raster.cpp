#include "qartore/glyph_raster/glyph_raster.hpp"

#include <bit>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "qartore/core/debug.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/json/read.hpp"

namespace qartore::glyph_raster {
namespace {

using json::FieldSpec;
using json::Node;
using json::RecordShape;
using json::Result;
using sprite_convert::SpriteImportError;

struct RawSampler {
  std::vector<SampleCircle> samples;
  std::vector<float> normalization_max;
};

struct RawGlyph {
  char32_t ch = U' ';
  std::vector<float> vector;
};

struct RawDataset {
  RawSampler sampler;
  std::vector<RawGlyph> glyphs;
};

constexpr FieldSpec kDatasetFields[] = {{"sampler"}, {"glyphs"}};
constexpr FieldSpec kSamplerFields[] = {{"samples"}, {"normalization_max"}};
constexpr FieldSpec kSampleFields[] = {{"cx"}, {"cy"}, {"radius"}};
constexpr FieldSpec kGlyphFields[] = {{"ch"}, {"vector"}};

template <typename T, typename F>
Result<std::vector<T>> read_list(const Node& node, F&& read_one) {
  auto items = node.read_seq("a sequence");
  if (!items) return std::unexpected(items.error());
  std::vector<T> out;
  out.reserve(items->size());
  for (const Node& item : *items) {
    auto value = read_one(item);
    if (!value) return std::unexpected(value.error());
    out.push_back(std::move(*value));
  }
  return out;
}

Result<std::vector<float>> read_floats(const Node& node) {
  return read_list<float>(node, [](const Node& n) { return n.read_f32(); });
}

Result<void> store_float(const Node& node, float& into) {
  auto value = node.read_f32();
  if (!value) return std::unexpected(value.error());
  into = *value;
  return {};
}

Result<SampleCircle> read_sample(const Node& node) {
  SampleCircle circle;
  auto done = json::read_record(node, RecordShape{"struct RawSample", kSampleFields}, [&](std::size_t i, const Node& f) {
    return store_float(f, i == 0 ? circle.cx : i == 1 ? circle.cy : circle.radius);
  });
  if (!done) return std::unexpected(done.error());
  return circle;
}

Result<RawSampler> read_sampler(const Node& node) {
  RawSampler sampler;
  auto done = json::read_record(node, RecordShape{"struct RawSampler", kSamplerFields},
                                [&](std::size_t i, const Node& f) -> Result<void> {
                                  if (i == 0) {
                                    auto samples = read_list<SampleCircle>(f, read_sample);
                                    if (!samples) return std::unexpected(samples.error());
                                    sampler.samples = std::move(*samples);
                                    return {};
                                  }
                                  auto maxima = read_floats(f);
                                  if (!maxima) return std::unexpected(maxima.error());
                                  sampler.normalization_max = std::move(*maxima);
                                  return {};
                                });
  if (!done) return std::unexpected(done.error());
  return sampler;
}

Result<char32_t> read_char(const Node& node) {
  auto text = node.read_string();
  if (!text) return std::unexpected(text.error());
  std::size_t pos = 0;
  const auto c = core::next_code_point(*text, pos);
  if (!c || pos != text->size()) return std::unexpected(node.invalid_value("a character"));
  return *c;
}

Result<RawGlyph> read_glyph(const Node& node) {
  RawGlyph glyph;
  auto done = json::read_record(node, RecordShape{"struct RawGlyph", kGlyphFields},
                                [&](std::size_t i, const Node& f) -> Result<void> {
                                  if (i == 0) {
                                    auto c = read_char(f);
                                    if (!c) return std::unexpected(c.error());
                                    glyph.ch = *c;
                                    return {};
                                  }
                                  auto vector = read_floats(f);
                                  if (!vector) return std::unexpected(vector.error());
                                  glyph.vector = std::move(*vector);
                                  return {};
                                });
  if (!done) return std::unexpected(done.error());
  return glyph;
}

Result<RawDataset> read_dataset(const Node& node) {
  RawDataset dataset;
  auto done = json::read_record(node, RecordShape{"struct RawDataset", kDatasetFields},
                                [&](std::size_t i, const Node& f) -> Result<void> {
                                  if (i == 0) {
                                    auto sampler = read_sampler(f);
                                    if (!sampler) return std::unexpected(sampler.error());
                                    dataset.sampler = std::move(*sampler);
                                    return {};
                                  }
                                  auto glyphs = read_list<RawGlyph>(f, read_glyph);
                                  if (!glyphs) return std::unexpected(glyphs.error());
                                  dataset.glyphs = std::move(*glyphs);
                                  return {};
                                });
  if (!done) return std::unexpected(done.error());
  return dataset;
}

std::unexpected<DatasetError> dataset_fail(std::string text) { return std::unexpected(DatasetError{std::move(text)}); }

std::uint8_t channel_byte(float v) {
  return static_cast<std::uint8_t>(core::round_half_away(core::clamp_f(v, 0.0f, 1.0f) * 255.0f));
}

// Four floats side by side, and the outcome of comparing two such.
using Lanes = float __attribute__((vector_size(16)));
using LaneTest = std::int32_t __attribute__((vector_size(16)));

// Bit l set where lane l of a comparison holds.
unsigned lane_bits(LaneTest test) {
#if defined(__SSE2__)
  return static_cast<unsigned>(_mm_movemask_ps(reinterpret_cast<__m128>(test)));
#else
  return static_cast<unsigned>((test[0] & 1) | (test[1] & 2) | (test[2] & 4) | (test[3] & 8));
#endif
}

// Lane by lane: `a` where the test holds, else `b`.
Lanes select(LaneTest test, Lanes a, Lanes b) {
  return reinterpret_cast<Lanes>((reinterpret_cast<LaneTest>(a) & test) | (reinterpret_cast<LaneTest>(b) & ~test));
}

// The glyph nearest to a cell's features, four glyphs per step: each lane
// adds the six squared differences in dimension order exactly as one glyph
// alone would, and keeps its own nearest glyph, a strictly smaller distance
// replacing it. Of the lanes' answers the smallest distance wins, the
// earliest glyph among equals: the answer of taking the glyphs one by one in
// dataset order. Padding lanes hold NaN, which is never nearer.
//
// Neighbouring cells tend to match the same glyph, so the search starts from
// a guess: four glyphs whose first three dimensions already add up to more
// than the guess's whole distance cannot win (adding squares never makes a
// sum smaller), and their last three are skipped.
class NearestGlyph {
 public:
  explicit NearestGlyph(const std::vector<Glyph6>& glyphs) : blocks_((glyphs.size() + 3) / 4) {
    for (auto& block : blocks_) {
      for (Lanes& dimension : block) dimension = Lanes{} + std::numeric_limits<float>::quiet_NaN();
    }
    vectors_.reserve(glyphs.size());
    for (std::size_t g = 0; g < glyphs.size(); ++g) {
      for (std::size_t k = 0; k < 6; ++k) blocks_[g / 4][k][g % 4] = glyphs[g].vector[k];
      vectors_.push_back(glyphs[g].vector);
    }
  }

  // The index of the nearest glyph; none (-1) when no distance is below the
  // largest float, where the space stands in. `guess` is any glyph's index,
  // or -1; it changes how much is computed, never the answer.
  std::int32_t find(const std::array<float, 6>& feature, std::int32_t guess) const {
    float bound = std::numeric_limits<float>::max();
    if (guess >= 0) {
      float distance = 0.0f;
      for (std::size_t k = 0; k < 6; ++k) {
        const float d = feature[k] - vectors_[static_cast<std::size_t>(guess)][k];
        distance = distance + d * d;
      }
      bound = std::min(bound, distance);
    }
    Lanes best = Lanes{} + std::numeric_limits<float>::max();
    LaneTest best_index = LaneTest{} - 1;
    LaneTest index{0, 1, 2, 3};
    std::array<Lanes, 6> f;
    for (std::size_t k = 0; k < 6; ++k) f[k] = Lanes{} + feature[k];
    for (const auto& block : blocks_) {
      Lanes distance{};
#pragma GCC unroll 3
      for (std::size_t k = 0; k < 3; ++k) {
        const Lanes d = f[k] - block[k];
        distance = distance + d * d;
      }
      if (lane_bits(distance > bound) != 0xf) {
#pragma GCC unroll 3
        for (std::size_t k = 3; k < 6; ++k) {
          const Lanes d = f[k] - block[k];
          distance = distance + d * d;
        }
        const LaneTest nearer = distance < best;
        best = select(nearer, distance, best);
        best_index = (index & nearer) | (best_index & ~nearer);
      }
      index += 4;
    }
    float nearest = std::numeric_limits<float>::max();
    std::int32_t answer = -1;
    for (std::size_t lane = 0; lane < 4; ++lane) {
      if (best_index[lane] < 0) continue;
      if (best[lane] < nearest || (best[lane] == nearest && best_index[lane] < answer)) {
        nearest = best[lane];
        answer = best_index[lane];
      }
    }
    return answer;
  }

 private:
  std::vector<std::array<Lanes, 6>> blocks_;
  std::vector<std::array<float, 6>> vectors_;
};

// The pixels of one sampling circle whose centres lie within its radius,
// summed per channel.
struct CircleSum {
  std::array<std::uint64_t, 3> sum{};
  std::uint64_t count = 0;
};

// Where a circle lies along one axis: its centre and the first and last
// pixel that may be inside.
struct AxisSpan {
  float centre = 0.0f;
  std::int64_t first = 0;
  std::int64_t last = -1;
};

AxisSpan axis_span(float centre, float r, std::int64_t last_pixel) {
  return AxisSpan{centre, std::max<std::int64_t>(0, core::saturating_cast<std::int32_t>(std::floor(centre - r))),
                  std::min<std::int64_t>(last_pixel, core::saturating_cast<std::int32_t>(std::ceil(centre + r)))};
}

// Sums circles' pixels. A circle's columns come from its cell's column, its
// rows from its cell's row; the squared horizontal distance of each of its
// columns is worked out once per circle, then tested against each row four
// columns at a time.
class CircleSampler {
 public:
  explicit CircleSampler(const image::RgbaImage& image) : image_(image) {}

  // `dy2` holds the squared vertical distance of each of the span's rows,
  // `r2` the squared radius.
  CircleSum sum(const AxisSpan& xs, const AxisSpan& ys, const float* dy2, float r2) {
    CircleSum out;
    if (xs.last < xs.first || ys.last < ys.first) return out;
    const std::size_t columns = static_cast<std::size_t>(xs.last - xs.first + 1);
    const std::size_t chunks = (columns + 3) / 4;
    dx2_.resize(std::max(dx2_.size(), chunks));
    for (std::size_t c = 0; c < chunks; ++c) {
      const std::int64_t x = xs.first + static_cast<std::int64_t>(4 * c);
      const Lanes at{static_cast<float>(x), static_cast<float>(x + 1), static_cast<float>(x + 2),
                     static_cast<float>(x + 3)};
      const Lanes dx = at + 0.5f - xs.centre;
      const LaneTest used = LaneTest{0, 1, 2, 3} < static_cast<std::int32_t>(std::min<std::size_t>(4, columns - 4 * c));
      dx2_[c] = select(used, dx * dx, Lanes{} + std::numeric_limits<float>::quiet_NaN());
    }
    const auto inside = [&](std::size_t c, float row_dy2) { return lane_bits(dx2_[c] + row_dy2 <= r2); };
    for (std::int64_t y = ys.first; y <= ys.last; ++y, ++dy2) {
      // Every rounding step of the test grows with the distance from the
      // centre, so the pixels that pass form one run of the row.
      std::size_t c = 0;
      unsigned bits = 0;
      while (c < chunks && (bits = inside(c, *dy2)) == 0) ++c;
      if (bits == 0) continue;
      const std::int64_t first = xs.first + static_cast<std::int64_t>(4 * c + static_cast<std::size_t>(std::countr_zero(bits)));
      c = chunks - 1;
      while ((bits = inside(c, *dy2)) == 0) --c;
      const std::int64_t last = xs.first + static_cast<std::int64_t>(4 * c + 31 - static_cast<std::size_t>(std::countl_zero(bits)));
      const std::uint8_t* p =
          image_.pixels.data() + (static_cast<std::size_t>(y) * image_.width + static_cast<std::size_t>(first)) * 4;
      for (std::int64_t x = first; x <= last; ++x, p += 4) {
        out.sum[0] += p[0];
        out.sum[1] += p[1];
        out.sum[2] += p[2];
      }
      out.count += static_cast<std::uint64_t>(last - first + 1);
    }
    return out;
  }

 private:
  const image::RgbaImage& image_;
  std::vector<Lanes> dx2_;
};

}  // namespace

std::expected<GlyphDataset, DatasetError> GlyphDataset::from_json(std::string_view text) {
  auto raw = json::read_text<RawDataset>(text, read_dataset);
  if (!raw) return dataset_fail(raw.error().message());
  if (raw->sampler.samples.size() != 6) return dataset_fail("expected 6 samples");
  if (raw->sampler.normalization_max.size() != 6) return dataset_fail("expected 6 normalization maxima");
  if (raw->glyphs.empty()) return dataset_fail("no glyph");
  GlyphDataset dataset;
  for (std::size_t k = 0; k < 6; ++k) {
    dataset.samples_[k] = raw->sampler.samples[k];
    dataset.normalization_max_[k] = raw->sampler.normalization_max[k];
  }
  dataset.glyphs_.reserve(raw->glyphs.size());
  for (const RawGlyph& g : raw->glyphs) {
    if (g.vector.size() != 6) return dataset_fail("glyph " + core::debug_quote_char(g.ch) + " vector not length 6");
    Glyph6 glyph{g.ch, {}};
    std::copy(g.vector.begin(), g.vector.end(), glyph.vector.begin());
    dataset.glyphs_.push_back(glyph);
  }
  return dataset;
}

std::expected<render::Sprite, SpriteImportError> render(const GlyphDataset& dataset, const image::RgbaImage& image,
                                                        const sprite_convert::AlphaMask& mask, std::int32_t cols,
                                                        std::int32_t rows, float threshold) {
  const auto build_failed = [](render::BufferError e) {
    return std::unexpected(SpriteImportError{SpriteImportError::SpriteBuild{e}});
  };
  if (cols <= 0 || rows <= 0) return build_failed(render::BufferError::empty_size());
  auto sprite = render::Sprite::make(cols, rows);
  if (!sprite) return build_failed(sprite.error());
  const float t = threshold >= 0.0f && threshold <= 1.0f ? threshold : 0.1f;
  const float width = static_cast<float>(image.width);
  const float height = static_cast<float>(image.height);
  const float sx = width / static_cast<float>(cols);
  const float sy = height / static_cast<float>(rows);
  const float scale = std::min(sx, sy);
  const std::int64_t last_x = static_cast<std::int64_t>(image.width) - 1;
  const std::int64_t last_y = static_cast<std::int64_t>(image.height) - 1;
  // A picture short of its pixels is sampled as if every circle were empty.
  const bool whole = image.pixels.size() >= std::size_t{image.width} * image.height * 4;
  const auto& circles = dataset.samples();
  std::array<float, 6> radius{};
  for (std::size_t k = 0; k < 6; ++k) radius[k] = circles[k].radius * scale;

  // Where each circle lies depends on the cell's column alone along x and on
  // its row alone along y: the columns are worked out once, a row's circles
  // once per row.
  const auto columns = static_cast<std::size_t>(cols);
  std::vector<AxisSpan> column_spans(columns * 6);
  for (std::size_t col = 0; col < columns; ++col) {
    for (std::size_t k = 0; k < 6; ++k) {
      const float cx = (static_cast<float>(col) + circles[k].cx) * width / static_cast<float>(cols);
      column_spans[col * 6 + k] = axis_span(cx, radius[k], last_x);
    }
  }
  std::array<AxisSpan, 6> row_spans;
  std::array<std::vector<float>, 6> dy2;

  const NearestGlyph nearest(dataset.glyphs());
  std::vector<render::Glyph> glyphs;
  glyphs.reserve(dataset.glyphs().size());
  for (const Glyph6& g : dataset.glyphs()) glyphs.push_back(render::Glyph::narrow(core::encode_utf8(g.ch).view()));
  const render::Glyph space = render::Glyph::narrow(" ");
  CircleSampler sampler(image);
  std::vector<render::Cell> row_cells(columns);
  std::vector<const render::Cell*> row_writes(columns);

  std::int32_t guess = -1;  // the glyph of the cell before
  for (std::int32_t row = 0; row < rows; ++row) {
    for (std::size_t k = 0; k < 6 && whole; ++k) {
      const float cy = (static_cast<float>(row) + circles[k].cy) * height / static_cast<float>(rows);
      row_spans[k] = axis_span(cy, radius[k], last_y);
      dy2[k].clear();
      for (std::int64_t y = row_spans[k].first; y <= row_spans[k].last; ++y) {
        const float dy = static_cast<float>(y) + 0.5f - cy;
        dy2[k].push_back(dy * dy);
      }
    }
    for (std::size_t col = 0; col < columns; ++col) {
      row_writes[col] = nullptr;
      if (sprite_convert::cell_transparency_ratio(mask, cols, rows, static_cast<std::int32_t>(col), row) > t) continue;
      // A circle's mean colour as red, green and blue lanes (the fourth stays
      // 0); lane by lane, the arithmetic is that of each channel alone.
      std::array<Lanes, 6> colour{};
      std::array<float, 6> luma{};
      std::array<float, 6> feature{};
      for (std::size_t k = 0; k < 6; ++k) {
        if (whole) {
          const CircleSum s = sampler.sum(column_spans[col * 6 + k], row_spans[k], dy2[k].data(), radius[k] * radius[k]);
          if (s.count > 0) {
            const Lanes sum{static_cast<float>(s.sum[0]), static_cast<float>(s.sum[1]), static_cast<float>(s.sum[2]),
                            0.0f};
            colour[k] = sum / static_cast<float>(s.count) / 255.0f;
          }
        }
        luma[k] = 0.2126f * colour[k][0] + 0.7152f * colour[k][1] + 0.0722f * colour[k][2];
        const float max = dataset.normalization_max()[k];
        feature[k] = core::clamp_f(max > 0.0f ? luma[k] / max : luma[k], 0.0f, 1.0f);
      }
      const std::int32_t best = nearest.find(feature, guess);
      guess = best;
      Lanes fg{};
      Lanes bg{};
      float weights = 0.0f;
      for (std::size_t k = 0; k < 6; ++k) {
        const float w = std::max(luma[k], 0.001f);
        weights += w;
        fg += w * colour[k];
        bg += colour[k];
      }
      fg /= weights;
      bg = 0.28f * bg / 6.0f;
      const auto to_colour = [](Lanes v) {
        return render::Color{channel_byte(v[0]), channel_byte(v[1]), channel_byte(v[2])};
      };
      row_cells[col] = render::Cell{best < 0 ? space : glyphs[static_cast<std::size_t>(best)], to_colour(fg),
                                    to_colour(bg), 0, render::Modifier()};
      row_writes[col] = &row_cells[col];
    }
    sprite->buffer().write_row(row, row_writes, render::Buffer::EdgeWide::Refuse);
  }
  return std::move(*sprite);
}

}  // namespace qartore::glyph_raster
