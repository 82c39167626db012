/*
 * Converts between decimal page numbers, page codes and header text, and finds the page numbers
 * printed in a page's body. The header functions change the given page in place and split its
 * header row at column 8: apply_decoder_header writes before it, patch_received_page_header from
 * it onwards. page_number_links works on the decoded page instead of the raw bytes, so it sees the
 * digits a viewer would see.
 */
#include "qartore/teletext/page_numbers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "qartore/teletext/decode.hpp"

namespace qartore::teletext {

namespace {

constexpr std::uint16_t kFallbackCode = 0x100;
constexpr std::int32_t kHighestNumber = 2303;

bool is_hex_or_blank(std::uint8_t b) { return std::isxdigit(b) != 0 || b == '_'; }

// A decimal digit's value, ASCII or full-width; -1 otherwise.
int digit_value(const DecodedCell& cell) {
  // The lower half repeats the characters of the row above, so counting it would give the same
  // number two links.
  if (cell.mosaic || cell.size == CharSize::LowerHalf) return -1;
  const char32_t c = cell.character;
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= 0xFF10 && c <= 0xFF19) return static_cast<int>(c - 0xFF10);
  return -1;
}

}  // namespace

// Number 801 becomes "801" and then 8, 128, 2049, which is 0x801. Short numbers are padded, so 5
// gives 0x005, and negative ones give 0x000.
std::uint16_t parse_page_number(std::int32_t number) {
  const auto digits = fmt::format("{:03}", std::clamp(number, 0, kHighestNumber));
  std::uint32_t code = 0;
  for (const char d : digits) code = code * 16 + static_cast<std::uint32_t>(d - '0');
  return code <= 0xFFFF ? static_cast<std::uint16_t>(code) : kFallbackCode;
}

// The mask drops a fourth digit: 0x2303 gives "303".
std::string page_code_digits(std::uint16_t code) { return fmt::format("{:03X}", code & 0xFFF); }

void apply_decoder_header(PageRecord& page, std::uint16_t code) {
  // Three spaces, "P", three digits and a space make exactly 8 bytes, which is why the copy stops
  // short of column 8.
  const auto text = fmt::format("   P{} ", page_code_digits(code));
  std::copy(text.begin(), text.end(), page.rows[kHeaderRow].begin());
}

bool patch_page_input_header(PageRecord& page, std::string_view digits) {
  auto& header = page.rows[kHeaderRow];
  for (std::size_t c = 0; c + 3 < header.size(); ++c) {
    if (header[c] != 'P') continue;
    // Underscores are accepted so that a half-typed field such as "P8__" is found again at the
    // next key press.
    if (!std::all_of(header.begin() + c + 1, header.begin() + c + 4, is_hex_or_blank)) continue;
    for (std::size_t i = 0; i < 3; ++i) {
      // Typing "8a" gives "P8A_"; digits after the third are ignored.
      const auto d = i < digits.size() ? static_cast<std::uint8_t>(digits[i]) : std::uint8_t{'_'};
      header[c + 1 + i] = std::isxdigit(d) ? static_cast<std::uint8_t>(std::toupper(d)) : std::uint8_t{'_'};
    }
    return true;
  }
  return false;
}

void patch_received_page_header(PageRecord& page, const PageRecord& received) {
  const auto& from = received.rows[kHeaderRow];
  std::copy(from.begin() + 8, from.end(), page.rows[kHeaderRow].begin() + 8);
}

std::vector<PageLink> page_number_links(const PageRecord& page, bool reveal) {
  const auto decoded = decode_page(page.rows, reveal);
  std::vector<PageLink> links;
  for (int y = 1; y < kFastextRow; ++y) {
    const auto& row = decoded[y];
    int c = 0;
    while (c + 2 < kColumns) {
      const int d1 = digit_value(row[c]), d2 = digit_value(row[c + 1]), d3 = digit_value(row[c + 2]);
      // Moves one cell on, since the number may start at the next.
      if (d1 < 0 || d2 < 0 || d3 < 0) {
        ++c;
        continue;
      }
      // A number at cell 5 gets x = 8, and one at cell 0 stays at 0 instead of going to -2.
      links.push_back({static_cast<std::uint16_t>(d1 * 256 + d2 * 16 + d3), c == 0 ? 0 : 2 * c - 2, y});
      // Matches do not overlap: "1234" gives page 123 only, and "801802" gives 801 and 802.
      c += 3;
    }
  }
  return links;
}

}  // namespace qartore::teletext
