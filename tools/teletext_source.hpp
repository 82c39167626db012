// The built-in teletext service's sources: one text file per page number
// under art/teletext, read into page records that the engine's TTI writer
// turns into "teletext/qarto.tti".
//
// A source file:
//
//   # a comment
//   page 200                      the page number (required, first)
//   fastext 201:STEER 202:FOOD 203:LIVES 204:MORE index 100
//                                 row 24 as four coloured boxes and the links
//                                 (red, green, yellow, cyan; "index" the sixth)
//   subpage                       starts the next subpage (the first is implied)
//   02 {double}{yellow}HOW TO PLAY
//                                 row 2: text with codes by name in braces
//   picture 5 3 {mosaic green}    a mosaic picture from row 5, its codes from
//   ..XXXX..                      column 3, then two pixels across and three
//   XX....XX                      down per cell ("X" or "#" lit, "." or " "
//   ..XXXX..                      dark), to the line "end"
//   end
//
// Codes by name: the colours black, red, green, yellow, blue, magenta, cyan
// and white (alpha), "mosaic " and a colour, flash, steady, double, normal,
// conceal, contiguous, separated, "black background", "new background",
// hold and release. Each takes one cell. Row text is plain ASCII; the bytes
// the English set shows as other characters ("#", "[", "\", "]", "^", "`",
// "|", "~") are refused, and a row longer than 40 cells is an error. Every
// page gets the game's standard header in row 0; a page with several
// subpages numbers them from 1.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/teletext/service.hpp"

namespace teletext_build {

// The records of one source, its subpages in order; errors name the line.
std::expected<std::vector<qartore::teletext::PageRecord>, std::string> read_page_source(std::string_view text);

// Every "*.txt" under the folder, pages in ascending number; errors name the file.
std::expected<qartore::teletext::TeletextService, std::string> build_service(const std::filesystem::path& folder);

}  // namespace teletext_build
