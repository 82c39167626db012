#include "qartore/render/glyph.hpp"

#include <functional>
#include <mutex>
#include <unordered_set>

#include "qartore/core/numbers.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/unicode/graphemes.hpp"
#include "qartore/unicode/width.hpp"

namespace qartore::render {

namespace {
constexpr std::string_view kEllipsis = "\u2026";

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// The one copy of a text too long to sit in a glyph. Texts are never let go:
// glyphs are copied freely between buffers and threads, and the long
// clusters any content shows are few.
const std::string* kept_text(std::string_view text) {
  static std::mutex mutex;
  static auto* const texts = new std::unordered_set<std::string, TextHash, std::equal_to<>>();
  const std::lock_guard lock(mutex);
  auto found = texts->find(text);
  if (found == texts->end()) found = texts->emplace(text).first;
  return &*found;
}
}  // namespace

Glyph::Glyph(Kind kind, std::string_view text) : kind_(kind) {
  if (text.size() <= kInline) {
    // An empty view may have no data at all, which memcpy may not be handed.
    if (!text.empty()) std::memcpy(bytes_, text.data(), text.size());
    size_ = static_cast<std::uint8_t>(text.size());
    return;
  }
  const std::string* kept = kept_text(text);
  std::memcpy(bytes_, &kept, sizeof kept);
  size_ = kShared;
}

Glyph Glyph::from_text(std::string_view text) {
  const std::int64_t width = unicode::text_width(text);
  if (width == 0) return Glyph();
  return Glyph(width == 1 ? Kind::Narrow : Kind::Wide, text);
}

Glyph Glyph::from_char(char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = U'\uFFFD';
  const std::int32_t width = unicode::code_point_width(c);
  if (width == 0) return Glyph();
  return Glyph(width == 1 ? Kind::Narrow : Kind::Wide, core::encode_utf8(c).view());
}

std::optional<char32_t> Glyph::single_char() const {
  if (!has_text()) return std::nullopt;
  const std::string_view text = view();
  std::size_t end = 0;
  const auto c = core::next_code_point(text, end);
  if (!c || end != text.size()) return std::nullopt;
  return c;
}

core::DebugRepr debug_repr(const Glyph& g) {
  switch (g.kind()) {
    case Glyph::Kind::Empty:
      return core::DebugRepr::leaf("Empty");
    case Glyph::Kind::Narrow:
      return core::DebugRepr::tuple("Narrow", {core::debug_repr(*g.text())});
    case Glyph::Kind::Wide:
      return core::DebugRepr::tuple("Wide", {core::debug_repr(*g.text())});
    case Glyph::Kind::Continuation:
      return core::DebugRepr::leaf("Continuation");
  }
  return core::DebugRepr::leaf("Empty");
}

std::int32_t text_columns(std::string_view text) {
  return core::clamp_cast<std::int32_t>(unicode::text_width(text));
}

std::string fit_text(std::string_view text, std::int32_t max_columns) {
  if (max_columns < 1) return {};
  if (text_columns(text) <= max_columns) return std::string(text);
  if (max_columns == 1) return std::string(kEllipsis);
  std::string out;
  std::int64_t used = 0;
  unicode::Graphemes clusters(text);
  while (auto c = clusters.next()) {
    if (c->width == 0) continue;
    used += c->width;
    // The last column belongs to the ellipsis; a wide cluster that would reach it stays out whole.
    if (used >= max_columns) break;
    out.append(c->text);
  }
  out.append(kEllipsis);
  return out;
}

std::vector<std::string> text_glyphs(std::string_view text) {
  std::vector<std::string> out;
  unicode::for_each_cluster(text, [&](const unicode::Cluster& c) {
    if (c.width != 0) out.emplace_back(c.text);
  });
  return out;
}

}  // namespace qartore::render
