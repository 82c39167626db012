// The font file reader: lines, the header, comments, required glyphs,
// code-tagged glyphs and the sub-cell part.
#include "qartore/text/figlet_font.hpp"

#include <array>
#include <limits>

#include <fmt/format.h>

#include "qartore/core/utf8.hpp"
#include "qartore/core/white_space.hpp"
#include "qartore/text/decimal.hpp"

namespace qartore::text {
namespace {

using Kind = FigletError::Kind;

// The file's lines after the header: cut at "\n", a "\r" before it dropped
// with it; a last line without "\n" counts, nothing follows a final "\n".
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}

  std::optional<std::string_view> next() {
    if (pos_ >= text_.size()) return std::nullopt;
    const std::size_t newline = text_.find('\n', pos_);
    if (newline == std::string_view::npos) {
      const std::string_view line = text_.substr(pos_);
      pos_ = text_.size();
      return line;
    }
    std::string_view line = text_.substr(pos_, newline - pos_);
    pos_ = newline + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The words of a line, split at Unicode white space.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t start = std::string_view::npos;
  std::size_t pos = 0;
  while (pos < line.size()) {
    const std::size_t at = pos;
    if (core::is_white_space(core::next_code_point_lossy(line, pos))) {
      if (start != std::string_view::npos) out.push_back(line.substr(start, at - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = at;
    }
  }
  if (start != std::string_view::npos) out.push_back(line.substr(start));
  return out;
}

std::u32string decode(std::string_view text) {
  std::u32string out;
  std::size_t pos = 0;
  while (pos < text.size()) out.push_back(core::next_code_point_lossy(text, pos));
  return out;
}

std::expected<FigletGlyph, FigletError> read_glyph(Lines& lines, std::uint64_t height) {
  FigletGlyph glyph;
  // Rows are added as lines arrive: a height the file cannot fill ends in
  // UnexpectedEnd before anything of its size is held.
  for (std::uint64_t i = 0; i < height; ++i) {
    const auto line = lines.next();
    if (!line) return std::unexpected(FigletError(Kind::UnexpectedEnd));
    if (line->empty()) return std::unexpected(FigletError(Kind::MissingEndmark));
    std::u32string row = decode(*line);
    // Blanks after the endmarks are not part of the row ("@ " ends the lines
    // of many TOIlet fonts); a line of blanks alone keeps its last one as
    // the endmark.
    const std::size_t last = row.find_last_not_of(U" \t");
    if (last != std::u32string::npos) row.resize(last + 1);
    const char32_t endmark = row.back();
    while (!row.empty() && row.back() == endmark) row.pop_back();
    glyph.rows.push_back(std::move(row));
  }
  return glyph;
}

// The code of a code-tag line, or none when the line is no code tag.
std::optional<std::uint32_t> code_tag(std::string_view line) {
  const std::vector<std::string_view> tag = words(line);
  if (tag.empty()) return std::nullopt;
  const std::string_view word = tag.front();
  if (word.starts_with("0x") || word.starts_with("0X")) return parse_hex32(word.substr(2));
  const auto value = parse_unsigned(word, std::numeric_limits<std::uint32_t>::max());
  if (!value) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

bool is_scalar_value(std::uint32_t code) { return code < 0x110000 && (code < 0xD800 || code > 0xDFFF); }

// The text with its control characters (C0, DEL, C1) and backslashes
// written as escapes, so that a file of another kind (a ZIP archive, say)
// named in a message sends nothing to the terminal.
std::string escape_controls(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = core::next_code_point_lossy(text, pos);
    if (c == U'\\') {
      out += "\\\\";
    } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
    } else {
      core::append_utf8(out, c);
    }
  }
  return out;
}

// The seven German glyphs every font has after the printable ASCII ones.
constexpr std::array<char32_t, 7> kGermanGlyphs = {0xC4, 0xD6, 0xDC, 0xE4, 0xF6, 0xFC, 0xDF};

}  // namespace

std::string FigletError::message() const {
  switch (kind_) {
    case Kind::MissingHeader: return "missing FIGlet header";
    case Kind::InvalidSignature: return fmt::format("invalid FIGlet signature: {}", escape_controls(text_));
    case Kind::MissingHardblank: return "missing FIGlet hardblank";
    case Kind::MissingHeaderField: return fmt::format("missing FIGlet header field: {}", text_);
    case Kind::InvalidHeaderField: return fmt::format("invalid FIGlet header field: {}", text_);
    case Kind::InvalidHeight: return "FIGlet font height must be positive";
    case Kind::UnexpectedEnd: return "unexpected end of FIGlet font";
    case Kind::MissingEndmark: return "missing FIGlet endmark";
  }
  return {};
}

core::DebugRepr debug_repr(const FigletError& error) {
  switch (error.kind()) {
    case Kind::MissingHeader: return core::DebugRepr::leaf("MissingHeader");
    case Kind::InvalidSignature: return core::DebugRepr::tuple("InvalidSignature", {core::debug_repr(error.text())});
    case Kind::MissingHardblank: return core::DebugRepr::leaf("MissingHardblank");
    case Kind::MissingHeaderField:
      return core::DebugRepr::tuple("MissingHeaderField", {core::debug_repr(error.text())});
    case Kind::InvalidHeaderField:
      return core::DebugRepr::tuple("InvalidHeaderField", {core::debug_repr(error.text())});
    case Kind::InvalidHeight: return core::DebugRepr::leaf("InvalidHeight");
    case Kind::UnexpectedEnd: return core::DebugRepr::leaf("UnexpectedEnd");
    case Kind::MissingEndmark: return core::DebugRepr::leaf("MissingEndmark");
  }
  return core::DebugRepr::leaf("");
}

std::string FigletError::debug() const { return debug_repr(*this).compact(); }

core::DebugRepr debug_repr(const FigletGlyph& glyph) {
  std::vector<core::DebugRepr> rows;
  for (const std::u32string& row : glyph.rows) {
    std::string text;
    for (const char32_t c : row) core::append_utf8(text, c);
    rows.push_back(core::debug_repr(text));
  }
  return core::DebugRepr::record("FigletGlyph", {{"rows", core::DebugRepr::list(std::move(rows))}});
}

std::expected<FigletFont, FigletError> FigletFont::parse(std::string_view text) {
  Lines lines(text);
  const auto header_line = lines.next();
  if (!header_line) return std::unexpected(FigletError(Kind::MissingHeader));
  const std::vector<std::string_view> header = words(*header_line);
  if (header.empty()) return std::unexpected(FigletError(Kind::MissingHeader));

  const std::string_view signature = header[0];
  if (signature.size() < 5 || !(signature.starts_with("flf2a") || signature.starts_with("tlf2a"))) {
    return std::unexpected(FigletError(Kind::InvalidSignature, core::lossy_utf8(signature)));
  }
  if (signature.size() == 5) return std::unexpected(FigletError(Kind::MissingHardblank));
  FigletFont font;
  std::size_t hardblank_at = 5;
  font.hardblank_ = core::next_code_point_lossy(signature, hardblank_at);

  const auto word = [&](std::size_t i) -> std::optional<std::string_view> {
    if (i >= header.size()) return std::nullopt;
    return header[i];
  };
  const auto missing = [](const char* name) { return std::unexpected(FigletError(Kind::MissingHeaderField, name)); };
  const auto invalid = [](const char* name) { return std::unexpected(FigletError(Kind::InvalidHeaderField, name)); };
  constexpr auto kMaxUnsigned = std::numeric_limits<std::uint64_t>::max();

  const auto height_word = word(1);
  if (!height_word) return missing("height");
  const auto height = parse_unsigned(*height_word, kMaxUnsigned);
  if (!height) return invalid("height");
  if (*height == 0) return std::unexpected(FigletError(Kind::InvalidHeight));
  font.height_ = *height;
  struct SignedField {
    std::size_t word;
    const char* name;
    std::int32_t* field;
  };
  for (const SignedField& f : {SignedField{2, "baseline", &font.baseline_},
                               SignedField{3, "max_length", &font.max_length_},
                               SignedField{4, "old_layout", &font.old_layout_}}) {
    const auto w = word(f.word);
    if (!w) return missing(f.name);
    const auto value = parse_signed32(*w);
    if (!value) return invalid(f.name);
    *f.field = *value;
  }
  const auto comment_word = word(5);
  if (!comment_word) return missing("comment_lines");
  const auto comment_lines = parse_unsigned(*comment_word, kMaxUnsigned);
  if (!comment_lines) return invalid("comment_lines");
  // Word 7, the print direction, is read by no one; words 7 to 9 are absent
  // when missing or not numbers.
  if (const auto w = word(7)) font.full_layout_ = parse_signed32(*w);
  if (const auto w = word(8)) font.codetag_count_ = parse_signed32(*w);

  std::vector<std::string_view> comments;
  for (std::uint64_t i = 0; i < *comment_lines; ++i) {
    const auto line = lines.next();
    if (!line) return std::unexpected(FigletError(Kind::UnexpectedEnd));
    comments.push_back(*line);
  }

  const auto add_required = [&](char32_t c) -> std::expected<void, FigletError> {
    auto glyph = read_glyph(lines, font.height_);
    if (!glyph) return std::unexpected(glyph.error());
    font.glyphs_.insert_or_assign(c, std::move(*glyph));
    return {};
  };
  for (char32_t c = 0x20; c <= 0x7E; ++c) {
    if (auto added = add_required(c); !added) return std::unexpected(added.error());
  }
  for (const char32_t c : kGermanGlyphs) {
    if (auto added = add_required(c); !added) return std::unexpected(added.error());
  }

  while (true) {
    std::optional<std::string_view> line;
    do line = lines.next();
    while (line && core::trim_white_space(*line).empty());
    if (!line) break;
    const auto code = code_tag(*line);
    if (!code) break;  // the rest of the file is not read
    auto glyph = read_glyph(lines, font.height_);
    if (!glyph) return std::unexpected(glyph.error());
    if (is_scalar_value(*code)) font.glyphs_.insert_or_assign(static_cast<char32_t>(*code), std::move(*glyph));
  }

  if (const auto directives = parse_directives(comments)) {
    font.subpixel_ = SubpixelFont::build(font.glyphs_, font.hardblank_, font.height_, *directives);
  }
  return font;
}

const FigletGlyph* FigletFont::glyph(char32_t c) const {
  const auto it = glyphs_.find(c);
  return it == glyphs_.end() ? nullptr : &it->second;
}

bool FigletFont::fitting() const {
  const std::int32_t layout = full_layout_.value_or(old_layout_);
  return layout != 0 && layout != -1;
}

}  // namespace qartore::text
