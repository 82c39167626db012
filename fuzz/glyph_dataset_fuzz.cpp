// The glyph dataset reader over any bytes: it either refuses with a message,
// or gives six circles, six maxima and at least one glyph, which written back
// in the array form read as the same dataset. Values beyond the 32-bit range
// read as infinities, which JSON cannot carry; such datasets skip the trip.
#include <cmath>
#include <string>

#include "fuzz/fuzz_check.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/glyph_raster/glyph_raster.hpp"
#include "qartore/json/value.hpp"
#include "qartore/json/write.hpp"

namespace {

using qartore::glyph_raster::GlyphDataset;
using qartore::json::Value;

bool all_finite(const GlyphDataset& dataset) {
  bool finite = true;
  const auto see = [&](float v) { finite = finite && std::isfinite(v); };
  for (const auto& s : dataset.samples()) see(s.cx), see(s.cy), see(s.radius);
  for (const float m : dataset.normalization_max()) see(m);
  for (const auto& g : dataset.glyphs()) {
    for (const float v : g.vector) see(v);
  }
  return finite;
}

Value numbers(std::initializer_list<float> values) {
  Value out = Value::array();
  for (const float v : values) out.push(Value::number_f32(v));
  return out;
}

std::string array_form(const GlyphDataset& dataset) {
  Value samples = Value::array();
  for (const auto& s : dataset.samples()) samples.push(numbers({s.cx, s.cy, s.radius}));
  Value maxima = Value::array();
  for (const float m : dataset.normalization_max()) maxima.push(Value::number_f32(m));
  Value sampler = Value::array();
  sampler.push(std::move(samples));
  sampler.push(std::move(maxima));
  Value glyphs = Value::array();
  for (const auto& g : dataset.glyphs()) {
    std::string ch;
    qartore::core::append_utf8(ch, g.ch);
    Value glyph = Value::array();
    glyph.push(Value::string(ch));
    Value vector = Value::array();
    for (const float v : g.vector) vector.push(Value::number_f32(v));
    glyph.push(std::move(vector));
    glyphs.push(std::move(glyph));
  }
  Value root = Value::array();
  root.push(std::move(sampler));
  root.push(std::move(glyphs));
  return qartore::json::write_compact(root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto dataset = GlyphDataset::from_json(fuzz::as_text(data, size));
  if (!dataset) {
    fuzz::check(!dataset.error().message().empty(), "a refusal has a message");
    return 0;
  }
  fuzz::check(!dataset->glyphs().empty(), "a dataset has a glyph");
  if (!all_finite(*dataset)) return 0;
  const std::string text = array_form(*dataset);
  const auto again = GlyphDataset::from_json(text);
  fuzz::check(again.has_value(), "the array form reads", text);
  fuzz::check(again->glyphs() == dataset->glyphs() && again->samples() == dataset->samples() &&
                  again->normalization_max() == dataset->normalization_max(),
              "the array form reads as the same dataset", text);
  return 0;
}
