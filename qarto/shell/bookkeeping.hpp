// State the Director holds for its input routing and frame rendering; the
// meaning of each field is that of the code that reads and writes it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "qarto/scores/scores.hpp"
#include "qarto/shell/kept_answer.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/core/version.hpp"
#include "qartore/resources/resources.hpp"
#include "qartore/scene_renderer/renderer.hpp"

namespace qarto::shell {

// A frozen picture of a hosted game being wiped away after an arena change.
struct HostWipe {
  qartore::renderer::SharedBuffer snapshot;
  qartore::core::NodeId host;
  // Seconds of shell time; the wipe ends at `wipe_seconds`.
  float progress = 0.0f;
  std::uint32_t seed = 0;
  // A transition style number: 7 to 10 are the four snake wipes.
  std::uint8_t style = 255;
};

inline constexpr float wipe_seconds = 0.8f;

// The values last written to the in-game HUD, and what their sync keeps.
struct HudCache {
  struct Shown {
    std::int32_t score = 0;
    std::uint32_t high_score = 0;
    std::uint8_t lives = 0;
    // The player's kind ("snake", "chicken"): whose face counts the lives.
    std::string kind;
    // Unset until the first sync, which then always writes.
    std::optional<bool> lives_hidden;
  };
  struct Place {
    qartore::core::NodeId page;
    qartore::core::NodeId host;
  };
  Shown shown;
  // The playing page and the host the HUD follows, by the scene's stamp.
  KeptAnswer<std::array<std::uint64_t, 3>, std::optional<Place>> place;
  // The table's best score, found again when its rows' revision changes.
  KeptAnswer<qartore::core::ContentVersion, std::uint32_t> best;
};

// A pointer drag of the carousel strip.
struct CarouselDrag {
  std::optional<std::size_t> card;
  std::int32_t press_column = 0;
  float offset_at_press = 0.0f;
  bool moved = false;
};

namespace render {
// One high-score board as last drawn.
struct HighScoreBoardCacheEntry {
  qartore::renderer::SharedBuffer buffer;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint64_t entries_hash = 0;
  // Compared bit for bit.
  float offset = 0.0f;
  // The colour the board was made readable on (the output mode changes it).
  std::optional<qartore::render::Color> backdrop;
};

// One board's place, as worked out from the scene and the resources.
struct ScoreBoardPlace {
  qartore::core::NodeId board;
  qartore::core::Size2i size;
  std::optional<qartore::render::Color> backdrop;
};

// What the boards' drawing reads besides the table and the clock: the
// boards' places and the rows they show, found again when the scene or the
// resources change (the output mode moves the backdrops), and the rows'
// hash, worked out again when the rows' revision changes.
struct ScoreBoardLayout {
  std::vector<ScoreBoardPlace> places;
  std::int32_t rows = 0;
};
struct ScoreBoardInputs {
  KeptAnswer<std::tuple<std::array<std::uint64_t, 3>, const qartore::resources::RenderResources*,
                        qartore::resources::ResourceVersion>,
             ScoreBoardLayout>
      layout;
  KeptAnswer<qartore::core::ContentVersion, std::uint64_t> entries_hash;
};
}  // namespace render

}  // namespace qarto::shell
