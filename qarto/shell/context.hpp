// What the game application lends the shell for one call: its services and
// player documents with their changed flags, and the frame's clock. The
// shell keeps none of it past the call.
#pragma once

#include <chrono>
#include <cstdint>

#include "qarto/audio/backend.hpp"
#include "qarto/profile/profile.hpp"
#include "qarto/scores/scores.hpp"
#include "qarto/settings/settings.hpp"
#include "qartore/assets/store.hpp"
#include "qartore/render/glyph_families.hpp"
#include "qartore/render/output_color.hpp"
#include "qartore/scene/registry.hpp"

namespace qarto::shell {

// The length of one tick of `FrameTimes`, in milliseconds: beats, blinks,
// the caret and clocks move on with the ticks.
inline constexpr std::uint64_t tick_ms = 100;

// The frame's clock, read once per frame (the application's `ShellClock`).
struct FrameTimes {
  // Milliseconds since start divided by `tick_ms`.
  std::uint64_t ticks = 0;
  std::uint64_t elapsed_ms = 0;
  // Seconds since start: whole seconds plus the nanoseconds over 1e9.
  float now = 0.0f;

  // The times of a frame that starts `since_start` after the program did
  // (a negative span counts as 0).
  static FrameTimes at(std::chrono::nanoseconds since_start);

  friend bool operator==(const FrameTimes&, const FrameTimes&) = default;
};

// Lent for one `Director` call, in the application's field order.
struct ShellContext {
  const qartore::scene::TypeRegistry& registry;
  const qartore::assets::AssetStore& assets;
  audio::AudioSystem& audio;
  settings::Settings& settings;
  scores::HighScores& high_scores;
  // Raised when the shell changed the high scores; the application saves them.
  bool& scores_dirty;
  profile::Profile& profile;
  bool& profile_dirty;
  FrameTimes times;
  // The deepest colour mode the display can show, for the settings page.
  qartore::render::OutputColorMode colour_capability = qartore::render::OutputColorMode::Truecolor;
  // The mosaic characters the terminal was found to show, for the settings page.
  qartore::render::GlyphFamilies detected_glyphs = qartore::render::GlyphFamilies::Blocks;
};

}  // namespace qarto::shell
