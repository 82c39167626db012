// Page numbers and the header row. Page codes hold the page number as
// hexadecimal digits (page 801 is 0x801); attributes and manifests use the
// decimal number. Header columns 0 to 7 belong to the receiver (the wanted
// page, or the digits being typed); columns 8 to 39 come with the page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/teletext/service.hpp"

namespace qartore::teletext {

// 800 -> 0x800: the decimal number, clamped to 0 to 2303, read as hexadecimal
// digits.
std::uint16_t parse_page_number(std::int32_t number);

// Exactly three upper-case hexadecimal digits: the code's last three, so
// that no header field ever grows past its columns.
std::string page_code_digits(std::uint16_t code);

// Header columns 0 to 7: three spaces, "P", the code's three digits, a space.
void apply_decoder_header(PageRecord& page, std::uint16_t code);

// Writes the typed digits into the first "P" field of the header (a "P" and
// three hexadecimal digits or underscores, in columns 0 to 39): each digit
// upper-cased, anything else and missing digits as "_". False, and nothing
// changed, when the header has no such field.
bool patch_page_input_header(PageRecord& page, std::string_view digits);

// Header columns 8 to 39 become those of the received page.
void patch_received_page_header(PageRecord& page, const PageRecord& received);

struct PageLink {
  std::uint16_t code = 0;
  // The buffer column one teletext cell before the digits (two columns per
  // cell), and the row.
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const PageLink&, const PageLink&) = default;
};

// Three-digit numbers in rows 1 to 23, read as page codes (8, 0, 1 -> 0x801),
// left to right; digits of a lower double-height half do not count.
std::vector<PageLink> page_number_links(const PageRecord& page, bool reveal);

}  // namespace qartore::teletext
