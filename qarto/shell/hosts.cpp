// Hosted games: building them on demand, sweeping the unused ones, choosing
// which run this frame, stepping each with its reactions, and warming the
// background hosts within a wall-clock budget.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "qarto/core/time.hpp"
#include "qarto/game/session/cast.hpp"
#include "qarto/scene/event.hpp"
#include "qarto/shell/director.hpp"
#include "qarto/shell/nodes.hpp"
#include "qarto/shell/scoring.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/assets/path.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/viewport.hpp"
#include "qartore/perf/perf.hpp"
#include "qartore/render/composition.hpp"

namespace qarto::shell {

namespace {

namespace event = game::session::event;
using qartore::attributes::AttributeValue;

// Two floats differ when they are further apart than a float's epsilon.
constexpr float scale_epsilon = 1.1920929e-7f;

template <typename Report>
bool holds(std::span<const host::GameSessionEvent> events) {
  return std::any_of(events.begin(), events.end(),
                     [](const host::GameSessionEvent& report) { return std::holds_alternative<Report>(report); });
}

std::vector<std::string> unlock_ids(const profile::Profile& profile) {
  std::vector<std::string> ids;
  ids.reserve(profile.unlocks.size());
  for (const auto& [id, time] : profile.unlocks) ids.push_back(id);
  return ids;
}

// The views the profile counts: the person's alone, and none in a game only
// the computer plays (the attract loop's), which builds no views at all.
std::vector<host::EntrantView> profile_views(const host::Mode& mode, bool humans) {
  std::vector<host::EntrantView> views;
  if (!humans) return views;
  if (auto view = mode.human_view()) views.push_back(std::move(*view));
  return views;
}

void set_time_scale(HostEntry& entry, float scale) {
  if (std::fabs(entry.time_scale - scale) <= scale_epsilon) return;
  entry.mode->set_time_scale(scale);
  entry.time_scale = scale;
}

}  // namespace

IoResult<void> Director::ensure_host(ShellContext& context, NodeId host, const HostConfig& config) {
  if (hosts.contains(host)) return {};
  // A character the profile has not unlocked plays as the default one; the
  // settings keep the player's choice.
  settings::PlayerSettings player = context.settings.player;
  player.character = std::string(player_preview_choice(context.settings, context.profile).id);

  auto built = factory->build(config, context.registry, context.assets, player);
  if (!built) return std::unexpected(std::move(built.error()));
  built->mode->set_adventure_max_width(context.profile.adventure_max_width());
  std::vector<std::string> unlocks = unlock_ids(context.profile);
  if (auto applied = built->mode->apply_world_unlocks(unlocks); !applied) {
    return std::unexpected(std::move(applied.error()));
  }
  HostEntry entry{
      .unlock_snapshot = std::move(unlocks),
      .mode_name = std::move(built->mode_name),
      .music = std::move(built->music),
      .renderer = {},
      .mode = std::move(built->mode),
      .session_id = session_clock.issue(core::unix_seconds()),
      .camera_center = std::nullopt,
      .warm = config.warm,
      .time_scale = 1.0f,
      .muted = config.muted,
      .stepped = false,
      .clock = {},
      .page_music = std::nullopt,
      .looked_at = false,
      .picture = {},
  };
  if (directions_waiting && directions_waiting->first == host) {
    for (const auto direction : directions_waiting->second.take()) entry.mode->queue_direction(direction);
    directions_waiting.reset();
  }
  // A game that sounds finds its effects decoded before its first step:
  // decoding one at its first play held that frame back.
  if (!config.muted) context.audio.ready_effects(context.assets);
  hosts.insert_or_assign(host, std::move(entry));
  return {};
}

IoResult<void> Director::rebuild_host(ShellContext& context, NodeId host, const HostConfig& config, float warm) {
  hosts.erase(host);
  if (auto built = ensure_host(context, host, config); !built) return built;
  hosts.at(host).warm = warm;
  return {};
}

void Director::sweep_unreferenced_hosts() {
  std::vector<NodeId> named;
  for (const NodeId page : stack) {
    const auto page_hosts_of = page_hosts(page);
    named.insert(named.end(), page_hosts_of.begin(), page_hosts_of.end());
  }
  std::erase_if(hosts, [&](const auto& item) {
    if (std::find(named.begin(), named.end(), item.first) != named.end()) return false;
    const auto config = host_config_for(item.first);
    return !(config && config->prewarm);
  });
}

std::vector<NodeId> Director::select_hosts() const {
  // Asked every frame; the answer follows from the scene, the top page and
  // the selection alone.
  return host_selection.get({game::session::scene_stamp(scene), top_page(), selected_row},
                            [&] { return select_hosts_now(); });
}

std::vector<NodeId> Director::select_hosts_now() const {
  std::vector<NodeId> candidates;
  {
    const auto scope = qartore::perf::scope("advance.host_select.page_hosts");
    candidates = page_hosts(top_page());
  }
  {
    const auto scope = qartore::perf::scope("advance.host_select.carousel");
    if (!top_page_carousel()) return candidates;
  }
  const auto scope = qartore::perf::scope("advance.host_select.focused");
  const auto rows = page_rows(top_page());
  if (rows.empty()) return {};
  const NodeId row = rows[selected_row % rows.size()];
  if (!node_enabled(row)) return {};
  std::vector<NodeId> shown;
  if (scene.node(row)) {
    for (const NodeId id : scene.descendants(row)) {
      if (scene.node(id)->node_type() != qartore::gui::viewport_type()) continue;
      if (const auto source = qartore::gui::resolve_viewport_source(scene, id)) shown.push_back(*source);
    }
  }
  std::erase_if(candidates, [&](NodeId host) { return std::find(shown.begin(), shown.end(), host) == shown.end(); });
  return candidates;
}

void Director::play_sounds(ShellContext& context, const qartore::scene::RuntimeOutcome& outcome) const {
  for (const auto& scene_event : outcome.events) {
    const auto* game_event = qarto::scene::game_event_of(scene_event.kind);
    const auto* sound = game_event ? std::get_if<qarto::scene::game_event::SoundRequest>(game_event) : nullptr;
    if (!sound) continue;
    const auto path = qartore::assets::AssetPath::make(sound->path);
    // A sound that cannot play is skipped: the game goes on without it.
    if (path) (void)context.audio.play_sfx(context.assets, *path, sound->speed);
  }
}

IoResult<void> Director::step_host(ShellContext& context, NodeId host, float dt,
                                   std::optional<PendingChange>& pending) {
  const float now = context.times.now;
  const std::uint64_t seed = context.times.elapsed_ms;

  if (host_wipe && host_wipe->host == host) {
    host_wipe->progress += std::max(dt, 0.0f);
    if (host_wipe->progress >= wipe_seconds) host_wipe.reset();
    return {};
  }
  const auto& config = host_config_for(host);
  if (!config) return {};
  {
    const auto scope = qartore::perf::scope("advance.host_ensure");
    if (auto ensured = ensure_host(context, host, *config); !ensured) return ensured;
  }
  std::optional<std::int32_t> rows;
  {
    const auto scope = qartore::perf::scope("advance.host_select.viewport_rows");
    // From the viewports' sources kept while the scene stands: this runs
    // at every frame.
    rows = host::viewport_rows_for_host(scene, kept_viewport_sources(), host);
  }
  const auto found = hosts.find(host);
  if (found == hosts.end() || found->second.warm > 0.0f) return {};
  HostEntry& entry = found->second;
  host::Mode& mode = *entry.mode;
  if (rows) mode.set_view_rows(*rows);

  // The top page is the one the game was stepped under: what follows may
  // record a change of page, not make one.
  const NodeId top = top_page();
  if ((entry.mode_name == "chonk" || entry.mode_name == "winner_stays_on") && page_is(top, pages::fastforward)) {
    // The game speeds up every half second until it runs 32 times faster.
    static constexpr std::array<float, 5> scales{2.0f, 4.0f, 8.0f, 16.0f, 32.0f};
    set_time_scale(entry, scales[fast_forward_step(now - page_entered_at)]);
  }

  host::ModeAdvance result;
  std::vector<host::EntrantView> human;
  bool finished = false;
  std::optional<host::ScorerView> winner;
  {
    const auto scope = qartore::perf::scope("advance.hosts");
    mode.set_adventure_max_width(context.profile.adventure_max_width());
    if (auto unlocks = unlock_ids(context.profile); unlocks != entry.unlock_snapshot) {
      entry.unlock_snapshot = std::move(unlocks);
      if (auto applied = mode.apply_world_unlocks(entry.unlock_snapshot); !applied) return applied;
    }
    auto advanced = mode.advance(context.registry, context.assets, dt);
    if (!advanced) return std::unexpected(std::move(advanced.error()));
    entry.stepped = true;
    result = std::move(*advanced);
    human = profile_views(mode, config->humans);
    finished = mode.finished();
    winner = mode.round_winner();
  }
  const std::span<const host::GameSessionEvent> events = result.events;
  {
    const auto scope = qartore::perf::scope("advance.events");
    if (!entry.muted) play_sounds(context, result.outcome);
    scoring::apply_session_events(context.high_scores, entry.session_id, entry.mode_name, seed,
                                  context.scores_dirty, events);
  }

  const bool round_won = holds<event::RoundWon>(events);
  const bool game_over = holds<event::GameOver>(events);
  // An arena change in a human winner-stays-on game is covered by a snake wipe.
  if (entry.mode_name == "winner_stays_on" && config->humans && round_won && holds<event::PageEntered>(events)) {
    const auto seed32 = static_cast<std::uint32_t>(seed);
    host_wipe = HostWipe{
        .snapshot = host_frame ? *host_frame
                               : std::make_shared<const qartore::render::Buffer>(qartore::render::black_buffer(1, 1)),
        .host = host,
        .progress = 0.0f,
        .seed = seed32,
        .style = static_cast<std::uint8_t>(7 + snake_wipe_index(seed32)),
    };
  }
  const auto record = [&](PageChange change, TransitionSpec transition) {
    if (!pending) pending = PendingChange{std::move(change), std::move(transition)};
  };
  if (config->looping) {
    if (round_won && !pending && page_is(top, pages::attract_full)) {
      if (const auto scores_page = scene.find_by_name(pages::attract_scores)) {
        record(page_change::Replace{*scores_page}, auto_advance_spec(pages::attract_full, pages::attract_scores, seed));
      }
    }
  } else if (game_over) {
    const std::vector<host::EntrantView> views = mode.entrant_views();
    set_time_scale(entry, 1.0f);
    scoring::highlight_best_entrant(context.high_scores, entry.session_id, seed, views);
    context.scores_dirty = true;
    const auto winner_page = scene.find_by_name(pages::winner);
    if (entry.mode_name == "chonk" && winner && winner_page) {
      sync_mugshot_plaque(*winner_page, winner->name);
      set_node_attr(scene, pages::winner_score, qartore::gui::attr_gui_text(),
                    AttributeValue::string(score_text(winner->score)));
      if (const auto snake = descendant_by_type(*winner_page, simulation::snake_type())) {
        auto* node = scene.node_mut(*snake);
        (void)node->set_attribute(simulation::attr_snake_skin(), AttributeValue::string(winner->skin));
        (void)node->set_attribute(simulation::attr_snake_variant(), AttributeValue(winner->variant));
        (void)node->set_attribute(simulation::attr_snake_scheme(), AttributeValue::string(winner->scheme));
      }
      record(page_change::Replace{*winner_page}, spec::winner());
    } else if (const auto scores_page = scene.find_by_name(pages::attract_scores)) {
      record(page_change::PopReplace{*scores_page}, spec::abandon());
    }
  } else if (entry.mode_name == "chonk" && config->humans && !finished && !mode.humans_in_play() &&
             page_is(top, pages::playing)) {
    // The player is out while rivals still play: fast-forward to the end.
    if (const auto fastforward = scene.find_by_name(pages::fastforward)) {
      set_time_scale(entry, 2.0f);
      record(page_change::Replace{*fastforward}, spec::none());
    }
  }

  {
    const auto scope = qartore::perf::scope("advance.profile");
    apply_profile_events(config->humans, events, human, context.profile, context.profile_dirty);
  }
  // Last, since it replaces the entry (and the mode the views came from).
  if (config->looping && finished) return rebuild_host(context, host, *config, entry.warm);
  return {};
}

IoResult<void> Director::prewarm_step(ShellContext& context) {
  if (prewarm_queue.empty()) return {};
  const NodeId host = prewarm_queue.front();
  const auto config = host_config_for(host);
  if (!config) {
    prewarm_queue.pop_front();
    return {};
  }
  // The build and the steps share one budget. A step starts only when the
  // longest piece of work of this frame so far would still fit after it. A
  // fresh game's first step fills its caches and can cost several builds:
  // after a build it is expected to cost what the last fresh game's did, so
  // it usually waits for the next frame. The one exception keeps a warm-up
  // moving on a busy machine: a frame that has not built always takes one step.
  const auto started = warm_clock();
  const auto budget = std::chrono::milliseconds(warm_budget_ms);
  std::chrono::steady_clock::duration spent{};
  std::chrono::steady_clock::duration longest{};
  const auto existing = hosts.find(host);
  // A looping game that ended while warming was left for this frame's build.
  const bool ended = existing != hosts.end() && config->looping && existing->second.mode->finished();
  const bool built = existing == hosts.end() || ended;
  if (built) {
    const auto scope = qartore::perf::scope("advance.prewarm.build");
    auto made = ended ? rebuild_host(context, host, *config, existing->second.warm)
                      : ensure_host(context, host, *config);
    if (!made) return made;
    spent = warm_clock() - started;
    longest = std::max(spent, warm_first_step);
    fresh_warm_host = host;
  }
  const auto found = hosts.find(host);
  if (found == hosts.end()) qartore::core::fatal("prewarm host ensured");
  HostEntry& entry = found->second;

  std::optional<qartore::perf::Scope> steps_scope(std::in_place, "advance.prewarm.steps");
  host::ModeAdvance gathered;
  bool stepped = false;
  while (entry.warm > 0.0f) {
    if ((stepped || built) && spent + longest > budget) break;
    const float step = std::min(entry.warm, warm_step_seconds);
    auto advanced = entry.mode->advance(context.registry, context.assets, step);
    if (!advanced) return std::unexpected(std::move(advanced.error()));
    gathered.merge(std::move(*advanced));
    entry.stepped = true;
    entry.warm = std::max(entry.warm - step, 0.0f);
    stepped = true;
    const auto now_spent = warm_clock() - started;
    longest = std::max(longest, now_spent - spent);
    if (std::exchange(fresh_warm_host, std::nullopt) == host) warm_first_step = now_spent - spent;
    spent = now_spent;
  }
  // What happened while warming counts; its sounds are not played.
  scoring::apply_session_events(context.high_scores, entry.session_id, entry.mode_name, context.times.elapsed_ms,
                                context.scores_dirty, gathered.events);
  apply_profile_events(config->humans, gathered.events, profile_views(*entry.mode, config->humans), context.profile,
                       context.profile_dirty);
  bool rebuilt = false;
  if (config->looping && entry.mode->finished()) {
    // Its next game starts now when the budget has room for a build, else
    // in the next frame; either way before the host leaves the queue.
    if (spent + longest > budget) return {};
    if (auto made = rebuild_host(context, host, *config, entry.warm); !made) return made;
    fresh_warm_host = host;
    rebuilt = true;
  }
  steps_scope.reset();
  HostEntry& warmed = hosts.at(host);
  if (warmed.warm > 0.0f) return {};
  // Last, its first picture, drawn at the time it will stand at until it is
  // shown: the frame that first shows the game finds it kept, or its
  // renderer's caches warm, instead of drawing it whole. It waits for a
  // frame with room for it, as a step does; a frame that did nothing else
  // always draws it. A game that does not say what its picture is drawn
  // from is drawn every frame it shows anyway.
  if (warmed.mode->picture_stamp()) {
    if (rebuilt || ((stepped || built) && spent + std::max(longest, warm_picture) > budget)) return {};
    const auto kept_before = warmed.picture.key();
    auto picture = host_picture(warmed, context.registry, warmed.clock.after(context.times, warmed.stepped),
                                "advance.prewarm.picture");
    if (!picture) return std::unexpected(std::move(picture.error()));
    // A picture already kept (the game was shown) says nothing of the cost.
    if (warmed.picture.key() != kept_before) warm_picture = warm_clock() - started - spent;
  }
  prewarm_queue.pop_front();
  return {};
}

}  // namespace qarto::shell
