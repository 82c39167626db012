/*
 * Turns inputs from a session into small results its rules can use: seeds, keys, a step forecast,
 * a filled scene and errors of a single type. The functions keep no session state; the one thing
 * that outlives a call is a per-thread pair of attribute slots used by the step forecast. Calls
 * that change a scene do so in place and undo nothing on failure, so a caller that gets an error
 * holds a partly changed scene. Command and runtime errors are unwrapped on the way out, so
 * callers handle scene errors alone.
 */
#include "qarto/game/session/operations.hpp"

#include <algorithm>
#include <span>

#include "qarto/game/session/exits.hpp"
#include "qarto/simulation/attribute_slot.hpp"
#include "qarto/simulation/damage.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/core/hash.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/scene/instance.hpp"

namespace qarto::game::session {

namespace {

// Bumped only if the derivation ever changes, so old seeds never collide with new.
constexpr std::string_view stream_tag = "qarto/session/v1";

// The length goes in first so that field borders count: without it, "ab" then "c" would feed the
// hasher the same bytes as "a" then "bc".
void write_field(qartore::core::FnvHasher& hasher, std::string_view bytes) {
  hasher.write_u64(bytes.size());
  hasher.write_bytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void write_field(qartore::core::FnvHasher& hasher, std::uint64_t value) {
  hasher.write_u64(8);
  hasher.write_u64(value);
}

// Each shift-xor and each odd multiplication, wrapping at 64 bits, can be inverted, so two
// different hashes never end as the same seed. Zero stays zero.
std::uint64_t splitmix_finish(std::uint64_t z) {
  z ^= z >> 30;
  z *= 0xbf58476d1ce4e5b9ull;
  z ^= z >> 27;
  z *= 0x94d049bb133111ebull;
  z ^= z >> 31;
  return z;
}

// Read from every computer snake at every controller pass, most of which
// find it not stepping: a Float, or an Int taken as a float.
struct StepSlots {
  simulation::AttributeSlot speed{simulation::attr_snake_speed()};
  simulation::AttributeSlot accumulator{simulation::attr_snake_step_accumulator()};
};
const StepSlots& step_slots() {
  // Built at a thread's first call and kept until it ends, so the returned reference must not be
  // handed to another thread that may outlive this one.
  thread_local const StepSlots slots;
  return slots;
}

}  // namespace

std::uint64_t stream_seed(std::uint64_t seed, std::string_view page, std::uint64_t visits, std::string_view stream) {
  // The order of the writes is part of the result: swapping two fields changes the seeds, and with
  // them every random stream.
  qartore::core::FnvHasher hasher(qartore::core::FnvHasher::offset_basis);
  write_field(hasher, stream_tag);
  write_field(hasher, seed);
  write_field(hasher, page);
  write_field(hasher, visits);
  write_field(hasher, stream);
  return splitmix_finish(hasher.finish());
}

std::string name_slug(std::string_view name) {
  std::string slug;
  slug.reserve(name.size());
  // Every code point counts once, so a non-ASCII character gives one "_".
  for (std::size_t pos = 0; pos < name.size();) {
    // This call moves `pos` forward; the loop has no other step. "Zoë 2" becomes "zo__2": one "_"
    // for the two-byte letter, one for the space.
    const char32_t c = qartore::core::next_code_point_lossy(name, pos);
    if (c >= U'A' && c <= U'Z') {
      slug.push_back(static_cast<char>(c - U'A' + U'a'));
    } else if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) {
      slug.push_back(static_cast<char>(c));
    } else {
      slug.push_back('_');
    }
  }
  // Only an empty name gets here with an empty slug, since each code point adds a character; "!!"
  // gives "__".
  return slug.empty() ? "snake" : slug;
}

std::string_view death_cause_for_actor(const qartore::scene::SceneNode& node) {
  const std::string animation = node.attr_string(qartore::animator::attr_actor_animation(), "");
  if (animation == "zap") return "zap";
  if (animation == "squash") return "crush";
  return "crash";
}

bool snake_will_step_this_tick(const qartore::scene::Scene& scene, std::optional<qartore::core::NodeId> world,
                               qartore::core::NodeId snake, float dt) {
  const qartore::scene::SceneNode* node = scene.node(snake);
  if (node == nullptr || node->node_type() != simulation::snake_type() || !simulation::actor_is_alive(*node)) {
    return false;
  }
  // Without a world the cap is 0, which below means uncapped, not standing still.
  const float cap = world ? simulation::world_snake_speed_cap(scene, *world) : 0.0f;
  const StepSlots& slots = step_slots();
  const float speed = slots.speed.read_float(*node, 8.0f);
  const float accumulator = slots.accumulator.read_float(*node, 0.0f);
  const float effective = cap > 0.0f ? std::min(speed, cap) : speed;
  // With dt 0.1, speed 8 and 0.25 accumulated, 0.8 + 0.25 = 1.05 steps; under a cap of 6, 0.6 +
  // 0.25 = 0.85 does not. A negative dt or speed counts as 0, so it cannot eat into the
  // accumulator.
  return std::max(dt, 0.0f) * std::max(effective, 0.0f) + accumulator >= 1.0f;
}

qartore::scene::SceneResult<std::optional<qartore::core::NodeId>> populate_level(
    qartore::scene::Scene& scene, const qartore::scene::TypeRegistry& registry,
    const qartore::scene::SerializedNode& document, std::string_view page) {
  const qartore::scene::SerializedNode* page_node = qartore::scene::find_serialized_named(document, page);
  if (page_node == nullptr || page_node->node_type != qartore::scene::page_node_type()) {
    return qartore::scene::scene_fail(invalid_exit("missing destination page " + qartore::core::debug_quote(page)));
  }
  // Stays empty when the page has no world child, which is still a success; callers must check it.
  std::optional<qartore::core::NodeId> world;
  for (const qartore::scene::SerializedNode& child : page_node->children) {
    auto added = qartore::scene::add_serialized_child(scene, registry, scene.root(), child);
    if (!added) return qartore::scene::scene_fail(std::move(added.error().error));
    if (child.node_type == simulation::world_type()) world = *added;
  }
  // Looks instances up in the whole document, not just the page, and runs before the sync so that
  // composites are synced with the expanded nodes in place.
  if (auto expanded = qartore::scene::expand_instances(scene, registry, document); !expanded) {
    return std::unexpected(std::move(expanded.error()));
  }
  if (auto synced = qartore::scene::sync_composites(scene, registry); !synced) {
    return std::unexpected(std::move(synced.error()));
  }
  return world;
}

qartore::scene::SceneError scene_error_of(const qartore::scene::CommandError& error) {
  using qartore::scene::CommandError;
  using qartore::scene::SceneError;
  if (const auto* wrapped = error.get_if<CommandError::Scene>()) return wrapped->error;
  if (const auto* wrapped = error.get_if<CommandError::Attribute>()) return SceneError::attribute(wrapped->error);
  return SceneError{SceneError::InvalidContent{error.message()}};
}

qartore::scene::SceneError scene_error_of(const qartore::scene::RuntimeError& error) {
  using qartore::scene::RuntimeError;
  if (const auto* wrapped = error.get_if<RuntimeError::Scene>()) return wrapped->error;
  // A command error may itself wrap a scene error, so it goes through the other overload, which
  // peels off the second layer.
  if (const auto* wrapped = error.get_if<RuntimeError::Command>()) return scene_error_of(wrapped->error);
  return qartore::scene::SceneError{qartore::scene::SceneError::InvalidContent{error.message()}};
}

qartore::scene::SceneResult<void> set_node_attribute(qartore::scene::SceneNode& node,
                                                     const qartore::attributes::AttributeId& id,
                                                     qartore::attributes::AttributeValue value) {
  if (auto set = node.set_attribute(id, std::move(value)); !set) {
    return qartore::scene::scene_fail(qartore::scene::SceneError::attribute(std::move(set.error())));
  }
  return {};
}

qartore::scene::SceneResult<void> apply_rule_commands(qartore::scene::Scene& scene,
                                                      const qartore::scene::TypeRegistry* registry,
                                                      std::vector<qartore::scene::SceneCommand> commands) {
  if (commands.empty()) return {};
  // Local to the call, so whatever the commands leave in it is gone on return.
  qartore::scene::SceneRuntime runtime;
  auto applied = qartore::scene::apply_commands(scene, registry, std::move(commands), runtime);
  if (applied) return {};
  return qartore::scene::scene_fail(scene_error_of(applied.error().error));
}

}  // namespace qarto::game::session
