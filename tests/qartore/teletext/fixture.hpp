// Teletext test pages (our own text and mosaics) and a small T42 encoder that
// turns records into packets the way a broadcast would carry them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/teletext/service.hpp"
#include "qartore/teletext/t42.hpp"

namespace teletext_test {

using qartore::teletext::PageRecord;
using qartore::teletext::PageRow;
using qartore::teletext::TeletextService;

// A row from text: bytes as they stand, padded with spaces to 40.
inline PageRow row_of(std::string_view text) {
  PageRow row;
  row.fill(' ');
  for (std::size_t i = 0; i < text.size() && i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(text[i]);
  return row;
}

// The row as text, control bytes shown as "{XX}".
inline std::string row_text(const PageRow& row) {
  std::string out;
  for (const auto b : row) {
    if (b < 0x20) {
      static constexpr char hex[] = "0123456789ABCDEF";
      out += '{';
      out += hex[b >> 4];
      out += hex[b & 15];
      out += '}';
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

// A small service: a header line and a comment before the first page, CR LF
// line ends, escapes, a row above 24, fastext links and unknown lines kept.
inline const std::string kFixtureTti =
    "DE,Qarto test service\r\n"
    "PN,10000\r\n"
    "SC,0000\r\n"
    "PS,8000\r\n"
    "OL,0,        \x1B" "EQARTO\x1B" "G _PN _DATE____  \x1B" "C_TIME___\r\n"
    "OL,1,\x1B" "A\x1B" "]\x1B" "G  SNAKE NEWS \x1B" "\\\r\n"
    "OL,3,\x1B" "Bgreen grass and \x1B" "Hflashing\x1B" "I steady\r\n"
    "OL,5,\x1B" "Rj5j5\x1B" "Z\x1B" "^zuz\x1B" "_\x1B" "Sp\r\n"
    "OL,7,See page 801 or 202\r\n"
    "OL,9,\x1B" "Xhidden\x1B" "F shown \x1B" "Vx\x1B" "Y\x1B" "L\r\n"
    "OL,26,extra row kept as it is\r\n"
    "FL,801,802,803,804,8FF,100\r\n"
    "PN,20001\r\n"
    "SC,0001\r\n"
    "OL,2,\x1B" "Mtall title\r\n"
    "OL,3,ignored under the lower halves\r\n"
    "PN,20002\r\n"
    "SC,0002\r\n"
    "OL,2,second subpage\r\n"
    "OL,2,second subpage, written again\r\n";

// Packets for the records in order: a header with the page's subcode, then
// rows 1 to 24 (blank rows left out). `serial` sets the magazine-serial bit.
inline void append_packet(std::vector<std::uint8_t>& out, std::uint8_t magazine, std::uint8_t number,
                          const std::vector<std::uint8_t>& body) {
  using qartore::teletext::hamming84_encode;
  out.push_back(hamming84_encode(static_cast<std::uint8_t>((magazine & 7) | ((number & 1) << 3))));
  out.push_back(hamming84_encode(static_cast<std::uint8_t>(number >> 1)));
  out.insert(out.end(), body.begin(), body.end());
}

inline std::vector<std::uint8_t> header_body(std::uint16_t code, std::uint16_t subcode, bool serial,
                                             const PageRow& header) {
  using qartore::teletext::hamming84_encode;
  using qartore::teletext::with_odd_parity;
  std::vector<std::uint8_t> body{
      hamming84_encode(code & 0xF),
      hamming84_encode((code >> 4) & 0xF),
      hamming84_encode(subcode & 0xF),
      hamming84_encode((subcode >> 4) & 0x7),
      hamming84_encode((subcode >> 8) & 0xF),
      hamming84_encode((subcode >> 12) & 0x3),
      hamming84_encode(0),
      hamming84_encode(serial ? 1 : 0),
  };
  for (std::size_t c = 8; c < header.size(); ++c) body.push_back(with_odd_parity(header[c]));
  return body;
}

inline std::vector<std::uint8_t> row_body(const PageRow& row) {
  std::vector<std::uint8_t> body;
  for (const auto b : row) body.push_back(qartore::teletext::with_odd_parity(b));
  return body;
}

inline std::vector<std::uint8_t> encode_t42(const TeletextService& service, bool serial = false) {
  std::vector<std::uint8_t> out;
  for (const auto& page : service.pages) {
    const auto code = page.code.value_or(0x100);
    const auto magazine = static_cast<std::uint8_t>((code >> 8) & 7);
    append_packet(out, magazine, 0, header_body(code, page.subcode.value_or(0), serial, page.rows[0]));
    for (std::uint8_t r = 1; r < 25; ++r) {
      if (page.rows[r] == row_of("")) continue;
      append_packet(out, magazine, r, row_body(page.rows[r]));
    }
  }
  return out;
}

}  // namespace teletext_test
