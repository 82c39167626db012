/*
 * Builds a game mode from a configured session asset and keeps the small pieces of state a host
 * needs around it: held directions, issued session times and a pausable clock. Building runs as a
 * chain in which the first failing step returns its error. The clock turns shell time into game
 * time by subtracting the time spent paused. The viewport helpers work from the scene alone,
 * pairing viewports with the nodes they show and measuring them.
 */
#include "qarto/shell/host.hpp"

#include <algorithm>
#include <utility>

#include "qarto/core/to_io.hpp"
#include "qartore/assets/path.hpp"
#include "qartore/gui/viewport.hpp"

namespace qarto::shell::host {

void ModeAdvance::merge(ModeAdvance later) {
  outcome.merge(std::move(later.outcome));
  events.insert(events.end(), std::make_move_iterator(later.events.begin()),
                std::make_move_iterator(later.events.end()));
}

SessionFactory::SessionFactory(SessionBuilder builder, platform::RandomSource random)
    : builder_(std::move(builder)), random_(random) {}

IoResult<BuiltMode> SessionFactory::build(const HostConfig& config, const qartore::scene::TypeRegistry& registry,
                                          const qartore::assets::AssetStore& assets,
                                          const settings::PlayerSettings& player) {
  auto path = qartore::assets::AssetPath::make(config.session);
  if (!path) return std::unexpected(core::to_io(std::move(path.error())));
  auto asset = game::session::GameSessionAsset::load(assets, *path);
  if (!asset) return std::unexpected(core::to_io(std::move(asset.error())));
  // An empty random source falls back to the platform's own seed.
  auto seed = random_ ? platform::random_seed_from(random_) : platform::random_seed();
  if (!seed) return std::unexpected(std::move(seed.error()));
  if (!builder_) return std::unexpected(qartore::core::IoError::other("no game session builder"));

  // The mode and music are read here because the asset is moved into the builder below.
  BuiltMode built{asset->mode, asset->music, nullptr};
  // Computer-only hosts (attract and demo games) never show the player's choices.
  const settings::PlayerSettings anonymous{};
  auto mode = builder_(registry, assets, *path, std::move(*asset), config.humans ? player : anonymous, *seed);
  if (!mode) return std::unexpected(std::move(mode.error()));
  built.mode = std::move(*mode);
  return built;
}

void HeldDirections::hold(qartore::core::Direction2 direction) {
  using qartore::core::opposite;
  // Dropping the opposite too means two opposing directions are never held together, and the
  // newest always sits last.
  std::erase_if(held_, [&](qartore::core::Direction2 d) { return d == direction || d == opposite(direction); });
  held_.push_back(direction);
}

std::uint64_t SessionClock::issue(std::uint64_t unix_now) {
  // Results strictly increase even if the wall clock stalls or steps back: after 100, an input of
  // 90 gives 101.
  last_ = std::max(unix_now, last_ + 1);
  return last_;
}

void HostClock::frame(const FrameTimes& shell, bool running) {
  if (!running) {
    // Freezes at the last frame that ran, not at the frame that noticed the pause; later paused
    // frames keep that value.
    if (!frozen_) frozen_ = ran_ ? *ran_ : at(shell);
    return;
  }
  if (frozen_) {
    // Resuming: the pause joins the held time, so the game goes on from the
    // picture it stood at.
    held_ms_ = shell.elapsed_ms - std::min(frozen_->elapsed_ms, shell.elapsed_ms);
    // Replaces the old offset rather than adding to it, since the frozen time already excludes
    // earlier pauses. Frozen at 1000 ms and resumed at shell 5000, 4000 is held and the game
    // continues from 1000.
    held_seconds_ = shell.now - frozen_->now;
    frozen_.reset();
  }
  ran_ = at(shell);
}

FrameTimes HostClock::at(const FrameTimes& shell) const {
  if (frozen_) return *frozen_;
  if (held_ms_ == 0 && held_seconds_ == 0.0f) return shell;
  const std::uint64_t elapsed_ms = shell.elapsed_ms - std::min(held_ms_, shell.elapsed_ms);
  return FrameTimes{.ticks = elapsed_ms / tick_ms, .elapsed_ms = elapsed_ms, .now = shell.now - held_seconds_};
}

FrameTimes HostClock::after(const FrameTimes& shell, bool running) const {
  // Works on a copy, so asking ahead leaves this clock unchanged.
  HostClock next = *this;
  next.frame(shell, running);
  return next.at(shell);
}

ViewportSources viewport_sources(const qartore::scene::Scene& scene) {
  ViewportSources found;
  for (const NodeId viewport : scene.nodes_of_type(qartore::gui::viewport_type())) {
    const auto source = qartore::gui::resolve_viewport_source(scene, viewport);
    if (source && scene.node(*source) != nullptr) found.emplace_back(viewport, *source);
  }
  return found;
}

std::optional<std::int32_t> viewport_rows_for_host(const qartore::scene::Scene& scene,
                                                   std::span<const std::pair<NodeId, NodeId>> sources, NodeId host) {
  std::optional<std::int32_t> rows;
  for (const auto& [viewport, source] : sources) {
    if (source != host) continue;
    const std::int32_t height = scene.node(viewport)->effective_bounds().size.height;
    // The tallest viewport wins; with none showing the host, the result stays empty. Every
    // viewport id in the sources must still exist in this scene.
    rows = std::max(rows.value_or(height), height);
  }
  return rows;
}

std::optional<std::int32_t> viewport_rows_for_host(const qartore::scene::Scene& scene, NodeId host) {
  return viewport_rows_for_host(scene, viewport_sources(scene), host);
}

}  // namespace qarto::shell::host
