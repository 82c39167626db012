// Where the window's glyphs come from: six faces in a fixed order, a set of
// colour emoji images with the table that locates each one, and the code
// point ranges that default to emoji presentation. The stack decides which
// face (or the emoji set) draws a cluster; the atlas does the drawing.
//   FaceId, EmojiEntry, FontSources, FontError
//   Face          one parsed face: its character map, metrics and rasteriser
//   FontStack     `make` in five steps, then read-only lookups
//
// Faces are FreeType faces read from memory, one FT_Library per stack. Glyphs
// are loaded with light hinting: it snaps outlines vertically only, so stems
// and baselines stay crisp at small cell sizes while horizontal shapes (and
// advances, which the cell fitting reads) keep the design's proportions.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "qartore/json/error.hpp"

struct FT_FaceRec_;
struct FT_LibraryRec_;

namespace qartore::fb::fonts {

// The answer of resolution; the numbers are the faces' positions in the stack.
enum class FaceId : std::uint8_t { MonoRegular = 0, MonoBold = 1, Symbols = 2, Fallback = 3, Extras = 4, Cjk = 5, Emoji = 6 };
inline constexpr std::size_t face_count = 6;

// Where one emoji image lies in the concatenated images.
struct EmojiEntry {
  std::uint64_t offset = 0;
  std::uint64_t len = 0;
  friend bool operator==(const EmojiEntry&, const EmojiEntry&) = default;
};

// The input of `FontStack::make`. Face bytes and the two JSON texts are
// borrowed and must outlive the stack (the built-in data is static); the
// emoji images are either borrowed the same way or handed over as a buffer.
struct FontSources {
  std::variant<std::span<const std::uint8_t>, std::vector<std::uint8_t>> emoji_images;
  std::span<const std::uint8_t> mono_regular;
  std::span<const std::uint8_t> mono_bold;
  std::span<const std::uint8_t> symbols;
  std::span<const std::uint8_t> fallback;
  std::span<const std::uint8_t> extras;
  std::span<const std::uint8_t> cjk;
  std::string_view emoji_manifest;
  std::string_view emoji_presentation;
};

// Why a manifest key is not a code point, with the texts of its three kinds.
enum class KeyErrorKind : std::uint8_t { Empty, InvalidDigit, PosOverflow };
std::string_view key_error_text(KeyErrorKind kind);

struct FontError {
  struct Face {
    std::string_view name;  // "Mono Regular", …, "resources.cjk"
    std::string message;    // the rasteriser's error text
    friend bool operator==(const Face&, const Face&) = default;
  };
  struct EmojiManifest {
    json::Error error;
    friend bool operator==(const EmojiManifest&, const EmojiManifest&) = default;
  };
  struct EmojiKey {
    std::string key;
    KeyErrorKind source;
    friend bool operator==(const EmojiKey&, const EmojiKey&) = default;
  };
  struct EmojiPresentation {
    json::Error error;
    friend bool operator==(const EmojiPresentation&, const EmojiPresentation&) = default;
  };
  struct ZeroCellSize {
    friend bool operator==(const ZeroCellSize&, const ZeroCellSize&) = default;
  };
  std::variant<Face, EmojiManifest, EmojiKey, EmojiPresentation, ZeroCellSize> kind;

  std::string message() const;
  friend bool operator==(const FontError&, const FontError&) = default;
};

// A manifest member name as a code point: "U+" removed from the front as
// often as it is there, the rest read as hexadecimal (an optional "+" first).
std::expected<char32_t, KeyErrorKind> parse_emoji_key(std::string_view name);

// The two texts of the built-in data, read on their own (the stack's steps 1,
// 2 and 4; the fuzz target and the data tests use them too).
std::expected<std::map<char32_t, EmojiEntry>, FontError> read_emoji_manifest(std::string_view text);
std::expected<std::vector<std::pair<char32_t, char32_t>>, FontError> read_emoji_presentation(std::string_view text);

// A coverage bitmap as the rasteriser left it: valid until the face renders
// again. `top` is the row above the baseline of the bitmap's first row (y up),
// so its bottom lies at top - rows.
struct RenderedGlyph {
  const std::uint8_t* pixels = nullptr;
  std::int32_t width = 0;
  std::int32_t rows = 0;
  std::int32_t pitch = 0;
  std::int32_t left = 0;
  std::int32_t top = 0;
};

// Ascent and descent in font units (descent below the baseline is negative).
struct LineMetrics {
  double ascent = 0.0;
  double descent = 0.0;
};

class Face {
 public:
  Face(Face&&) noexcept;
  Face& operator=(Face&&) noexcept;
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  ~Face();

  // The face's character map has an entry for `c`.
  bool maps(char32_t c) const { return code_points_.contains(c); }
  std::uint32_t glyph_index(char32_t c) const;
  double units_per_em() const { return units_per_em_; }
  std::optional<LineMetrics> line_metrics() const { return line_metrics_; }
  std::size_t code_point_count() const { return code_points_.size(); }
  // The unhinted advance width of a glyph at a pixel size.
  double advance(std::uint32_t glyph, double pixel_size) const;
  // Rasterises a glyph at a whole pixel size; none when the rasteriser fails.
  std::optional<RenderedGlyph> render(std::uint32_t glyph, std::uint32_t pixel_size);

 private:
  friend class FontStack;
  explicit Face(FT_FaceRec_* face);
  FT_FaceRec_* face_ = nullptr;
  std::unordered_set<char32_t> code_points_;
  double units_per_em_ = 0.0;
  std::optional<LineMetrics> line_metrics_;
  std::uint32_t size_ = 0;  // the pixel size set last, so that it is set once per size
};

class FontStack {
 public:
  // Reads the manifest, its keys, the six faces and the presentation ranges,
  // in that order; the first failure is the answer.
  static std::expected<FontStack, FontError> make(FontSources sources);

  FontStack(FontStack&&) noexcept;
  FontStack& operator=(FontStack&&) noexcept;
  ~FontStack();

  // `c` lies in a presentation range (halving search over the ranges as read).
  bool defaults_to_emoji(char32_t c) const;
  std::optional<FaceId> resolve(char32_t c, bool bold) const;
  // By the cluster's first code point, with a variation selector right after
  // it choosing the presentation.
  std::optional<FaceId> resolve_text(std::string_view text, bool bold) const;
  std::optional<FaceId> resolve_presentation(char32_t c, bool bold, bool emoji) const;
  // The PNG bytes of `c`'s image; none when there is no entry or its range
  // does not lie inside the images.
  std::optional<std::span<const std::uint8_t>> emoji(char32_t c) const;

  // `id` is a face, not `Emoji`.
  const Face& face(FaceId id) const { return faces_[static_cast<std::size_t>(id)]; }
  Face& face(FaceId id) { return faces_[static_cast<std::size_t>(id)]; }
  std::span<const std::pair<char32_t, char32_t>> emoji_presentation() const { return presentation_; }
  const std::map<char32_t, EmojiEntry>& emoji_entries() const { return emoji_; }
  std::span<const std::uint8_t> emoji_images() const;

 private:
  struct LibraryDone {
    void operator()(FT_LibraryRec_* library) const;
  };
  FontStack() = default;
  // Declared first so that it is destroyed last, after the faces it made.
  std::unique_ptr<FT_LibraryRec_, LibraryDone> library_;
  std::vector<Face> faces_;
  std::vector<std::pair<char32_t, char32_t>> presentation_;
  std::variant<std::span<const std::uint8_t>, std::vector<std::uint8_t>> images_;
  std::map<char32_t, EmojiEntry> emoji_;
};

}  // namespace qartore::fb::fonts
