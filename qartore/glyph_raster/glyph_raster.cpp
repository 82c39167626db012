#include "qartore/glyph_raster/glyph_raster.hpp"

#include <cmath>
#include <limits>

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
using sprite_import::SpriteImportError;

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

// The glyph nearest to a cell's features, four glyphs per step: each lane
// adds the six squared differences in dimension order exactly as one glyph
// alone would, and the glyphs are then taken in dataset order, a strictly
// smaller distance replacing the best, so the earliest of equals wins.
class NearestGlyph {
 public:
  using Lanes = float __attribute__((vector_size(16)));

  explicit NearestGlyph(const std::vector<Glyph6>& glyphs) : glyphs_(glyphs), blocks_((glyphs.size() + 3) / 4) {
    for (std::size_t g = 0; g < glyphs.size(); ++g) {
      for (std::size_t k = 0; k < 6; ++k) blocks_[g / 4][k][g % 4] = glyphs[g].vector[k];
    }
    distances_.resize(blocks_.size() * 4);
  }

  char32_t find(const std::array<float, 6>& feature) const {
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
      Lanes distance{};
      for (std::size_t k = 0; k < 6; ++k) {
        const Lanes d = feature[k] - blocks_[b][k];
        distance = distance + d * d;
      }
      for (std::size_t lane = 0; lane < 4; ++lane) distances_[b * 4 + lane] = distance[lane];
    }
    char32_t best = U' ';
    float best_distance = std::numeric_limits<float>::max();
    for (std::size_t g = 0; g < glyphs_.size(); ++g) {
      if (distances_[g] < best_distance) {
        best_distance = distances_[g];
        best = glyphs_[g].ch;
      }
    }
    return best;
  }

 private:
  const std::vector<Glyph6>& glyphs_;
  std::vector<std::array<Lanes, 6>> blocks_;
  mutable std::vector<float> distances_;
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
                                                        const sprite_import::AlphaMask& mask, std::int32_t cols,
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
  const bool whole = image.pixels.size() >= std::size_t{image.width} * image.height * 4;
  const NearestGlyph nearest(dataset.glyphs());
  for (std::int32_t row = 0; row < rows; ++row) {
    for (std::int32_t col = 0; col < cols; ++col) {
      if (sprite_import::cell_transparency_ratio(mask, cols, rows, col, row) > t) continue;
      std::array<std::array<float, 3>, 6> colour{};
      std::array<float, 6> luma{};
      std::array<float, 6> feature{};
      for (std::size_t k = 0; k < 6; ++k) {
        const SampleCircle& circle = dataset.samples()[k];
        const float cx = (static_cast<float>(col) + circle.cx) * width / static_cast<float>(cols);
        const float cy = (static_cast<float>(row) + circle.cy) * height / static_cast<float>(rows);
        const float r = circle.radius * scale;
        const std::int64_t x0 = std::max<std::int64_t>(0, core::saturating_cast<std::int32_t>(std::floor(cx - r)));
        const std::int64_t x1 = std::min<std::int64_t>(last_x, core::saturating_cast<std::int32_t>(std::ceil(cx + r)));
        const std::int64_t y0 = std::max<std::int64_t>(0, core::saturating_cast<std::int32_t>(std::floor(cy - r)));
        const std::int64_t y1 = std::min<std::int64_t>(last_y, core::saturating_cast<std::int32_t>(std::ceil(cy + r)));
        std::array<std::uint64_t, 3> sum{};
        std::uint64_t count = 0;
        for (std::int64_t y = y0; whole && y <= y1; ++y) {
          const float dy = static_cast<float>(y) + 0.5f - cy;
          const float dy2 = dy * dy;
          const auto inside = [&](std::int64_t x) {
            const float dx = static_cast<float>(x) + 0.5f - cx;
            return dx * dx + dy2 <= r * r;
          };
          // Every rounding step of the test grows with the distance from the
          // centre, so the pixels that pass form one run of the row.
          std::int64_t first = x0;
          std::int64_t last = x1;
          while (first <= last && !inside(first)) ++first;
          while (last >= first && !inside(last)) --last;
          const std::uint8_t* p = image.pixels.data() + (static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(first)) * 4;
          for (std::int64_t x = first; x <= last; ++x, p += 4) {
            sum[0] += p[0];
            sum[1] += p[1];
            sum[2] += p[2];
          }
          if (last >= first) count += static_cast<std::uint64_t>(last - first + 1);
        }
        for (std::size_t c = 0; c < 3 && count > 0; ++c) {
          colour[k][c] = static_cast<float>(sum[c]) / static_cast<float>(count) / 255.0f;
        }
        luma[k] = 0.2126f * colour[k][0] + 0.7152f * colour[k][1] + 0.0722f * colour[k][2];
        const float max = dataset.normalization_max()[k];
        feature[k] = core::clamp_f(max > 0.0f ? luma[k] / max : luma[k], 0.0f, 1.0f);
      }
      const char32_t best = nearest.find(feature);
      std::array<float, 3> fg{};
      std::array<float, 3> bg{};
      float weights = 0.0f;
      for (std::size_t k = 0; k < 6; ++k) {
        const float w = std::max(luma[k], 0.001f);
        weights += w;
        for (std::size_t c = 0; c < 3; ++c) {
          fg[c] += w * colour[k][c];
          bg[c] += colour[k][c];
        }
      }
      const auto to_colour = [](const std::array<float, 3>& v) {
        return render::Color{channel_byte(v[0]), channel_byte(v[1]), channel_byte(v[2])};
      };
      for (std::size_t c = 0; c < 3; ++c) {
        fg[c] /= weights;
        bg[c] = 0.28f * bg[c] / 6.0f;
      }
      const core::Utf8Char text = core::encode_utf8(best);
      auto written = sprite->write_cell(col, row, render::Cell::narrow(text.view(), to_colour(fg), to_colour(bg), 0));
      if (!written) return build_failed(written.error());
    }
  }
  return std::move(*sprite);
}

}  // namespace qartore::glyph_raster
