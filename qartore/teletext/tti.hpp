// TTI, the line-based teletext page format: "PN,mppss" opens a page record,
// "SC,xxxx" sets its subcode, "OL,row,data" fills a row, "FL,a,b,c,d,e,f"
// sets the fastext links; blanks may stand around the numbers. Other lines
// stay with their record untouched. Lines end in "\n", "\r\n" or "\r".
//
// Row data: ESC c stands for the byte (c & 0x7F) ^ 0x40, every other byte
// loses its top bit. That is all of it for a file that is not UTF-8 (the
// format's 8-bit form, control codes with the top bit set); in a UTF-8 file a
// character of several bytes fills one cell, with the English set's code for
// it ("£" is 0x23) or else a space.
//
// Errors, each behind "invalid TTI: ":
//   bad PN page number: {value}      OL without row/data: {line}
//   bad OL row: {row}
// and, without the prefix, "input contains no teletext pages". The writer
// refuses, behind "cannot write TTI: ", what the format cannot say.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/teletext/service.hpp"

namespace qartore::teletext {

std::expected<TeletextService, ServiceError> parse_tti(std::string_view text);

// The service as TTI text, which reads back to the same page numbers,
// subcodes, rows and links. A line read from a file is written as it stood
// while what it says still holds; a changed or new value gets a fresh line
// ("PN,80001", "SC,0001", "OL,3,..." in ASCII with control bytes escaped and
// trailing spaces left out, "FL,801,802,803,804,8FF,100"). An unchanged
// service gives the file it was read from back byte for byte. Refused: a
// record without a page number, a page number above FFF, a row byte above
// 0x7F.
std::expected<std::string, ServiceError> write_tti(const TeletextService& service);

// The lines of one record, without line ends (the editor's TTI view).
std::vector<std::string> tti_lines(const PageRecord& page);

}  // namespace qartore::teletext
