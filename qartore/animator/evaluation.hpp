// Animator evaluation: the scene commands that bring every animated node to
// its pose at a given scene time. An animator (`animator.node`) is a child of
// the node it animates; it offsets that node's position, picks its sprite
// frame or blinks it, with progress run by the time since the animator
// started or toward a target progress. Evaluation changes nothing itself:
// callers apply the returned commands (the world once per fixed step, the
// shell for its pages, a session at its start, the editor's timeline), and
// the next evaluation reads the state the applied one left.
//
//   progress         unit, animator_linear_progress, animator_progress,
//                    target_linear_progress, blink_visible
//   tags             animator_tag_active, animation_finished
//   evaluation       animator_commands
//   previews         pose_scene_at
//
// Reading rules: a Float attribute accepts an Int; an attribute that is
// absent or of another kind reads as its declared default; `animator.enabled`
// is off only when it holds the Bool false. Nothing here fails but posing.
#pragma once

#include <expected>
#include <string_view>
#include <vector>

#include "qartore/core/ids.hpp"
#include "qartore/scene/command.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/node.hpp"

namespace qartore::scene {
class TypeRegistry;
}

namespace qartore::animator {

// x clamped to [0, 1]; NaN gives 0.
float unit(float x);

// Progress in [0, 1] after `elapsed` seconds since the start: the delay first,
// then one duration (at least 0.001 s) per run, repeated with "loop".
float animator_linear_progress(const scene::SceneNode& animator, float elapsed);
// The linear progress through the animator's easing ("ease_out" or linear).
float animator_progress(const scene::SceneNode& animator, float elapsed);
// Target playback: from the origin toward the previous target at one full
// range per duration (per reverse duration downwards), stopping there; 0
// before the animator started.
float target_linear_progress(const scene::SceneNode& animator, float now);
// Whether a blink animator shows its node: by the absolute clock with anchor
// "absolute" (all such blinkers in step), else by its own linear progress.
bool blink_visible(const scene::SceneNode& animator, float elapsed, float now);

// An untagged animator always plays; a tagged one only while the nearest
// ancestor holding a text `actor.animation` names its tag.
bool animator_tag_active(const scene::Scene& scene, core::NodeId animator);
// Whether every enabled, non-looping animator below `actor` tagged
// `animation` has run its course; true when none takes part.
bool animation_finished(const scene::Scene& scene, core::NodeId actor, std::string_view animation, float now);

// The commands that pose the nodes strictly below `root` (and `root` itself
// with `include_root`) at scene time `now`, per animated node in ascending id
// order: each animator's start and retarget writes in child order, then the
// position writes, then the frame, then the hidden flag. Never fails. What
// it reads from a node is kept per thread until the node's version moves.
std::vector<scene::SceneCommand> animator_commands(const scene::Scene& scene, core::NodeId root, float now,
                                                   bool include_root);

// A copy of the subtree at `root`, rebuilt from its saved form with
// `registry`, with every animator started at 0 and at its target, posed at
// `time` (negative or NaN counts as 0). The source is not touched. Fails as
// serializing, building, setting an attribute or applying the commands does.
std::expected<scene::Scene, scene::CommandError> pose_scene_at(const scene::Scene& scene,
                                                               const scene::TypeRegistry& registry,
                                                               core::NodeId root, float time);

}  // namespace qartore::animator
