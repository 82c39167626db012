#include "qartore/teletext/tti.hpp"

#include <fmt/format.h>

#include <optional>
#include <utility>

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
    const auto field = value.substr(0, comma);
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
  bool digits = !row_text.empty();
  std::uint64_t row = 0;
  for (const char c : row_text) {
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

PageRow decode_row_data(std::string_view data) {
  PageRow row;
  row.fill(' ');
  std::size_t column = 0;
  for (std::size_t i = 0; i < data.size() && column < row.size(); ++i) {
    auto byte = static_cast<std::uint8_t>(data[i]);
    if (byte == kEscape) {
      if (i + 1 >= data.size()) break;
      byte = static_cast<std::uint8_t>((static_cast<std::uint8_t>(data[++i]) & 0x7F) ^ 0x40);
    } else {
      byte &= 0x7F;
    }
    row[column++] = byte;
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

std::string output_line(std::size_t row_index, const PageRow& row) {
  std::size_t end = row.size();
  while (end > 0 && row[end - 1] == ' ') --end;
  std::string line = fmt::format("OL,{},", row_index);
  for (std::size_t i = 0; i < end; ++i) {
    // Pages hold seven-bit bytes; a stray top bit is not written.
    const auto byte = static_cast<std::uint8_t>(row[i] & 0x7F);
    if (byte < 0x20) {
      line.push_back(static_cast<char>(kEscape));
      line.push_back(static_cast<char>(byte + 0x40));
    } else {
      line.push_back(static_cast<char>(byte));
    }
  }
  return line;
}

// The lines of a record as they are written, each with its line end flag.
std::vector<TtiLine> record_lines(const PageRecord& page, bool crlf) {
  const auto& lines = page.lines;
  // Only the last line of each kind (per row for OL) decides the value on
  // reading; earlier ones are overridden, so they may stay as they are.
  std::optional<std::size_t> last_subcode, last_links;
  std::array<std::optional<std::size_t>, kRows> last_row{};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto split = split_line(lines[i].text);
    if (split.command == Command::Subcode && parse_hex(split.value, 4)) last_subcode = i;
    if (split.command == Command::Fastext && parse_links(split.value)) last_links = i;
    if (split.command == Command::OutputLine) {
      const auto ol = split_output_line(lines[i].text, split.value);
      if (ol && ol->row < kRows) last_row[ol->row] = i;
    }
  }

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
        if (!wrote_number && page.code) out.push_back({holds ? line.text : page_number_line(page), line.crlf});
        wrote_number = true;
        continue;
      }
      case Command::Subcode:
        if (last_subcode == i) {
          if (page.subcode) {
            const bool holds = parse_hex(split.value, 4) == page.subcode;
            out.push_back({holds ? line.text : subcode_line(*page.subcode), line.crlf});
          }
          continue;
        }
        break;
      case Command::Fastext:
        if (last_links == i) {
          if (page.links) {
            const bool holds = parse_links(split.value) == page.links;
            out.push_back({holds ? line.text : links_line(*page.links), line.crlf});
          }
          continue;
        }
        break;
      case Command::OutputLine: {
        const auto ol = split_output_line(line.text, split.value);
        if (ol && ol->row < kRows && last_row[ol->row] == i) {
          const auto& row = page.rows[ol->row];
          const bool holds = decode_row_data(ol->data) == row;
          out.push_back({holds ? line.text : output_line(ol->row, row), line.crlf});
          continue;
        }
        break;
      }
      case Command::Other:
        break;
    }
    out.push_back(line);
  }

  if (!wrote_number && page.code) out.insert(out.begin(), {page_number_line(page), crlf});
  if (!last_subcode && page.subcode) out.push_back({subcode_line(*page.subcode), crlf});
  for (std::size_t r = 0; r < page.rows.size(); ++r) {
    if (!last_row[r] && !is_blank(page.rows[r])) out.push_back({output_line(r, page.rows[r]), crlf});
  }
  if (!last_links && page.links) out.push_back({links_line(*page.links), crlf});
  return out;
}

bool service_uses_crlf(const TeletextService& service) {
  if (!service.preamble.empty()) return service.preamble.front().crlf;
  for (const auto& page : service.pages) {
    if (!page.lines.empty()) return page.lines.front().crlf;
  }
  return false;
}

}  // namespace

std::expected<TeletextService, ServiceError> parse_tti(std::string_view text) {
  TeletextService service;
  service.final_line_break = text.empty() || text.back() == '\n';
  PageRecord* page = nullptr;
  while (!text.empty()) {
    const auto end = text.find('\n');
    TtiLine line;
    if (end == std::string_view::npos) {
      line.text = std::string(text);
      text = {};
    } else {
      auto body = text.substr(0, end);
      if (!body.empty() && body.back() == '\r') {
        body.remove_suffix(1);
        line.crlf = true;
      }
      line.text = std::string(body);
      text.remove_prefix(end + 1);
    }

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
          if (const auto subcode = parse_hex(split.value, 4)) page->subcode = subcode;
          break;
        case Command::Fastext:
          if (const auto links = parse_links(split.value)) page->links = links;
          break;
        case Command::OutputLine: {
          const auto ol = split_output_line(line.text, split.value);
          if (!ol) return std::unexpected(ol.error());
          if (ol->row < kRows) page->rows[ol->row] = decode_row_data(ol->data);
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

std::string write_tti(const TeletextService& service) {
  const bool crlf = service_uses_crlf(service);
  std::vector<TtiLine> lines = service.preamble;
  for (const auto& page : service.pages) {
    auto more = record_lines(page, crlf);
    lines.insert(lines.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += lines[i].text;
    if (i + 1 < lines.size() || service.final_line_break) out += lines[i].crlf ? "\r\n" : "\n";
  }
  return out;
}

std::vector<std::string> tti_lines(const PageRecord& page) {
  std::vector<std::string> texts;
  for (auto& line : record_lines(page, false)) texts.push_back(std::move(line.text));
  return texts;
}

}  // namespace qartore::teletext
