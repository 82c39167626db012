// The receiver of one teletext screen: the page it shows, the page it waits
// for, its hold and reveal toggles, and the remote control's keys. Following a
// link only starts a search; the page changes when the carousel sends it
// (the shell applies transmissions to the chip).
#pragma once

#include <cstdint>
#include <optional>

#include "qartore/teletext/broadcaster.hpp"
#include "qartore/teletext/service.hpp"

namespace qartore::teletext {

enum class RemoteKey : std::uint8_t {
  Red = 0,
  Green = 1,
  Yellow = 2,
  Cyan = 3,
  Hold = 4,
  Reveal = 5,
  FifthLink = 6,
  Index = 7,
};

// The seed of a chip's header-delay generator, mixed with its page code.
inline constexpr std::uint64_t kReceiverSeed = 0x9E3779B97F4A7C15ULL;

struct ReceiverChip {
  // What the rolling header shows while the chip searches; none when it
  // shows the chip's own page.
  std::optional<BroadcastTransmission> header;
  // Seconds of the last transmission seen.
  std::uint64_t header_time = 0;
  // A 64-bit xorshift (13, 7, 17) the shell advances for header delays.
  std::uint64_t rng = 0;
  // The page code waited for.
  std::optional<std::uint16_t> requested;
  // Seconds until the header may show the next page that passes.
  float header_timer = 0.0F;
  std::uint16_t page = 0;
  std::uint16_t subpage = 0;
  bool hold = false;
  bool reveal = false;

  // A chip showing `page`, its clock at `now_seconds`.
  static ReceiverChip showing(std::uint16_t page, std::uint64_t now_seconds);

  // Hold and reveal toggle (true); the other keys follow a fastext link of the
  // page shown (red 0 to cyan 3, fifth link 4, index 5).
  bool press_remote(const TeletextService& service, RemoteKey key);
  // Starts a search for link `index` (0 to 5; others take link 0) of the page
  // shown; false when the page is missing, has no links or that link is 0.
  bool follow_fasttext(const TeletextService& service, std::size_t index);

  friend bool operator==(const ReceiverChip&, const ReceiverChip&) = default;
};

// One step of the chip's xorshift.
std::uint64_t xorshift64(std::uint64_t state);

}  // namespace qartore::teletext
