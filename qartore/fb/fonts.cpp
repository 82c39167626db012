/*
 * Opens six fonts from memory with FreeType, reads two JSON texts about emoji, and then answers
 * which font, or the emoji images, should serve a code point or cluster. FontStack::make fills
 * everything, and a failure on the way returns a FontError and drops what was built so far.
 * Afterwards the lookups only read: text is decoded, the presentation is chosen, and the faces are
 * tried in turn by their stored code point sets. Rendering is the exception, as it changes a
 * face's current size and its glyph slot. Faces must be released before the library that made
 * them.
 */
#include "qartore/fb/fonts.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <fmt/format.h>

#include "qartore/core/overloaded.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/json/read.hpp"
#include "qartore/json/reader.hpp"

namespace qartore::fb::fonts {

namespace {

// FreeType's own error texts: the library may be built without
// FT_Error_String, so the table is made from its error list the documented way.
struct FtErrorText {
  int code;
  const char* text;
};
#undef FTERRORS_H_
// The FreeType header above has already read the error list once, so its guard has to be undefined
// for the list to expand again through these macros. The number v is dropped because e already
// names the constant.
#define FT_ERRORDEF(e, v, s) {e, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST {0, nullptr}};
constexpr FtErrorText ft_error_texts[] =
#include FT_ERRORS_H

std::string ft_error_text(FT_Error error) {
  for (const FtErrorText& e : ft_error_texts) {
    // The closing entry has code 0 and no text, so it must end the loop before its code is
    // compared: a string cannot be built from a null pointer.
    if (e.text == nullptr) break;
    if (e.code == error) return e.text;
  }
  return fmt::format("FreeType error {}", error);
}

// Light hinting (see the header); the bitmap is rendered separately.
constexpr FT_Int32 load_flags = FT_LOAD_TARGET_LIGHT;

// Indexed by the same position as FaceId and the file array in make; the three orders must stay
// alike.
constexpr std::string_view face_names[face_count] = {"Mono Regular", "Mono Bold", "Symbols",
                                                     "Fallback",     "Extras",    "resources.cjk"};

constexpr char32_t text_selector = 0xFE0E;
constexpr char32_t emoji_selector = 0xFE0F;

}  // namespace

std::string_view key_error_text(KeyErrorKind kind) {
  switch (kind) {
    case KeyErrorKind::Empty:
      return "cannot parse integer from empty string";
    case KeyErrorKind::InvalidDigit:
      return "invalid digit found in string";
    case KeyErrorKind::PosOverflow:
      return "number too large to fit in target type";
  }
  return "";
}

// The visitor must accept every alternative of kind and return one type throughout, so a new
// alternative without a lambda here does not compile.
std::string FontError::message() const {
  return std::visit(core::Overloaded{
                        [](const Face& e) { return fmt::format("failed to parse {}: {}", e.name, e.message); },
                        [](const EmojiManifest& e) {
                          return fmt::format("failed to parse emoji manifest: {}", e.error.message());
                        },
                        [](const EmojiKey& e) {
                          return fmt::format("invalid emoji key {}: {}", e.key, key_error_text(e.source));
                        },
                        [](const EmojiPresentation& e) {
                          return fmt::format("failed to parse emoji presentation data: {}", e.error.message());
                        },
                        [](const ZeroCellSize&) { return std::string("framebuffer cell size must be non-zero"); },
                    },
                    kind);
}

// "U+1F600" gives 0x1F600, "U+U+41" and "U++41" both give 0x41, "U+" is Empty and "+" is
// InvalidDigit.
std::expected<char32_t, KeyErrorKind> parse_emoji_key(std::string_view name) {
  while (name.starts_with("U+")) name.remove_prefix(2);
  if (name.empty()) return std::unexpected(KeyErrorKind::Empty);
  // A sign alone is a bad digit, not an empty number.
  if (name.starts_with('+') && name.size() > 1) name.remove_prefix(1);
  std::uint64_t value = 0;
  for (const char ch : name) {
    std::uint32_t digit;
    if (ch >= '0' && ch <= '9') {
      digit = static_cast<std::uint32_t>(ch - '0');
    } else if (ch >= 'a' && ch <= 'f') {
      digit = static_cast<std::uint32_t>(ch - 'a' + 10);
    } else if (ch >= 'A' && ch <= 'F') {
      digit = static_cast<std::uint32_t>(ch - 'A' + 10);
    } else {
      return std::unexpected(KeyErrorKind::InvalidDigit);
    }
    value = value * 16 + digit;
    // Checked after each digit, so value is at most 0xFFFFFFFF before the next multiplication and
    // the 64-bit sum cannot wrap. "100000000" fails at its ninth digit, before anything after it
    // is looked at.
    if (value > 0xFFFFFFFFull) return std::unexpected(KeyErrorKind::PosOverflow);
  }
  return static_cast<char32_t>(value);
}

// All entries are read before a key is converted, so a malformed entry anywhere is reported ahead
// of a bad key.
std::expected<std::map<char32_t, EmojiEntry>, FontError> read_emoji_manifest(std::string_view text) {
  const auto manifest_error = [](json::Error e) { return std::unexpected(FontError{FontError::EmojiManifest{std::move(e)}}); };
  const auto doc = json::parse(text);
  if (!doc) return manifest_error(doc.error());
  const json::Node root(*doc, json::Route::Text);
  auto members = root.read_map("a map");
  if (!members) return manifest_error(members.error());
  // The lambda below tells the fields apart by position, 0 for offset and otherwise len, so this
  // order must match it.
  static constexpr json::FieldSpec fields[] = {{"offset"}, {"len"}};
  static constexpr json::RecordShape shape{"struct EmojiEntry", fields, true};
  std::vector<std::pair<std::string_view, EmojiEntry>> named;
  named.reserve(members->size());
  for (const json::MapEntry& m : *members) {
    EmojiEntry entry;
    auto read = json::read_record(m.value, shape, [&](std::size_t index, const json::Node& node) -> json::Result<void> {
      auto v = node.read_u64();
      if (!v) return std::unexpected(v.error());
      (index == 0 ? entry.offset : entry.len) = *v;
      return {};
    });
    if (!read) return manifest_error(read.error());
    named.emplace_back(m.key, entry);
  }
  // Keys are converted in byte order of the names, and of two names for one
  // code point the later one wins: a stable sort, then plain assignment.
  std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::map<char32_t, EmojiEntry> out;
  for (const auto& [name, entry] : named) {
    const auto c = parse_emoji_key(name);
    // Of several bad keys the first in byte order is reported, wherever it stands in the text. The
    // name is copied because the error outlives the parsed document.
    if (!c) return std::unexpected(FontError{FontError::EmojiKey{std::string(name), c.error()}});
    // With both "41" and "U+41" present, "41" sorts first ('4' is 0x34, 'U' is 0x55), so 0x41
    // keeps the entry of "U+41".
    out[*c] = entry;
  }
  return out;
}

// Ranges keep the order of the text, which defaults_to_emoji depends on, and both bounds are
// inclusive: [8986, 8987] becomes 0x231A to 0x231B.
std::expected<std::vector<std::pair<char32_t, char32_t>>, FontError> read_emoji_presentation(std::string_view text) {
  const auto fail = [](json::Error e) { return std::unexpected(FontError{FontError::EmojiPresentation{std::move(e)}}); };
  const auto doc = json::parse(text);
  if (!doc) return fail(doc.error());
  const json::Node root(*doc, json::Route::Text);
  auto items = root.read_seq("a sequence");
  if (!items) return fail(items.error());
  std::vector<std::pair<char32_t, char32_t>> out;
  out.reserve(items->size());
  for (const json::Node& item : *items) {
    auto pair = item.read_seq("a tuple of size 2");
    if (!pair) return fail(pair.error());
    // The length has to be settled before elements 0 and 1 are accessed.
    if (pair->size() != 2) return fail(item.error(fmt::format("invalid length {}, expected a tuple of size 2", pair->size())));
    auto first = (*pair)[0].read_u32();
    if (!first) return fail(first.error());
    auto last = (*pair)[1].read_u32();
    if (!last) return fail(last.error());
    out.emplace_back(static_cast<char32_t>(*first), static_cast<char32_t>(*last));
  }
  return out;
}

// Takes ownership of the handle. The character map is walked once here, so that maps is a set
// lookup without a call into FreeType.
Face::Face(FT_FaceRec_* face) : face_(face) {
  units_per_em_ = face->units_per_EM;
  // Only faces with horizontal metrics carry ascent and descent; bitmap-only
  // faces report none and the atlas falls back to fixed proportions.
  if (FT_IS_SCALABLE(face) && face->units_per_EM != 0) {
    line_metrics_ = LineMetrics{static_cast<double>(face->ascender), static_cast<double>(face->descender)};
  }
  FT_UInt index = 0;
  // The end is marked by glyph index 0, not by the code point, which may itself be 0. A face
  // without an active character map stops at once and leaves the set empty.
  for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index)) {
    code_points_.insert(static_cast<char32_t>(c));
  }
}

// The source is left with a null handle, so its destructor releases nothing and the face is freed
// once.
Face::Face(Face&& other) noexcept
    : face_(std::exchange(other.face_, nullptr)),
      code_points_(std::move(other.code_points_)),
      units_per_em_(other.units_per_em_),
      line_metrics_(other.line_metrics_),
      size_(other.size_) {}

Face& Face::operator=(Face&& other) noexcept {
  if (this != &other) {
    // The old handle is released before it is overwritten. Without the self-assignment test above,
    // this would free the very face being kept.
    if (face_ != nullptr) FT_Done_Face(face_);
    face_ = std::exchange(other.face_, nullptr);
    code_points_ = std::move(other.code_points_);
    units_per_em_ = other.units_per_em_;
    line_metrics_ = other.line_metrics_;
    size_ = other.size_;
  }
  return *this;
}

Face::~Face() {
  if (face_ != nullptr) FT_Done_Face(face_);
}

// FreeType answers 0, the missing glyph, for a code point the face does not map.
std::uint32_t Face::glyph_index(char32_t c) const { return FT_Get_Char_Index(face_, c); }

// Works in font units, so it neither needs nor disturbs the size set by render. A glyph of 600
// units at 16 pixels in a face of 1000 units per em gives 600 × 16 / 1000 = 9.6. A failed lookup
// or an em size of 0 gives 0.0.
double Face::advance(std::uint32_t glyph, double pixel_size) const {
  FT_Fixed units = 0;
  if (FT_Get_Advance(face_, glyph, FT_LOAD_NO_SCALE, &units) != 0 || units_per_em_ <= 0.0) return 0.0;
  return static_cast<double>(units) * pixel_size / units_per_em_;
}

std::optional<RenderedGlyph> Face::render(std::uint32_t glyph, std::uint32_t pixel_size) {
  if (pixel_size != size_) {
    // Width 0 means the same as the height. size_ is updated only after success, so a size that
    // failed is tried again on the next call.
    if (FT_Set_Pixel_Sizes(face_, 0, pixel_size) != 0) return std::nullopt;
    size_ = pixel_size;
  }
  if (FT_Load_Glyph(face_, glyph, load_flags) != 0) return std::nullopt;
  if (FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_LIGHT) != 0) return std::nullopt;
  const FT_GlyphSlot slot = face_->glyph;
  // Readers of the result expect one coverage byte per pixel. An embedded bitmap can come through
  // in another format, which would be misread.
  if (slot->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return std::nullopt;
  // Nothing is copied: the pixels stay in the face's glyph slot. Rows are pitch bytes apart, which
  // need not equal the width.
  return RenderedGlyph{slot->bitmap.buffer,
                       static_cast<std::int32_t>(slot->bitmap.width),
                       static_cast<std::int32_t>(slot->bitmap.rows),
                       slot->bitmap.pitch,
                       slot->bitmap_left,
                       slot->bitmap_top};
}

// FT_Done_FreeType also discards faces still open in the library, so a Face released after it
// would be freed twice.
void FontStack::LibraryDone::operator()(FT_LibraryRec_* library) const { FT_Done_FreeType(library); }

FontStack::FontStack(FontStack&&) noexcept = default;
FontStack& FontStack::operator=(FontStack&& other) noexcept {
  if (this != &other) {
    // The faces belong to the library: let them go before it does.
    faces_.clear();
    faces_ = std::move(other.faces_);
    library_ = std::move(other.library_);
    presentation_ = std::move(other.presentation_);
    images_ = std::move(other.images_);
    emoji_ = std::move(other.emoji_);
  }
  return *this;
}
FontStack::~FontStack() { faces_.clear(); }

std::expected<FontStack, FontError> FontStack::make(FontSources sources) {
  auto emoji = read_emoji_manifest(sources.emoji_manifest);
  if (!emoji) return std::unexpected(std::move(emoji.error()));

  // From here on an early return destroys this stack, which releases the faces opened so far and
  // then the library.
  FontStack stack;
  FT_Library library = nullptr;
  if (const FT_Error e = FT_Init_FreeType(&library); e != 0) {
    // A library failure belongs to no single face and is reported under the first name.
    return std::unexpected(FontError{FontError::Face{face_names[0], ft_error_text(e)}});
  }
  stack.library_.reset(library);
  // FontStack::face uses the FaceId as an index into faces_, so FaceId::Cjk, 5, must find the face
  // made from sources.cjk.
  const std::span<const std::uint8_t> files[face_count] = {sources.mono_regular, sources.mono_bold, sources.symbols,
                                                           sources.fallback,     sources.extras,    sources.cjk};
  stack.faces_.reserve(face_count);
  for (std::size_t i = 0; i < face_count; ++i) {
    FT_Face face = nullptr;
    // FreeType does not copy the bytes and goes on reading glyphs from them later. Index 0 takes
    // the first face in the data.
    const FT_Error e = FT_New_Memory_Face(library, files[i].data(), static_cast<FT_Long>(files[i].size()), 0, &face);
    if (e != 0) return std::unexpected(FontError{FontError::Face{face_names[i], ft_error_text(e)}});
    stack.faces_.push_back(Face(face));
  }

  auto presentation = read_emoji_presentation(sources.emoji_presentation);
  if (!presentation) return std::unexpected(std::move(presentation.error()));

  stack.presentation_ = std::move(*presentation);
  stack.emoji_ = std::move(*emoji);
  stack.images_ = std::move(sources.emoji_images);
  return stack;
}

std::span<const std::uint8_t> FontStack::emoji_images() const {
  return std::visit([](const auto& images) { return std::span<const std::uint8_t>(images); }, images_);
}

bool FontStack::defaults_to_emoji(char32_t c) const {
  // Finds the first range that does not end before c, which needs ranges in ascending order
  // without overlap. With 0x231A–0x231B and 0x23E9–0x23EC, 0x23E0 lands on the second range but
  // lies before its start, so the answer is false.
  const auto it = std::partition_point(presentation_.begin(), presentation_.end(),
                                       [c](const std::pair<char32_t, char32_t>& r) { return r.second < c; });
  return it != presentation_.end() && c >= it->first;
}

std::optional<FaceId> FontStack::resolve(char32_t c, bool bold) const {
  return resolve_presentation(c, bold, defaults_to_emoji(c));
}

std::optional<FaceId> FontStack::resolve_text(std::string_view text, bool bold) const {
  if (text.empty()) return std::nullopt;
  std::size_t pos = 0;
  const char32_t c = core::next_code_point_lossy(text, pos);
  // Only the second code point is examined for a selector; later ones have no influence.
  if (pos < text.size()) {
    const char32_t second = core::next_code_point_lossy(text, pos);
    // This asks for text but does not rule out an image: resolve_presentation still falls back to
    // one when no face maps c.
    if (second == text_selector) return resolve_presentation(c, bold, false);
    if (second == emoji_selector) return resolve_presentation(c, bold, true);
  }
  return resolve(c, bold);
}

std::optional<FaceId> FontStack::resolve_presentation(char32_t c, bool bold, bool emoji) const {
  // When emoji is wanted but there is no image, the search goes on through the faces.
  if (emoji && emoji_.contains(c)) return FaceId::Emoji;
  // Only the face of the requested weight is tried: a bold code point missing from MonoBold goes
  // on to Symbols, not to MonoRegular.
  if (bold ? face(FaceId::MonoBold).maps(c) : face(FaceId::MonoRegular).maps(c)) {
    return bold ? FaceId::MonoBold : FaceId::MonoRegular;
  }
  for (const FaceId id : {FaceId::Symbols, FaceId::Fallback, FaceId::Extras, FaceId::Cjk}) {
    if (face(id).maps(c)) return id;
  }
  if (emoji_.contains(c)) return FaceId::Emoji;
  return std::nullopt;
}

std::optional<std::span<const std::uint8_t>> FontStack::emoji(char32_t c) const {
  const auto it = emoji_.find(c);
  if (it == emoji_.end()) return std::nullopt;
  const auto images = emoji_images();
  const EmojiEntry& e = it->second;
  // Subtracting after the first test avoids a sum that could wrap: offset 8 with len 2^64 − 4
  // would add up to 4 and seem to fit. With 100 bytes of images, offset 90 and len 20 fail because
  // 20 > 10.
  if (e.offset > images.size() || e.len > images.size() - e.offset) return std::nullopt;
  return images.subspan(e.offset, e.len);
}

}  // namespace qartore::fb::fonts
