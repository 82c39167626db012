// TTI, the line-based teletext page format: "PN,mppss" opens a page record,
// "SC,xxxx" sets its subcode, "OL,row,data" fills a row (ESC c stands for the
// byte (c & 0x7F) ^ 0x40, every other byte loses its top bit), "FL,a,b,c,d,e,f"
// sets the fastext links. Other lines stay with their record untouched.
//
// Errors, each behind "invalid TTI: ":
//   bad PN page number: {value}      OL without row/data: {line}
//   bad OL row: {row}
// and, without the prefix, "input contains no teletext pages".
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "qartore/teletext/service.hpp"

namespace qartore::teletext {

std::expected<TeletextService, ServiceError> parse_tti(std::string_view text);

// The service as TTI text. A line read from a file is written as it stood
// while what it says still holds; a changed or new value gets a fresh line
// ("PN,80001", "SC,0001", "OL,3,..." with control bytes escaped and trailing
// spaces left out, "FL,801,802,803,804,8FF,100"). An unchanged service gives
// the file it was read from back byte for byte.
std::string write_tti(const TeletextService& service);

// The lines of one record, without line ends (the editor's TTI view).
std::vector<std::string> tti_lines(const PageRecord& page);

}  // namespace qartore::teletext
