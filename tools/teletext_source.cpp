/*
 * Turns page sources into the page records of a teletext service. build_service reads each .txt
 * file of a folder and hands its text to read_page_source, which works line by line: it opens
 * records, writes row bytes into the last one, and gathers picture lines until "end", when
 * draw_picture packs them into mosaic bytes. Row text, box labels and picture codes are made into
 * bytes by encode_text, and place puts them in a row, holding them to 40 columns. The "page" line
 * must come first because the others work on the last record. The first fault ends the build and
 * is passed up as text.
 */
#include "tools/teletext_source.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>

#include "qarto/teletext/page.hpp"
#include "qartore/teletext/page_numbers.hpp"

namespace teletext_build {

namespace tt = qartore::teletext;

namespace {

constexpr std::array<std::string_view, 8> kColours{"black", "red",     "green", "yellow",
                                                   "blue",  "magenta", "cyan",  "white"};
// The fastext boxes' colours: red, green, yellow, cyan.
constexpr std::array<std::uint8_t, 4> kBoxColours{0x01, 0x02, 0x03, 0x06};
constexpr std::string_view kRefused = "#[\\]^`|~{}";

std::optional<std::uint8_t> colour_index(std::string_view name) {
  const auto found = std::find(kColours.begin(), kColours.end(), name);
  if (found == kColours.end()) return std::nullopt;
  return static_cast<std::uint8_t>(found - kColours.begin());
}

// Three families of names give a byte: a bare colour is its index in kColours ("yellow" gives
// 0x03), "mosaic " and a colour is 0x10 more ("mosaic green" gives 0x12), and the rest are looked
// up by name. "mosaic black" would be 0x10 and is refused as an unknown code.
std::optional<std::uint8_t> control_code(std::string_view name) {
  if (const auto colour = colour_index(name)) return *colour;
  if (name.starts_with("mosaic ")) {
    const auto colour = colour_index(name.substr(7));
    if (colour && *colour > 0) return static_cast<std::uint8_t>(0x10 + *colour);
    return std::nullopt;
  }
  static const std::map<std::string_view, std::uint8_t> named{
      {"flash", 0x08},      {"steady", 0x09},           {"normal", 0x0C},         {"double", 0x0D},
      {"conceal", 0x18},    {"contiguous", 0x19},       {"separated", 0x1A},      {"black background", 0x1C},
      {"new background", 0x1D}, {"hold", 0x1E},         {"release", 0x1F}};
  const auto found = named.find(name);
  if (found == named.end()) return std::nullopt;
  return found->second;
}

// Row text with codes in braces, as bytes.
std::expected<std::vector<std::uint8_t>, std::string> encode_text(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '{') {
      const std::size_t close = text.find('}', i);
      if (close == std::string_view::npos) return std::unexpected("unclosed \"{\"");
      const std::string_view name = text.substr(i + 1, close - i - 1);
      const auto code = control_code(name);
      if (!code) return std::unexpected(fmt::format("unknown code \"{}\"", name));
      bytes.push_back(*code);
      // Leaves i on the closing brace for the loop's ++i to step past. "{double}HI" thus gives
      // 0x0D, "H" and "I": three cells, however long the name.
      i = close;
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E || kRefused.find(c) != std::string_view::npos)
      return std::unexpected(fmt::format("character \"{}\" does not show as itself on teletext", c));
    bytes.push_back(byte);
  }
  return bytes;
}

std::expected<void, std::string> place(tt::PageRow& row, std::size_t column, const std::vector<std::uint8_t>& bytes) {
  // Checked before the copy, so a run that does not fit leaves the row as it was. A run may end
  // exactly at the edge: 10 bytes at column 30 pass, 11 do not. Cells outside the run keep what
  // they held.
  if (column + bytes.size() > static_cast<std::size_t>(tt::kColumns))
    return std::unexpected(fmt::format("{} cells from column {} pass the 40 columns", bytes.size(), column));
  std::copy(bytes.begin(), bytes.end(), row.begin() + static_cast<std::ptrdiff_t>(column));
  return {};
}

std::optional<int> number(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "12x", " 12" and an empty text give nothing. A minus sign
  // is read, so callers check the range themselves.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

std::optional<std::uint16_t> page_code(std::string_view digits) {
  const auto value = number(digits);
  if (!value || *value < 100 || *value > 899) return std::nullopt;
  return tt::parse_page_number(*value);
}

// Row 24 as four boxes of ten cells, each its colour, a new background and
// black text, and the six links.
std::expected<void, std::string> read_fastext(std::string_view rest, tt::PageRecord& page) {
  // Entries 0 to 3 follow the boxes, entry 5 is the index page, and entry 4 keeps its initial
  // value. The page takes the links only when the whole line has been read.
  tt::FastextLinks links{};
  tt::PageRow& row = page.rows[tt::kFastextRow];
  std::size_t box = 0;
  const auto parts = words(rest);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == "index") {
      if (i + 1 >= parts.size()) return std::unexpected("\"index\" without a page");
      const auto code = page_code(parts[++i]);
      if (!code) return std::unexpected(fmt::format("bad index page \"{}\"", parts[i]));
      links[5] = *code;
      continue;
    }
    const std::size_t colon = parts[i].find(':');
    const auto code = page_code(parts[i].substr(0, colon));
    if (colon == std::string_view::npos || !code || box >= kBoxColours.size())
      return std::unexpected(fmt::format("bad fastext box \"{}\"", parts[i]));
    auto label = encode_text(parts[i].substr(colon + 1));
    if (!label) return std::unexpected(label.error());
    if (label->size() > 7) return std::unexpected(fmt::format("fastext label \"{}\" is over 7 cells", parts[i]));
    // The colour comes first because a new background takes the text colour in force; black
    // follows so that the label shows on it. "202:FOOD" as the second box puts 0x02, 0x1D, 0x00
    // and FOOD at columns 10 to 16. Three codes and at most seven characters fill the box's ten
    // cells.
    std::vector<std::uint8_t> bytes{kBoxColours[box], 0x1D, 0x00};
    bytes.insert(bytes.end(), label->begin(), label->end());
    if (auto placed = place(row, box * 10, bytes); !placed) return placed;
    links[box++] = *code;
  }
  page.links = links;
  return {};
}

struct Picture {
  std::size_t row = 0;
  std::size_t column = 0;
  std::vector<std::uint8_t> codes;
  std::vector<std::string> pixels;
};

bool lit(const Picture& picture, std::size_t x, std::size_t y) {
  if (y >= picture.pixels.size() || x >= picture.pixels[y].size()) return false;
  const char c = picture.pixels[y][x];
  return c == 'X' || c == '#';
}

std::expected<void, std::string> draw_picture(const Picture& picture, tt::PageRecord& page) {
  if (picture.pixels.size() % 3 != 0) return std::unexpected("a picture's height must be whole cells (3 pixels)");
  std::size_t width = 0;
  for (const std::string& line : picture.pixels) {
    if (line.find_first_not_of("X#. ") != std::string::npos)
      return std::unexpected(fmt::format("picture line \"{}\" holds other than X, # . or space", line));
    width = std::max(width, line.size());
  }
  const std::size_t cells = (width + 1) / 2;
  for (std::size_t r = 0; r < picture.pixels.size() / 3; ++r) {
    // Teletext forgets colours and modes at the end of a row, so every row of cells begins with
    // the codes again. They take up columns before the pixels.
    std::vector<std::uint8_t> bytes = picture.codes;
    for (std::size_t c = 0; c < cells; ++c) {
      // Sextant bits 0 to 4 are the byte's low bits, bit 5 is 0x40.
      static constexpr std::array<std::uint8_t, 6> bit{0x01, 0x02, 0x04, 0x08, 0x10, 0x40};
      // 0x20 is the empty mosaic cell. Bit k is the pixel at column k % 2, row k / 2 of the cell:
      // the top right alone gives 0x22, all six give 0x7F.
      std::uint8_t byte = 0x20;
      for (std::size_t k = 0; k < 6; ++k)
        if (lit(picture, 2 * c + k % 2, 3 * r + k / 2)) byte |= bit[k];
      bytes.push_back(byte);
    }
    const std::size_t row = picture.row + r;
    // Keeps the header in row 0 and the fastext boxes in row 24 from being drawn over. A picture
    // from row 22 with nine lines fails here on its third row of cells.
    if (row < 1 || row > 23) return std::unexpected(fmt::format("picture row {} is outside rows 1 to 23", row));
    if (auto placed = place(page.rows[row], picture.column, bytes); !placed) return placed;
  }
  return {};
}

}  // namespace

std::expected<std::vector<tt::PageRecord>, std::string> read_page_source(std::string_view text) {
  std::vector<tt::PageRecord> records;
  // Set by the "page" line together with the first record, so once it holds a value records.back()
  // exists.
  std::optional<std::uint16_t> code;
  std::optional<Picture> picture;
  std::istringstream in{std::string(text)};
  std::string line;
  int line_number = 0;
  const auto fail = [&](const std::string& message) {
    return std::unexpected(fmt::format("line {}: {}", line_number, message));
  };
  while (std::getline(in, line)) {
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Comes before the skipping of blank and "#" lines: inside a picture a blank line is a row of
    // dark pixels and "#" is a lit one.
    if (picture) {
      if (line == "end") {
        if (auto drawn = draw_picture(*picture, records.back()); !drawn) return fail(drawn.error());
        picture.reset();
      } else {
        picture->pixels.push_back(line);
      }
      continue;
    }
    if (line.empty() || line.starts_with('#')) continue;
    const std::size_t space = line.find(' ');
    const std::string_view head = std::string_view(line).substr(0, space);
    const std::string_view rest =
        space == std::string::npos ? std::string_view{} : std::string_view(line).substr(space + 1);
    if (head == "page") {
      if (code) return fail("a second \"page\"");
      code = page_code(rest);
      if (!code) return fail(fmt::format("bad page number \"{}\"", rest));
      records.emplace_back().code = *code;
      continue;
    }
    if (!code) return fail("the first line must be \"page\"");
    if (head == "subpage") {
      tt::PageRecord next;
      next.code = *code;
      // The new subpage starts with the links and row 24 of the one before it, so a "fastext" line
      // above the first "subpage" serves the whole page. A later one holds from its own subpage
      // on.
      next.links = records.back().links;
      next.rows[tt::kFastextRow] = records.back().rows[tt::kFastextRow];
      records.push_back(std::move(next));
    } else if (head == "fastext") {
      if (auto read = read_fastext(rest, records.back()); !read) return fail(read.error());
    } else if (head == "picture") {
      const auto parts = words(rest);
      const auto row = parts.size() >= 2 ? number(parts[0]) : std::nullopt;
      const auto column = parts.size() >= 2 ? number(parts[1]) : std::nullopt;
      if (!row || !column || *row < 0 || *column < 0) return fail("\"picture\" takes a row, a column and codes");
      // The codes are whatever follows the second word.
      const std::size_t codes_start = static_cast<std::size_t>(parts[1].data() - rest.data()) + parts[1].size();
      auto codes = encode_text(rest.substr(codes_start));
      if (!codes) return fail(codes.error());
      // Spaces between codes would be cells of their own. With them gone, "{mosaic green}
      // {separated}" takes two cells, 0x12 and 0x1A.
      codes->erase(std::remove(codes->begin(), codes->end(), std::uint8_t{' '}), codes->end());
      picture = Picture{static_cast<std::size_t>(*row), static_cast<std::size_t>(*column), std::move(*codes), {}};
    } else if (const auto row = number(head); row && head.size() == 2) {
      // Row numbers have two digits: "05" is row 5, while "5" falls through to the unknown lines.
      if (*row < 1 || *row > 23) return fail(fmt::format("row {} is outside rows 1 to 23", *row));
      auto bytes = encode_text(rest);
      if (!bytes) return fail(bytes.error());
      if (auto placed = place(records.back().rows[static_cast<std::size_t>(*row)], 0, *bytes); !placed)
        return fail(placed.error());
    } else {
      return fail(fmt::format("unknown line \"{}\"", line));
    }
  }
  if (picture) return fail("a picture without \"end\"");
  if (records.empty()) return std::unexpected("no \"page\" line");
  for (std::size_t i = 0; i < records.size(); ++i) {
    // A page alone has subpage 0 and is given no subcode here; three subpages get 1, 2 and 3 as
    // both.
    records[i].subpage = static_cast<std::uint16_t>(records.size() > 1 ? i + 1 : 0);
    if (records.size() > 1) records[i].subcode = records[i].subpage;
    qarto::teletext::set_standard_header(records[i]);
  }
  return records;
}

std::expected<tt::TeletextService, std::string> build_service(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  if (error) return std::unexpected(fmt::format("{}: {}", folder.string(), error.message()));
  // Directory order is unspecified; sorted paths make the result and the first fault reported the
  // same on each run.
  std::sort(files.begin(), files.end());
  tt::TeletextService service;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto records = read_page_source(text);
    if (!records) return std::unexpected(fmt::format("{}: {}", file.filename().string(), records.error()));
    for (auto& record : *records) service.pages.push_back(std::move(record));
  }
  // Stable, so that the subpages of one source keep the order in which read_page_source numbered
  // them.
  std::stable_sort(service.pages.begin(), service.pages.end(),
                   [](const tt::PageRecord& a, const tt::PageRecord& b) { return a.code < b.code; });
  for (std::size_t i = 1; i < service.pages.size(); ++i) {
    if (service.pages[i].code == service.pages[i - 1].code && service.pages[i].subpage == service.pages[i - 1].subpage)
      return std::unexpected(fmt::format("page {:X} comes from two files", *service.pages[i].code));
  }
  return service;
}

}  // namespace teletext_build
