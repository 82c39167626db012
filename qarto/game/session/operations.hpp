// Small operations of a game session that several of its rules share: the
// derivation of its random streams, score-line keys, death causes, the step
// test the computer snakes decide by, filling a scene with a page, and the
// scene errors its commands carry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/core/ids.hpp"
#include "qartore/scene/command.hpp"
#include "qartore/scene/drain.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene/serialization.hpp"

namespace qarto::game::session {

// A 64-bit seed for one random stream ("world", "ai") of one visit to a page:
// FNV-1a from the standard offset basis over a version tag, the session seed,
// the page, the number of earlier visits and the stream name (each field
// prefixed by its length), then the splitmix64 finaliser. Equal inputs give
// equal seeds.
std::uint64_t stream_seed(std::uint64_t seed, std::string_view page, std::uint64_t visits, std::string_view stream);

// A score line's key: ASCII letters lowered, digits kept, every other
// character (each non-ASCII one too) one "_"; nothing merged or trimmed.
// An empty result is "snake".
std::string name_slug(std::string_view name);

// "zap", "crush" (an actor animated "squash") or "crash".
std::string_view death_cause_for_actor(const qartore::scene::SceneNode& node);

// Whether a live snake's step accumulator reaches a whole step in a tick of
// `dt` seconds, by the movement rules' own arithmetic (speed capped by the
// world's snake speed cap when that is above 0).
bool snake_will_step_this_tick(const qartore::scene::Scene& scene, std::optional<qartore::core::NodeId> world,
                               qartore::core::NodeId snake, float dt);

// Adds the children of the document's page named `page` under the scene's
// root, expands instances and syncs composites; returns the page's last
// `world.node` child. A missing page, or a node of that name that is no
// page, is the invalid-content error "exit: missing destination page \"x\"".
qartore::scene::SceneResult<std::optional<qartore::core::NodeId>> populate_level(
    qartore::scene::Scene& scene, const qartore::scene::TypeRegistry& registry,
    const qartore::scene::SerializedNode& document, std::string_view page);

// The scene error a command or runtime error carries: the wrapped scene or
// attribute error as it is, anything else as the invalid-content error with
// the error's own text.
qartore::scene::SceneError scene_error_of(const qartore::scene::CommandError& error);
qartore::scene::SceneError scene_error_of(const qartore::scene::RuntimeError& error);

// Sets one attribute of a live node; a refusal is its scene error.
qartore::scene::SceneResult<void> set_node_attribute(qartore::scene::SceneNode& node,
                                                     const qartore::attributes::AttributeId& id,
                                                     qartore::attributes::AttributeValue value);

// Applies a rule's commands to the scene in order and drops the events they
// emit. A failing command ends the list (the earlier ones stay applied) and
// comes back as its scene error; a command error that wraps none is the
// invalid-content error with the command error's text.
qartore::scene::SceneResult<void> apply_rule_commands(qartore::scene::Scene& scene,
                                                      const qartore::scene::TypeRegistry* registry,
                                                      std::vector<qartore::scene::SceneCommand> commands);

}  // namespace qarto::game::session
