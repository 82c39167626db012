// The game's teletext: the engine's records bound to the game's constants
// (the built-in service "teletext/qarto.json", the "wideterm" hotspot font,
// the channel names QARTO, QART and QAR, a 2000 ms cycle, home and default
// page 100) and to the wall clock.
//
//   constants, options           what the game installs in its render resources
//   manifests and loading        the engine's reader and writer with the defaults
//   carousel and receiver        broadcasters on the wall clock, new chips
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "qartore/assets/store.hpp"
#include "qartore/json/error.hpp"
#include "qartore/teletext/broadcaster.hpp"
#include "qartore/teletext/manifest.hpp"
#include "qartore/teletext/options.hpp"
#include "qartore/teletext/receiver.hpp"

namespace qarto::teletext {

// One definition of each record: the game's names for the engine's.
using qartore::teletext::BroadcastTransmission;
using qartore::teletext::Broadcaster;
using qartore::teletext::LoadedService;
using qartore::teletext::ReceiverChip;
using qartore::teletext::RemoteKey;
using qartore::teletext::TeletextLoadError;
using qartore::teletext::TeletextManifest;
using qartore::teletext::TeletextOptions;

inline constexpr std::string_view kManifest = "teletext/qarto.json";
inline constexpr std::string_view kHotspotFont = "wideterm";
inline constexpr std::array<std::string_view, 3> kChannelNames{"QARTO", "QART", "QAR"};
inline constexpr std::uint64_t kBroadcastCycleMs = 2000;
inline constexpr std::uint16_t kHomePage = 100;
inline constexpr std::int32_t kDefaultPage = 100;

// Seconds since 1970-01-01 00:00:00 UTC by the system clock (0 before it);
// teletext shows them without a time zone.
std::uint64_t current_local_seconds();

// The options the game installs in its render resources and registers its
// teletext types with.
TeletextOptions game_options();

// A manifest from JSON text (only white space may follow it), missing fields
// taking 2000 ms and page 100. It is written by the engine's
// `write_manifest`, the one writer.
qartore::json::Result<TeletextManifest> parse_manifest(std::string_view text);
TeletextManifest manifest_for_source(std::string source);

// `load_service` with 2000 ms and page 100.
std::expected<LoadedService, TeletextLoadError> load_service(const qartore::assets::AssetStore& store,
                                                             std::string_view path);

// A chip showing `page`, its header time the clock's now.
ReceiverChip new_receiver_chip(std::uint16_t page);
// A broadcaster on the wall clock.
Broadcaster new_broadcaster();

}  // namespace qarto::teletext
