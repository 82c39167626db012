// The carousel: a broadcaster sends the pages of a service one after another
// in an endless cycle, and a tick turns elapsed time into the pages sent
// meanwhile. Each page is sent once per pass, in ascending page-code order;
// a page with w marker fields takes part in the first w passes, so pages with
// live fields come round more often. Subpages take turns every 20 seconds of
// broadcast time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "qartore/core/debug.hpp"
#include "qartore/teletext/manifest.hpp"
#include "qartore/teletext/options.hpp"
#include "qartore/teletext/service.hpp"

namespace qartore::teletext {

struct BroadcastTransmission {
  // The clock's seconds when the slot list was built.
  std::uint64_t header_time = 0;
  std::uint16_t page = 0;
  std::uint16_t subpage = 0;
  friend bool operator==(const BroadcastTransmission&, const BroadcastTransmission&) = default;
};

core::DebugRepr debug_repr(const BroadcastTransmission& t);

inline constexpr double kSubpageTurnSeconds = 20.0;
// A tick returns at most this many of the last transmissions it crossed.
inline constexpr std::size_t kMaxTickTransmissions = 65536;

struct Broadcaster {
  SecondsClock clock = [] { return std::uint64_t{0}; };
  // Broadcast seconds so far. Kept in 64 bits: in 32 bits a 60 fps tick
  // stops advancing it after a few days.
  double total = 0.0;

  // The carousel at broadcast time `total`; the clock is called once.
  static std::vector<BroadcastTransmission> slots(const SecondsClock& clock, double total, const TeletextService& service,
                                                  const TeletextManifest& manifest);

  // Advances `total` by max(dt, 0) and returns the slots crossed, in order.
  std::vector<BroadcastTransmission> tick(double dt, const TeletextService& service, const TeletextManifest& manifest);

  // Broadcast seconds from `total` until the first slot `wanted` is sent (a
  // tick that far returns it), looked for no further than `horizon`
  // seconds ahead; none when none is sent by then.
  std::optional<double> seconds_until(const std::function<bool(const BroadcastTransmission&)>& wanted, double horizon,
                                      const TeletextService& service, const TeletextManifest& manifest) const;

  // The slot being sent at `total`; (now, 0x100, 0) for a service without pages.
  BroadcastTransmission transmission(const TeletextService& service, const TeletextManifest& manifest) const;
};

}  // namespace qartore::teletext
