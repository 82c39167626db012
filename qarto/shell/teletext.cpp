#include "qarto/shell/teletext.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>

#include "qarto/shell/director.hpp"
#include "qarto/shell/nodes.hpp"
#include "qartore/assets/path.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/teletext/decode.hpp"
#include "qartore/teletext/page_numbers.hpp"
#include "qartore/teletext/viewer/ids.hpp"
#include "qartore/teletext/viewer/service_cache.hpp"

namespace qarto::shell {

using qartore::attributes::AttributeValue;
using qartore::core::NodeId;
using qartore::scene::Scene;
using qartore::teletext::Broadcaster;
using qartore::teletext::BroadcastTransmission;
using qartore::teletext::LoadedService;
using qartore::teletext::RemoteKey;
namespace viewer_ids = qartore::teletext::viewer;

namespace {

// The shell's defaults for manifests that leave them out.
constexpr std::uint64_t default_cycle_ms = 2000;
constexpr std::uint16_t default_home_page = 100;

// The viewer's service, read through the per-thread cache of loaded services
// (which reads again whenever the asset store changes); none when the viewer
// names no valid source or the service does not load.
std::shared_ptr<const LoadedService> load_viewer_service(const Scene& scene, const qartore::assets::AssetStore& assets,
                                                         NodeId viewer, std::string* path_out = nullptr) {
  const auto path = viewer_source(scene, viewer);
  if (!path) return nullptr;
  auto loaded = qartore::teletext::viewer::cached_service(assets, *path, default_cycle_ms, default_home_page);
  if (!loaded) return nullptr;
  if (path_out != nullptr) *path_out = *path;
  return std::move(*loaded);
}

// The code's three digits read as a decimal number, as the viewer's
// "teletext.page" holds it; 100 for a code with a hexadecimal letter.
std::int32_t decimal_page_attribute(std::uint16_t code) {
  const std::string digits = qartore::teletext::page_code_digits(code);
  std::int32_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  return error == std::errc{} && end == digits.data() + digits.size() ? number : 100;
}

std::optional<RemoteKey> remote_key_for(char letter) {
  switch (letter) {
    case 'r': return RemoteKey::Red;
    case 'g': return RemoteKey::Green;
    case 'y': return RemoteKey::Yellow;
    case 'b': return RemoteKey::Cyan;
    case 'h': return RemoteKey::Hold;
    case 'v': return RemoteKey::Reveal;
    case 'e': return RemoteKey::FifthLink;
    case 'i': return RemoteKey::Index;
    default: return std::nullopt;
  }
}

// How far a page's next subpage is looked for when nothing else is due:
// two turns of the carousel.
constexpr double subpage_look_ahead = 2.0 * qartore::teletext::kSubpageTurnSeconds;

// Whether the page the chip shows has flashing text that can be seen (a
// flashing space shows the same either way).
bool shows_flashing_text(const qartore::teletext::TeletextService& service, const teletext::ReceiverChip& chip) {
  const auto* record = qartore::teletext::find_page_or_first(service, chip.page, chip.subpage);
  if (record == nullptr) return false;
  for (const auto& row : qartore::teletext::decode_page(record->rows, chip.reveal)) {
    for (const auto& cell : row) {
      if (cell.flash && (cell.mosaic ? cell.sextants != 0 : cell.character != U' ')) return true;
    }
  }
  return false;
}

std::uint16_t hex_digit_value(char digit) { return static_cast<std::uint16_t>(digit - '0'); }

// What the header shows this frame: a transmission's time, page and subpage.
struct Shown {
  std::uint64_t time = 0;
  std::uint16_t page = 0;
  std::uint16_t subpage = 0;
};

Shown shown_from(const BroadcastTransmission& t) { return {t.header_time, t.page, t.subpage}; }

// One frame of the receiver: the transmissions taken in, in order. The
// header shows what passes while a search is on; the page changes when the
// requested one arrives.
std::optional<Shown> receive(TeletextSession& session, const std::vector<BroadcastTransmission>& transmissions) {
  auto& chip = session.chip;
  const bool waiting = chip.requested.has_value();
  std::optional<Shown> shown;
  for (const BroadcastTransmission& t : transmissions) {
    if (chip.hold) {
      // A held set freezes: it shows the header it had while searching.
      if (!waiting) shown.reset();
      else shown = shown_from(chip.header.value_or(t));
      continue;
    }
    chip.header_time = t.header_time;
    if (waiting && t.page == *chip.requested) {
      chip.page = t.page;
      chip.subpage = t.subpage;
      chip.requested.reset();
      chip.header.reset();
      shown.reset();
      break;
    }
    if (waiting && chip.header_timer <= 0.0f) {
      chip.header = t;
      chip.rng = qartore::teletext::xorshift64(chip.rng);
      // A random 0.1 to 0.75 s before the header moves on.
      chip.header_timer = static_cast<float>(chip.rng >> 40) / 16777215.0f * 0.65f + 0.1f;
      shown = shown_from(t);
    } else if (waiting) {
      shown = shown_from(chip.header.value_or(t));
    } else {
      if (t.page == chip.page) chip.subpage = t.subpage;
      shown.reset();
    }
  }
  return shown;
}

// The header's page field: the typed digits padded with "_", else the page
// searched for, else nothing.
std::string page_input_text(const TeletextSession& session) {
  if (!session.page_input.empty()) {
    std::string text = session.page_input;
    while (text.size() < 3) text += '_';
    return text;
  }
  if (session.chip.requested) return qartore::teletext::page_code_digits(*session.chip.requested);
  return "";
}

void write_viewer(Scene& scene, NodeId viewer, const TeletextSession& session, const std::optional<Shown>& shown) {
  if (scene.node(viewer) == nullptr) return;
  const auto& chip = session.chip;
  set_node_attr(scene, viewer, viewer_ids::attr_teletext_page(), AttributeValue(decimal_page_attribute(chip.page)));
  set_node_attr(scene, viewer, viewer_ids::attr_teletext_subpage(), AttributeValue(std::int32_t{chip.subpage}));
  set_node_attr(scene, viewer, viewer_ids::attr_teletext_received_page(),
                AttributeValue(shown ? std::int32_t{shown->page} : std::int32_t{-1}));
  set_node_attr(scene, viewer, viewer_ids::attr_teletext_received_subpage(),
                AttributeValue(shown ? std::int32_t{shown->subpage} : std::int32_t{0}));
  set_node_attr(scene, viewer, viewer_ids::attr_teletext_header_time(),
                AttributeValue::string(std::to_string(shown ? shown->time : chip.header_time)));
  set_node_attr(scene, viewer, viewer_ids::attr_teletext_page_input(), AttributeValue::string(page_input_text(session)));
  set_node_attr(scene, viewer, viewer_ids::attr_teletext_reveal(), AttributeValue(chip.reveal));
}

}  // namespace

void TeletextSession::request(std::uint16_t code) {
  page_input.clear();
  chip.requested = code;
  chip.header.reset();
  chip.header_timer = 0.0f;
}

void TeletextSession::cancel_request() {
  chip.requested.reset();
  chip.header.reset();
}

TeletextSession& TeletextSessions::session_for(const Scene& scene, NodeId viewer) {
  auto found = sessions.find(viewer);
  if (found != sessions.end()) return found->second;
  const std::uint16_t page = qartore::teletext::parse_page_number(viewer_page_number(scene, viewer));
  return sessions.emplace(viewer, TeletextSession{teletext::ReceiverChip::showing(page, clock()), {}}).first->second;
}

bool TeletextSessions::sync(Scene& scene, const ShellContext& context, std::vector<NodeId> viewers, float dt) {
  std::erase_if(sessions, [&](const auto& entry) { return std::ranges::find(viewers, entry.first) == viewers.end(); });
  // Every viewer of a service sees the same transmissions: one tick per service.
  std::map<std::string, std::vector<BroadcastTransmission>> sent;
  bool changed = false;
  served.clear();
  for (const NodeId viewer : viewers) {
    std::string path;
    const auto loaded = load_viewer_service(scene, context.assets, viewer, &path);
    if (!loaded) continue;
    served.push_back({viewer, path, loaded});
    auto transmissions = sent.find(path);
    if (transmissions == sent.end()) {
      auto broadcaster = broadcasters.try_emplace(path, teletext::Broadcaster{clock}).first;
      transmissions = sent.emplace(path, broadcaster->second.tick(dt, loaded->service, loaded->manifest)).first;
    }
    TeletextSession& session = session_for(scene, viewer);
    session.chip.header_timer = std::max(session.chip.header_timer - std::max(dt, 0.0f), 0.0f);
    const std::uint16_t old_page = session.chip.page;
    const std::uint16_t old_subpage = session.chip.subpage;
    const auto shown = receive(session, transmissions->second);
    write_viewer(scene, viewer, session, shown);
    if (session.chip.page != old_page || session.chip.subpage != old_subpage) {
      // The viewer brings the new page's widgets and links (a carousel's
      // subpages print different page numbers); a template that fails
      // leaves the page without them, as it would have been drawn anyway.
      (void)qartore::scene::sync_composites(scene, context.registry);
      changed = true;
    }
  }
  return changed;
}

TeletextOutlook TeletextSessions::outlook() const {
  TeletextOutlook outlook;
  for (const Served& viewer : served) {
    const auto session = sessions.find(viewer.viewer);
    const auto broadcaster = broadcasters.find(viewer.path);
    if (session == sessions.end() || broadcaster == broadcasters.end()) continue;
    const auto& chip = session->second.chip;
    // A held set takes nothing in: what it shows stands.
    if (chip.hold) continue;
    if (chip.requested) {
      outlook = TeletextOutlook{};
      outlook.moving = true;
      return outlook;
    }
    const auto& service = viewer.service->service;
    const auto& manifest = viewer.service->manifest;
    const Broadcaster& broadcaster_now = broadcaster->second;
    // The header shows the clock's time at the first slot taken in after
    // the clock's next second begins.
    const auto into_second = wall().time_since_epoch() % std::chrono::seconds(1);
    const double to_second = std::chrono::duration<double>(std::chrono::seconds(1) - into_second).count();
    Broadcaster at_second = broadcaster_now;
    at_second.total += to_second;
    const double cycle = static_cast<double>(std::max<std::uint64_t>(manifest.broadcast_cycle_ms, 1)) / 1000.0;
    const auto any_slot = [](const BroadcastTransmission&) { return true; };
    std::optional<double> next;
    if (const auto slot = at_second.seconds_until(any_slot, cycle, service, manifest)) next = to_second + *slot;
    // The page's next subpage, when one comes before that.
    const auto another_subpage = [&](const BroadcastTransmission& t) {
      return t.page == chip.page && t.subpage != chip.subpage;
    };
    if (const auto turn = broadcaster_now.seconds_until(another_subpage, next.value_or(subpage_look_ahead), service,
                                                        manifest)) {
      next = std::min(next.value_or(*turn), *turn);
    }
    outlook.foreseen.push_back(viewer.viewer);
    outlook.flashing = outlook.flashing || shows_flashing_text(service, chip);
    if (!next) continue;
    outlook.next_change = std::min(outlook.next_change.value_or(*next), *next);
  }
  return outlook;
}

bool TeletextSessions::handle_input(const Scene& scene, const ShellContext& context, NodeId viewer,
                                    const ShellInput& input) {
  const auto loaded = load_viewer_service(scene, context.assets, viewer);
  if (!loaded) return false;
  TeletextSession& session = session_for(scene, viewer);
  if (const auto* typed = std::get_if<shell_input::Text>(&input)) {
    for (const char c : typed->text) {
      if (c >= '0' && c <= '9') {
        if (session.page_input.empty() && session.chip.requested) session.cancel_request();
        if (session.page_input.size() >= 3) session.page_input.clear();
        session.page_input += c;
        if (session.page_input.size() == 3) {
          const std::string& d = session.page_input;
          session.request(static_cast<std::uint16_t>(hex_digit_value(d[0]) << 8 | hex_digit_value(d[1]) << 4 |
                                                     hex_digit_value(d[2])));
        }
      } else if (const auto key = remote_key_for(static_cast<char>(std::tolower(static_cast<unsigned char>(c))))) {
        session.page_input.clear();
        (void)session.chip.press_remote(loaded->service, *key);
      }
    }
    return true;
  }
  if (std::holds_alternative<shell_input::Backspace>(input)) {
    if (!session.page_input.empty()) {
      session.page_input.pop_back();
      return true;
    }
    if (!session.chip.requested) return false;
    session.cancel_request();
    return true;
  }
  if (std::holds_alternative<shell_input::Back>(input)) {
    if (!session.chip.requested) return return_home(scene, context.assets, viewer);
    session.cancel_request();
    session.page_input.clear();
    return true;
  }
  return false;
}

void TeletextSessions::request_page(const Scene& scene, NodeId viewer, std::uint16_t code) {
  session_for(scene, viewer).request(code);
}

std::optional<std::uint16_t> TeletextSessions::displayed_page(NodeId viewer) const {
  const auto found = sessions.find(viewer);
  if (found == sessions.end()) return std::nullopt;
  return found->second.chip.page;
}

bool TeletextSessions::return_home(const Scene& scene, const qartore::assets::AssetStore& assets, NodeId viewer) {
  const auto loaded = load_viewer_service(scene, assets, viewer);
  if (!loaded) return false;
  const std::uint16_t home = qartore::teletext::parse_page_number(loaded->manifest.home_page);
  const auto found = sessions.find(viewer);
  if (found == sessions.end() || found->second.chip.page == home) return false;
  found->second.request(home);
  return true;
}

std::int32_t viewer_page_number(const Scene& scene, NodeId viewer) {
  const auto* node = scene.node(viewer);
  const AttributeValue* value = node == nullptr ? nullptr : node->stored_attribute(viewer_ids::attr_teletext_page());
  const std::int32_t* number = value == nullptr ? nullptr : value->get_if<std::int32_t>();
  return number == nullptr ? 100 : *number;
}

std::optional<std::string> viewer_source(const Scene& scene, NodeId viewer) {
  const auto* node = scene.node(viewer);
  const std::string source =
      node == nullptr ? std::string() : std::string(node->attr_str(viewer_ids::attr_teletext_source(),
                                                                   teletext::kManifest));
  if (!qartore::assets::is_valid_asset_path(source)) return std::nullopt;
  return source;
}

// ---- the Director's viewers --------------------------------------------------------

std::vector<NodeId> Director::top_teletext_nodes() const {
  // Asked every frame: kept until the scene or the top page changes.
  const NodeId page = top_page();
  return teletext_viewers.get({game::session::scene_stamp(scene), page}, [&] {
    auto viewers = scene.nodes_of_type(qartore::teletext::viewer::teletext_type());
    std::erase_if(viewers, [&](NodeId viewer) { return !scene.is_descendant_of(viewer, page); });
    return viewers;
  });
}

void Director::request_teletext_page(std::uint16_t code) {
  const auto viewers = top_teletext_nodes();
  if (!viewers.empty()) teletext.request_page(scene, viewers.front(), code);
}

}  // namespace qarto::shell
