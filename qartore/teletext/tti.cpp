#include "qartore/teletext/tti.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <utility>

#include "qartore/core/utf8.hpp"
#include "qartore/teletext/decode.hpp"

namespace qartore::teletext {

namespace {

constexpr std::uint8_t kEscape = 0x1B;

enum class Command : std::uint8_t { PageNumber, Subcode, OutputLine, Fastext, Other };

struct SplitLine {
  Command command = Command::Other;
  std::string_view value;
};

SplitLine split_line(std::string_view line) {
  const auto comma = line.find(',');
  const auto name = line.substr(0, comma);
  const auto value = comma == std::string_view::npos ? std::string_view{} : line.substr(comma + 1);
  if (name == "PN") return {Command::PageNumber, value};
  if (name == "SC") return {Command::Subcode, value};
  if (name == "OL") return {Command::OutputLine, value};
  if (name == "FL") return {Command::Fastext, value};
  return {Command::Other, value};
}

// Blanks may stand around the numbers of a line ("OL, 5,").
std::string_view trim_blanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One to `max_digits` hexadecimal digits and nothing else.
std::optional<std::uint16_t> parse_hex(std::string_view text, std::size_t max_digits) {
  if (text.empty() || text.size() > max_digits) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    const int d = hex_digit(c);
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  return static_cast<std::uint16_t>(value);
}

struct PageNumber {
  std::uint16_t code = 0;
  std::optional<std::uint16_t> subpage;
  friend bool operator==(const PageNumber&, const PageNumber&) = default;
};

// Three digits of magazine and page, then up to four of subpage.
std::optional<PageNumber> parse_page_number_value(std::string_view value) {
  value = trim_blanks(value);
  if (value.size() < 3) return std::nullopt;
  const auto code = parse_hex(value.substr(0, 3), 3);
  if (!code) return std::nullopt;
  PageNumber number{*code, std::nullopt};
  if (value.size() > 3) {
    number.subpage = parse_hex(value.substr(3), 4);
    if (!number.subpage) return std::nullopt;
  }
  return number;
}

std::optional<FastextLinks> parse_links(std::string_view value) {
  FastextLinks links{};
  std::size_t index = 0;
  while (index < links.size()) {
    const auto comma = value.find(',');
    const auto field = trim_blanks(value.substr(0, comma));
    const auto link = parse_hex(field, 4);
    if (!link) return std::nullopt;
    links[index++] = *link;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return links;
}

struct OutputLine {
  std::uint64_t row = 0;
  std::string_view data;
};

std::expected<OutputLine, ServiceError> split_output_line(std::string_view line, std::string_view value) {
  const auto comma = value.find(',');
  if (comma == std::string_view::npos) return std::unexpected(ServiceError{fmt::format("invalid TTI: OL without row/data: {}", line)});
  const auto row_text = value.substr(0, comma);
  const auto row_digits = trim_blanks(row_text);
  bool digits = !row_digits.empty();
  std::uint64_t row = 0;
  for (const char c : row_digits) {
    if (c < '0' || c > '9') {
      digits = false;
      break;
    }
    // Any row past 24 is kept apart alike, so the number may stop growing.
    if (row < kRows) row = row * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (!digits) return std::unexpected(ServiceError{fmt::format("invalid TTI: bad OL row: {}", row_text)});
  return OutputLine{row, value.substr(comma + 1)};
}

std::optional<std::uint16_t> parse_subcode(std::string_view value) { return parse_hex(trim_blanks(value), 4); }

// How the bytes of a file stand for page bytes: UTF-8 text, or the format's
// 8-bit form, where control codes are bytes with the top bit set.
enum class TextMode : std::uint8_t { Utf8, EightBit };

TextMode text_mode(std::string_view text) { return core::is_valid_utf8(text) ? TextMode::Utf8 : TextMode::EightBit; }

// Every byte loses its top bit, except that in UTF-8 text a character of
// several bytes fills one cell: the English set's code for it, else a space
// (never a control code). An escape stands before a byte below 0x80; in
// UTF-8 text it is dropped before a longer character.
PageRow decode_row_data(std::string_view data, TextMode mode) {
  PageRow row;
  row.fill(' ');
  std::size_t column = 0;
  std::size_t i = 0;
  while (i < data.size() && column < row.size()) {
    auto byte = static_cast<std::uint8_t>(data[i]);
    if (byte == kEscape) {
      if (i + 1 >= data.size()) break;
      const auto escaped = static_cast<std::uint8_t>(data[i + 1]);
      if (mode == TextMode::Utf8 && escaped >= 0x80) {
        ++i;
        continue;
      }
      row[column++] = static_cast<std::uint8_t>((escaped & 0x7F) ^ 0x40);
      i += 2;
    } else if (mode == TextMode::Utf8 && byte >= 0x80) {
      const char32_t c = core::next_code_point_lossy(data, i);
      row[column++] = english_g0_code(c).value_or(' ');
    } else {
      row[column++] = byte & 0x7F;
      ++i;
    }
  }
  return row;
}

bool is_blank(const PageRow& row) {
  for (const auto b : row) {
    if (b != ' ') return false;
  }
  return true;
}

std::string page_number_line(const PageRecord& page) {
  const auto code = page.code.value_or(0);
  if (page.subpage) return fmt::format("PN,{:03X}{:02X}", code, *page.subpage);
  return fmt::format("PN,{:03X}", code);
}

std::string subcode_line(std::uint16_t subcode) { return fmt::format("SC,{:04X}", subcode); }

std::string links_line(const FastextLinks& l) {
  return fmt::format("FL,{:03X},{:03X},{:03X},{:03X},{:03X},{:03X}", l[0], l[1], l[2], l[3], l[4], l[5]);
}

// Plain ASCII, so that it reads the same in either text mode: control bytes
// escaped, trailing spaces left out.
std::string output_line(std::size_t row_index, const PageRow& row) {
  std::size_t end = row.size();
  while (end > 0 && row[end - 1] == ' ') --end;
  std::string line = fmt::format("OL,{},", row_index);
  for (std::size_t i = 0; i < end; ++i) {
    const auto byte = row[i];
    if (byte < 0x20) {
      line.push_back(static_cast<char>(kEscape));
      line.push_back(static_cast<char>(byte + 0x40));
    } else {
      line.push_back(static_cast<char>(byte));
    }
  }
  return line;
}

// The lines of a record as they are written. A row line read from the file
// is kept when it decodes to the row in each of `modes`.
std::vector<TtiLine> record_lines(const PageRecord& page, LineEnd fresh_end, std::span<const TextMode> modes) {
  const auto& lines = page.lines;
  // Only the last line of each kind (per row for OL) decides the value on
  // reading; earlier ones are overridden, so they may stay as they are.
  std::optional<std::size_t> last_subcode, last_links;
  std::array<std::optional<std::size_t>, kRows> last_row{};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto split = split_line(lines[i].text);
    if (split.command == Command::Subcode && parse_subcode(split.value)) last_subcode = i;
    if (split.command == Command::Fastext && parse_links(split.value)) last_links = i;
    if (split.command == Command::OutputLine) {
      const auto ol = split_output_line(lines[i].text, split.value);
      if (ol && ol->row < kRows) last_row[ol->row] = i;
    }
  }
  const auto reads_as = [&](std::string_view data, const PageRow& row) {
    for (const TextMode mode : modes) {
      if (decode_row_data(data, mode) != row) return false;
    }
    return true;
  };

  std::vector<TtiLine> out;
  out.reserve(lines.size() + 4);
  bool wrote_number = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& line = lines[i];
    const auto split = split_line(line.text);
    switch (split.command) {
      case Command::PageNumber: {
        const auto number = parse_page_number_value(split.value);
        const bool holds = number && page.code == number->code && page.subpage == number->subpage;
        if (!wrote_number && page.code) out.push_back({holds ? line.text : page_number_line(page), line.end});
        wrote_number = true;
        continue;
      }
      case Command::Subcode:
        if (last_subcode == i) {
          if (page.subcode) {
            const bool holds = parse_subcode(split.value) == page.subcode;
            out.push_back({holds ? line.text : subcode_line(*page.subcode), line.end});
          }
          continue;
        }
        break;
      case Command::Fastext:
        if (last_links == i) {
          if (page.links) {
            const bool holds = parse_links(split.value) == page.links;
            out.push_back({holds ? line.text : links_line(*page.links), line.end});
          }
          continue;
        }
        break;
      case Command::OutputLine: {
        const auto ol = split_output_line(line.text, split.value);
        if (ol && ol->row < kRows && last_row[ol->row] == i) {
          const auto& row = page.rows[ol->row];
          out.push_back({reads_as(ol->data, row) ? line.text : output_line(ol->row, row), line.end});
          continue;
        }
        break;
      }
      case Command::Other:
        break;
    }
    out.push_back(line);
  }

  if (!wrote_number && page.code) out.insert(out.begin(), {page_number_line(page), fresh_end});
  if (!last_subcode && page.subcode) out.push_back({subcode_line(*page.subcode), fresh_end});
  for (std::size_t r = 0; r < page.rows.size(); ++r) {
    if (!last_row[r] && !is_blank(page.rows[r])) out.push_back({output_line(r, page.rows[r]), fresh_end});
  }
  if (!last_links && page.links) out.push_back({links_line(*page.links), fresh_end});
  return out;
}

// New lines end as the file's first line does.
LineEnd fresh_line_end(const TeletextService& service) {
  if (!service.preamble.empty()) return service.preamble.front().end;
  for (const auto& page : service.pages) {
    if (!page.lines.empty()) return page.lines.front().end;
  }
  return LineEnd::Lf;
}

bool lines_are_utf8(const std::vector<TtiLine>& lines) {
  return std::all_of(lines.begin(), lines.end(), [](const TtiLine& line) { return core::is_valid_utf8(line.text); });
}

// The mode the service's own lines were read in: UTF-8 unless some line is
// not (line ends are ASCII, so no character spans two lines).
TextMode service_text_mode(const TeletextService& service) {
  if (!lines_are_utf8(service.preamble)) return TextMode::EightBit;
  for (const auto& page : service.pages) {
    if (!lines_are_utf8(page.lines)) return TextMode::EightBit;
  }
  return TextMode::Utf8;
}

std::string_view line_end_text(LineEnd end) {
  switch (end) {
    case LineEnd::Lf: return "\n";
    case LineEnd::CrLf: return "\r\n";
    case LineEnd::Cr: return "\r";
  }
  return "\n";
}

std::string compose(const TeletextService& service, std::span<const TextMode> modes) {
  const LineEnd fresh_end = fresh_line_end(service);
  std::vector<TtiLine> lines = service.preamble;
  for (const auto& page : service.pages) {
    auto more = record_lines(page, fresh_end, modes);
    lines.insert(lines.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += lines[i].text;
    if (i + 1 < lines.size() || service.final_line_break) out += line_end_text(lines[i].end);
  }
  return out;
}

// What TTI cannot say: a record without a page number (its lines would join
// the record before it), a number of more than three digits, a byte with the
// top bit set.
std::optional<ServiceError> unwritable(const TeletextService& service) {
  for (const auto& page : service.pages) {
    if (!page.code) return ServiceError{"cannot write TTI: a page record has no page number"};
    if (*page.code > 0xFFF) return ServiceError{fmt::format("cannot write TTI: page number {:X} has more than three digits", *page.code)};
    for (std::size_t r = 0; r < page.rows.size(); ++r) {
      for (std::size_t c = 0; c < page.rows[r].size(); ++c) {
        if (page.rows[r][c] < 0x80) continue;
        return ServiceError{fmt::format("cannot write TTI: page {:03X} row {} column {} holds {:02X}, not a seven-bit code",
                                        *page.code, r, c, page.rows[r][c])};
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::expected<TeletextService, ServiceError> parse_tti(std::string_view text) {
  TeletextService service;
  service.final_line_break = text.empty() || text.back() == '\n' || text.back() == '\r';
  const TextMode mode = text_mode(text);
  PageRecord* page = nullptr;
  LineEnd previous_end = LineEnd::Lf;
  while (!text.empty()) {
    const auto end = text.find_first_of("\r\n");
    TtiLine line;
    line.text = std::string(text.substr(0, end));
    if (end == std::string_view::npos) {
      line.end = previous_end;
      text = {};
    } else if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
      line.end = LineEnd::CrLf;
      text.remove_prefix(end + 2);
    } else {
      line.end = text[end] == '\r' ? LineEnd::Cr : LineEnd::Lf;
      text.remove_prefix(end + 1);
    }
    previous_end = line.end;

    const auto split = split_line(line.text);
    if (split.command == Command::PageNumber) {
      const auto number = parse_page_number_value(split.value);
      if (!number) return std::unexpected(ServiceError{fmt::format("invalid TTI: bad PN page number: {}", split.value)});
      page = &service.pages.emplace_back();
      page->code = number->code;
      page->subpage = number->subpage;
    } else if (page) {
      switch (split.command) {
        case Command::Subcode:
          if (const auto subcode = parse_subcode(split.value)) page->subcode = subcode;
          break;
        case Command::Fastext:
          if (const auto links = parse_links(split.value)) page->links = links;
          break;
        case Command::OutputLine: {
          const auto ol = split_output_line(line.text, split.value);
          if (!ol) return std::unexpected(ol.error());
          if (ol->row < kRows) page->rows[ol->row] = decode_row_data(ol->data, mode);
          break;
        }
        default:
          break;
      }
    }
    (page ? page->lines : service.preamble).push_back(std::move(line));
  }
  if (service.pages.empty()) return std::unexpected(ServiceError{"input contains no teletext pages"});
  return service;
}

std::expected<std::string, ServiceError> write_tti(const TeletextService& service) {
  if (auto refused = unwritable(service)) return std::unexpected(std::move(*refused));
  const TextMode read_as = service_text_mode(service);
  std::string out = compose(service, std::span(&read_as, 1));
  // Rewriting rows can leave a file of 8-bit text with no byte that is not
  // UTF-8, and then it reads as UTF-8: keep only the row lines that read the
  // same either way.
  if (text_mode(out) != read_as) {
    constexpr std::array<TextMode, 2> both{TextMode::Utf8, TextMode::EightBit};
    out = compose(service, both);
  }
  return out;
}

std::vector<std::string> tti_lines(const PageRecord& page) {
  const TextMode mode = lines_are_utf8(page.lines) ? TextMode::Utf8 : TextMode::EightBit;
  std::vector<std::string> texts;
  for (auto& line : record_lines(page, LineEnd::Lf, std::span(&mode, 1))) texts.push_back(std::move(line.text));
  return texts;
}

}  // namespace qartore::teletext
