// A teletext service as the service files hold it: page records in file
// order, each a page of 25 rows of 40 seven-bit teletext bytes with its page
// code, subpage and fastext links. Several records with one page code are the
// subpages of that page.
//
// Records read from TTI text keep every source line (`PageRecord::lines`), so
// that writing an unchanged service gives the file back byte for byte; the
// readers and writers themselves live in tti.hpp and t42.hpp.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qartore/core/debug.hpp"

namespace qartore::teletext {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 40;
// Row 0 is the header, row 24 the fastext row.
inline constexpr int kHeaderRow = 0;
inline constexpr int kFastextRow = 24;

using PageRow = std::array<std::uint8_t, kColumns>;
using PageRows = std::array<PageRow, kRows>;
// Six page codes, 0 meaning no link: red, green, yellow, cyan, then the
// receiver's fifth-link and index keys.
using FastextLinks = std::array<std::uint16_t, 6>;

// Every row filled with spaces.
PageRows blank_rows();

// How a TTI line ended: "\n", "\r\n" or a lone "\r".
enum class LineEnd : std::uint8_t { Lf, CrLf, Cr };

// One line of a TTI file as it stood: its text without the line end, and the
// line end (a last line without one takes that of the line before it).
struct TtiLine {
  std::string text;
  LineEnd end = LineEnd::Lf;
  friend bool operator==(const TtiLine&, const TtiLine&) = default;
};

struct PageRecord {
  // The page number as hexadecimal digits: page 801 is 0x801.
  std::optional<std::uint16_t> code;
  std::optional<std::uint16_t> subpage;
  std::optional<std::uint16_t> subcode;
  PageRows rows = blank_rows();
  std::optional<FastextLinks> links;
  // The TTI lines this record was read from, in order (empty for records from
  // other sources); the writer keeps each one whose value still holds.
  std::vector<TtiLine> lines;

  friend bool operator==(const PageRecord&, const PageRecord&) = default;
};

struct TeletextService {
  std::vector<PageRecord> pages;
  // TTI lines before the first page (service description and the like).
  std::vector<TtiLine> preamble;
  // Whether the last TTI line ended with a line break.
  bool final_line_break = true;

  friend bool operator==(const TeletextService&, const TeletextService&) = default;
};

// The distinct page codes of the service, ascending; records without a code
// are left out.
std::vector<std::uint16_t> page_codes(const TeletextService& service);
// The record with this code and subpage (a record without a subpage counts as
// subpage 0), or null.
const PageRecord* find_page(const TeletextService& service, std::uint16_t code, std::uint16_t subpage);
// That record, else the first record with the code in file order, or null.
const PageRecord* find_page_or_first(const TeletextService& service, std::uint16_t code, std::uint16_t subpage);
// Whether some record has this page code.
bool has_page(const TeletextService& service, std::uint16_t code);

// The reader's error: the message shown to the user unchanged.
struct ServiceError {
  std::string text;
  std::string message() const { return text; }
  friend bool operator==(const ServiceError&, const ServiceError&) = default;
};

core::DebugRepr debug_repr(const ServiceError& error);

}  // namespace qartore::teletext
