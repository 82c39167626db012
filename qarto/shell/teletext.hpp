// The television set behind the shell's teletext pages. A `teletext.viewer`
// node only draws what its attributes say; `TeletextSessions` keeps one
// receiver per viewer of the top page, lets each service's carousel
// broadcast in time, emulates the receiver that waits for a requested page
// while the header counts through the pages on air, and turns the player's
// keys (page digits, coloured keys, hold, reveal, back) into receiver
// actions. The advance syncs it every frame; the input routing offers it
// keys before the menus see them.
//
//   TeletextSession    the receiver chip plus the digits being typed
//   TeletextSessions   sessions per viewer, broadcasters per service
//   viewer_source      the service a viewer shows
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "qarto/shell/context.hpp"
#include "qarto/shell/input.hpp"
#include "qarto/teletext/teletext.hpp"
#include "qartore/teletext/manifest.hpp"
#include "qartore/assets/store.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/scene/graph.hpp"

namespace qarto::shell {

// One viewer's receiver. The chip's `requested` is the page waited for,
// its `header_time` the time of the latest transmission taken in.
struct TeletextSession {
  teletext::ReceiverChip chip;
  // The page digits typed so far: 0 to 2 between frames.
  std::string page_input;

  // Makes `code` the page waited for: typed digits and the header cleared,
  // the header free to show the next page that passes.
  void request(std::uint16_t code);
  // Stops waiting; the header shows the displayed page again.
  void cancel_request();

  friend bool operator==(const TeletextSession&, const TeletextSession&) = default;
};

// What the viewers show by themselves after the last sync, while no input
// comes.
struct TeletextOutlook {
  // A viewer's header runs through the pages on air while it searches.
  bool moving = false;
  // Broadcast seconds from the last sync until a viewer's attributes are
  // first seen to change (the header's clock, a carousel's next subpage);
  // none when nothing changes (a held set, no viewers).
  std::optional<double> next_change;
  // A page shown has flashing text, which turns at each half second of the
  // frames' time.
  bool flashing = false;
  // The viewers whose every change this foresees, flashing included: their
  // pictures need no looking ahead.
  std::vector<qartore::core::NodeId> foreseen;
  friend bool operator==(const TeletextOutlook&, const TeletextOutlook&) = default;
};

struct TeletextSessions {
  std::unordered_map<qartore::core::NodeId, TeletextSession> sessions;
  // Per manifest path; created on first use and kept, so a service keeps
  // its carousel position while its pages are off screen.
  std::unordered_map<std::string, teletext::Broadcaster> broadcasters;
  // The viewers the last sync served, with their service's path and what it loaded.
  struct Served {
    qartore::core::NodeId viewer;
    std::string path;
    std::shared_ptr<const qartore::teletext::LoadedService> service;
  };
  std::vector<Served> served;
  // The teletext clock of headers, new sessions and new broadcasters.
  qartore::teletext::SecondsClock clock = teletext::current_local_seconds;
  // The wall clock `clock` counts the seconds of, read to know when its
  // next second begins.
  std::function<std::chrono::system_clock::time_point()> wall = [] { return std::chrono::system_clock::now(); };

  // The viewer's session, created showing the viewer's "teletext.page" (100
  // when the node is missing or the value is not an int).
  TeletextSession& session_for(const qartore::scene::Scene& scene, qartore::core::NodeId viewer);

  // Serves `viewers` for a frame of `dt` seconds: sessions of other viewers
  // are dropped, each service's carousel ticks once, each session takes in
  // the transmissions and its viewer's attributes are written. True when a
  // displayed page or subpage changed (its viewer's templates were then
  // rebuilt).
  bool sync(qartore::scene::Scene& scene, const ShellContext& context, std::vector<qartore::core::NodeId> viewers,
            float dt);

  // After `sync`: what the viewers it served do until input comes.
  TeletextOutlook outlook() const;

  // Page digits and remote letters (Text), Backspace and Back; true when
  // consumed. A viewer whose service does not load takes nothing.
  bool handle_input(const qartore::scene::Scene& scene, const ShellContext& context, qartore::core::NodeId viewer,
                    const ShellInput& input);

  // Makes the page the viewer's request, creating its session when needed.
  void request_page(const qartore::scene::Scene& scene, qartore::core::NodeId viewer, std::uint16_t code);

  // The page the viewer shows; none when it has no session.
  std::optional<std::uint16_t> displayed_page(qartore::core::NodeId viewer) const;

  // Requests the service's home page on a viewer that shows another page;
  // true when it did. No session, a service that does not load or a viewer
  // already home: false.
  bool return_home(const qartore::scene::Scene& scene, const qartore::assets::AssetStore& assets,
                   qartore::core::NodeId viewer);
};

// The viewer's "teletext.page" (the page's decimal digits); 100 when the
// node is missing or the value is not an int.
std::int32_t viewer_page_number(const qartore::scene::Scene& scene, qartore::core::NodeId viewer);

// The viewer's "teletext.source" (default "teletext/qarto.json"; "" for a
// missing node) when it is a valid asset path.
std::optional<std::string> viewer_source(const qartore::scene::Scene& scene, qartore::core::NodeId viewer);

}  // namespace qarto::shell
