/*
 * Reads teletext packets and raw dumps into page records, with the Hamming and parity coding they
 * need. The packet reader goes through the stream once: a header appends a record and makes it the
 * open page of its magazine, and row packets fill that record until a header closes it. Packet
 * order therefore decides which page a row belongs to, and a row with no open page is dropped.
 */
#include "qartore/teletext/t42.hpp"

#include <fmt/format.h>

#include <bit>

namespace qartore::teletext {

namespace {

constexpr std::size_t kHeaderColumns = 32;
constexpr std::uint8_t kTimeFillingUnits = 15;
// Control bit C11 (magazine serial), bit 0 of the last control nibble.
constexpr std::uint8_t kMagazineSerialBit = 0x01;

// Maps each byte to its nibble, or -1. The sixteen code words differ from one another in at least
// four bits, so the eight one-bit neighbours of each never collide; that fills 144 entries and
// leaves 112 undecodable.
struct HammingTable {
  std::array<std::int8_t, 256> value{};
  HammingTable() {
    value.fill(-1);
    for (std::uint8_t d = 0; d < 16; ++d) {
      const auto code = hamming84_encode(d);
      value[code] = static_cast<std::int8_t>(d);
      for (int bit = 0; bit < 8; ++bit) value[static_cast<std::uint8_t>(code ^ (1U << bit))] = static_cast<std::int8_t>(d);
    }
  }
};

std::uint8_t character(std::uint8_t byte) {
  if (std::popcount(byte) % 2 == 0) return ' ';
  return byte & 0x7F;
}

}  // namespace

std::uint8_t hamming84_encode(std::uint8_t nibble) {
  const unsigned d1 = nibble & 1U, d2 = (nibble >> 1) & 1U, d3 = (nibble >> 2) & 1U, d4 = (nibble >> 3) & 1U;
  const unsigned p1 = 1U ^ d1 ^ d3 ^ d4;
  const unsigned p2 = 1U ^ d1 ^ d2 ^ d4;
  const unsigned p3 = 1U ^ d1 ^ d2 ^ d3;
  // The last bit makes the whole byte odd, which tells a double error from a single one. Nibble 0
  // encodes to 0x15.
  const unsigned p4 = 1U ^ p1 ^ d1 ^ p2 ^ d2 ^ p3 ^ d3 ^ d4;
  return static_cast<std::uint8_t>(p1 | d1 << 1 | p2 << 2 | d2 << 3 | p3 << 4 | d3 << 5 | p4 << 6 | d4 << 7);
}

std::optional<std::uint8_t> hamming84_decode(std::uint8_t byte) {
  static const HammingTable table;
  const auto v = table.value[byte];
  if (v < 0) return std::nullopt;
  return static_cast<std::uint8_t>(v);
}

std::uint8_t with_odd_parity(std::uint8_t value) {
  value &= 0x7F;
  return std::popcount(value) % 2 == 0 ? static_cast<std::uint8_t>(value | 0x80) : value;
}

std::expected<TeletextService, ServiceError> parse_t42(std::span<const std::uint8_t> bytes) {
  TeletextService service;
  // Per magazine (index 0 to 7 for magazines 8, 1 to 7), the index of its
  // open page in the service.
  std::array<std::optional<std::size_t>, 8> open{};
  bool serial_before = false;
  for (std::size_t at = 0; at + kPacketSize <= bytes.size(); at += kPacketSize) {
    const auto packet = bytes.subspan(at, kPacketSize);
    const auto a0 = hamming84_decode(packet[0]);
    const auto a1 = hamming84_decode(packet[1]);
    if (!a0 || !a1) continue;
    const std::uint8_t magazine = *a0 & 0x07;
    // The packet number's lowest bit is the top bit of the first nibble: nibbles 9 and 2 mean
    // magazine 1, packet 5.
    const std::uint8_t number = static_cast<std::uint8_t>((*a0 >> 3) | (*a1 << 1));
    if (number > 24) continue;

    if (number == 0) {
      std::array<std::uint8_t, 8> nibbles{};
      bool decoded = true;
      for (std::size_t i = 0; i < nibbles.size(); ++i) {
        const auto n = hamming84_decode(packet[2 + i]);
        if (!n) {
          decoded = false;
          break;
        }
        nibbles[i] = *n;
      }
      if (!decoded) continue;
      const std::uint8_t units = nibbles[0], tens = nibbles[1];
      // This comes before any page is closed, so a time-filling header leaves the open pages
      // receiving rows.
      if (units == kTimeFillingUnits && tens == kTimeFillingUnits) continue;
      const bool serial = (nibbles[7] & kMagazineSerialBit) != 0;
      if (serial || serial_before) {
        open.fill(std::nullopt);
      } else {
        open[magazine].reset();
      }
      serial_before = serial;

      // The masks keep out control bits that share these nibbles. Nibbles 1, 2, 3, 0 give 0x0321,
      // and the largest subcode is 0x3F7F.
      const std::uint16_t subcode = static_cast<std::uint16_t>(nibbles[2] | (nibbles[3] & 0x7) << 4 | nibbles[4] << 8 |
                                                               (nibbles[5] & 0x3) << 12);
      PageRecord page;
      const std::uint16_t mag = magazine == 0 ? 8 : magazine;
      // Digits stay hexadecimal: magazine 0 with tens 0 and units 1 gives 0x801.
      page.code = static_cast<std::uint16_t>(mag * 0x100 + tens * 0x10 + units);
      page.subpage = subcode;
      page.subcode = subcode;
      for (std::size_t c = 0; c < kHeaderColumns; ++c) page.rows[kHeaderRow][8 + c] = character(packet[10 + c]);
      // An index is kept rather than a pointer, because push_back may move the records. It must be
      // taken before the push to name the new one.
      open[magazine] = service.pages.size();
      service.pages.push_back(std::move(page));
      continue;
    }

    if (!open[magazine]) continue;
    auto& row = service.pages[*open[magazine]].rows[number];
    for (std::size_t c = 0; c < row.size(); ++c) row[c] = character(packet[2 + c]);
  }
  if (service.pages.empty()) return std::unexpected(ServiceError{"input contains no teletext pages"});
  return service;
}

std::expected<TeletextService, ServiceError> parse_raw_page(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kBody = (kRows - 1) * kColumns, kWhole = kRows * kColumns;
  if (bytes.size() != kBody && bytes.size() != kWhole) {
    return std::unexpected(ServiceError{fmt::format("raw page must be 960 or 1000 bytes, got {}", bytes.size())});
  }
  PageRecord page;
  // Without a header in the dump, row 0 keeps the spaces a new record starts with. The record gets
  // no page code either way, so lookups by code do not find it.
  const int first_row = bytes.size() == kWhole ? 0 : 1;
  std::size_t at = 0;
  for (int r = first_row; r < kRows; ++r) {
    for (auto& b : page.rows[r]) b = bytes[at++] & 0x7F;
  }
  TeletextService service;
  service.pages.push_back(std::move(page));
  return service;
}

}  // namespace qartore::teletext
