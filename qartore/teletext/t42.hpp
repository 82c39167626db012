// T42 packet streams and raw page dumps.
//
// T42: 42-byte packets (a shorter tail is ignored). Two Hamming 8/4 address
// bytes give the magazine (0 meaning 8) and the packet number; packet 0 is a
// page header (Hamming-coded page units and tens, subcode and control bits,
// then 32 characters for header columns 8 to 39), packets 1 to 24 give rows 1
// to 24 of the open page of their magazine. Undecodable addresses, packets
// above 24, undecodable and time-filling headers (page FF) are skipped; a
// character byte of even parity becomes a space, the others lose their
// parity bit. A header closes the open page of its magazine, or every open
// page when it or the header before it sets the magazine-serial bit. Pages
// come out in the order their headers came.
//
// Raw pages: 960 bytes (rows 1 to 24) or 1000 bytes (rows 0 to 24), each byte
// with its top bit cleared; another length is refused.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "qartore/teletext/service.hpp"

namespace qartore::teletext {

inline constexpr std::size_t kPacketSize = 42;

// Hamming 8/4: a byte carrying four data bits. A single flipped bit is
// corrected; two make the byte undecodable.
std::optional<std::uint8_t> hamming84_decode(std::uint8_t byte);
std::uint8_t hamming84_encode(std::uint8_t nibble);

// Odd parity: the seven-bit value with the parity bit that makes it odd.
std::uint8_t with_odd_parity(std::uint8_t value);

// Fails with "input contains no teletext pages" when nothing decodes.
std::expected<TeletextService, ServiceError> parse_t42(std::span<const std::uint8_t> bytes);

// Fails with "raw page must be 960 or 1000 bytes, got {n}".
std::expected<TeletextService, ServiceError> parse_raw_page(std::span<const std::uint8_t> bytes);

}  // namespace qartore::teletext
