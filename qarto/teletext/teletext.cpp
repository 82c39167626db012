/*
 * Supplies the game's cycle length, home page and clock to the engine's teletext calls, so that
 * callers need not repeat them. Loading and parsing only forward their arguments, while options
 * and broadcasters receive the clock as a function to call.
 */
#include "qarto/teletext/teletext.hpp"

#include "qarto/core/time.hpp"

namespace qarto::teletext {

std::uint64_t current_local_seconds() { return core::unix_seconds(); }

TeletextOptions game_options() {
  TeletextOptions options;
  options.manifest = std::string(kManifest);
  options.hotspot_font = std::string(kHotspotFont);
  options.channel_names.assign(kChannelNames.begin(), kChannelNames.end());
  // The function itself is stored, not a reading, so whoever calls it later gets the time at that
  // moment.
  options.clock = current_local_seconds;
  options.broadcast_cycle_ms = kBroadcastCycleMs;
  options.home_page = kHomePage;
  options.default_page = kDefaultPage;
  return options;
}

qartore::json::Result<TeletextManifest> parse_manifest(std::string_view text) {
  return qartore::teletext::parse_manifest(text, kBroadcastCycleMs, kHomePage);
}

TeletextManifest manifest_for_source(std::string source) {
  return TeletextManifest::for_source(std::move(source), kBroadcastCycleMs, kHomePage);
}

std::expected<LoadedService, TeletextLoadError> load_service(const qartore::assets::AssetStore& store,
                                                             std::string_view path) {
  return qartore::teletext::load_service(store, path, kBroadcastCycleMs, kHomePage);
}

// Unlike a broadcaster, the chip is given a single reading of the clock, taken here.
ReceiverChip new_receiver_chip(std::uint16_t page) { return ReceiverChip::showing(page, current_local_seconds()); }

Broadcaster new_broadcaster() { return Broadcaster{current_local_seconds}; }

}  // namespace qarto::teletext
