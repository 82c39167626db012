// When a game's picture changes by its clock alone. A game is drawn with the
// beat and the time of its own clock in every node's render context, but
// most of what it shows reads neither, and what does mostly shows the same
// at most beats: a snake blinks twice in 53 beats, a sprite of one frame
// never moves on. A frame drawn for a beat that changes nothing is a wake
// wasted, so the shell asks, after each frame, for the first beat that may
// change what that frame showed, and wakes the game then rather than at
// every beat.
//
//   drawn_root      the node a session's picture is drawn from
//   PictureOutlook  the first beat after a frame's at which its picture may change
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "qarto/game/session/session.hpp"
#include "qarto/simulation/render.hpp"
#include "qartore/scene_renderer/renderer.hpp"

namespace qarto::game::session {

// The world node while it is in the scene, else the scene's root.
qartore::core::NodeId drawn_root(const GameSession& session);

class PictureOutlook {
 public:
  // The first beat after `beat` at which the session's picture, as
  // `renderer` last drew it at `beat`, may differ while the scene stands:
  // the renderer's own reading of what each drawn node selects of its
  // context, narrowed for the hooks whose use of the beat is known (a
  // snake's look moves at its blinks and flashes, a sprite's at its next
  // frame, and one of a single frame never). The next beat when a node
  // reads the time, or when the renderer holds no fold of the picture at
  // the scene as it stands; none when nothing drawn reads the clock. Never
  // later than a change: early at worst.
  std::optional<std::uint64_t> next_beat(const GameSession& session, const qartore::renderer::Renderer& renderer,
                                         const qartore::scene::TypeRegistry& registry, std::uint64_t beat);

 private:
  // What a drawn node's picture follows of the beat, kept by node while its
  // version and the resources stand (most are scenery, and a snake's moves
  // only when it steps): its period, a snake's look, or nothing at all (a
  // sprite of one frame).
  struct Reading {
    enum class Kind : std::uint8_t { Period, Snake, Still };
    std::uint64_t version = 0;
    const void* resources = nullptr;
    Kind kind = Kind::Period;
    simulation::SnakeBeatReading snake;
  };
  Reading read(const qartore::scene::SceneNode& node, const qartore::scene::RenderContextSensitivity& sensitivity,
               const qartore::scene::TypeRegistry& registry, std::uint64_t beat) const;
  std::unordered_map<qartore::core::NodeId, Reading> readings_;
  // The scene they are nodes of.
  qartore::core::ContentVersion scene_;
};

}  // namespace qarto::game::session
