// The session's frame: the phase machine, the world's advance with the
// controller pass as its hook, and the mode rules after it, in that order.
#include <algorithm>
#include <cmath>
#include <utility>

#include "qarto/game/session/ai.hpp"
#include "qarto/game/session/controllers.hpp"
#include "qarto/game/session/operations.hpp"
#include "qarto/game/session/session.hpp"
#include "qarto/simulation/damage.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/core/numbers.hpp"

namespace qarto::game::session {

namespace {

using qartore::scene::RuntimeError;

std::unexpected<RuntimeError> scene_failure(qartore::scene::SceneError error) {
  return std::unexpected(RuntimeError{RuntimeError::Scene{std::move(error)}});
}

// The crossing mode keeps the player's chicken within three rows of the
// progress line.
std::optional<std::int32_t> crossing_row_limit(std::string_view mode, std::optional<float> progress) {
  if (mode != "crossing" || !progress) return std::nullopt;
  // The limit is the progress rounded up plus three: progress 4.2 gives row 5 and limit 8,
  // progress 4.0 gives limit 7. Both the cast and the addition saturate, so a huge progress stops
  // at the largest row number instead of wrapping to a negative one.
  const std::int32_t row = qartore::core::saturating_cast<std::int32_t>(std::ceil(*progress));
  return qartore::core::saturating_add<std::int32_t>(row, 3);
}


}  // namespace

// Runs one frame and returns its events and outcome. The countdown, a finished game and a missing
// world each return early, still handing out the events queued before the call.
std::expected<ModeAdvance, RuntimeError> GameSession::advance(const TypeRegistry& registry,
                                                              const qartore::resources::RenderResources& resources,
                                                              float dt) {
  set_adventure_max_width(adventure_max_width);
  // The stamp was recorded when the unlocks were last applied, so an unchanged scene skips the
  // walk over the switches. The list is passed as a copy because the callee moves its argument
  // back into `unlocks` once everything is applied.
  if (!unlock_stamp || *unlock_stamp != scene_stamp(scene)) {
    if (auto applied = apply_world_unlocks(unlocks); !applied) return scene_failure(std::move(applied.error()));
  }

  ModeAdvance result;
  // Taking the queue here delivers each pending event once and puts it ahead of anything this
  // frame adds.
  result.events = std::exchange(pending_events, {});
  std::vector<GameSessionEvent>& events = result.events;

  if (phase == SessionPhase::GetReady) {
    // A negative `dt` counts as zero, so it cannot lengthen the countdown. With 0.5 left, a `dt`
    // of 0.2 leaves 0.3 and returns; a following 0.4 clamps to 0 and starts the game, and the 0.1
    // left over is not given to the world.
    countdown = std::max(countdown - std::max(dt, 0.0f), 0.0f);
    if (countdown > 0.0f) return result;
    phase = SessionPhase::Running;
    set_human_spotlight(false);
    events.emplace_back(event::PhaseChanged{SessionPhase::Running});
    // The world first moves in the next advance.
    return result;
  }
  if (phase == SessionPhase::Over || !world_node) return result;

  if (auto pre = crossing_pre_step(registry, 0.0f, events); !pre) return std::unexpected(std::move(pre.error()));
  // The phase is read again after the pre-step: if it is no longer Running, the world must not
  // move in this frame.
  if (phase != SessionPhase::Running) return result;

  // Worked out once, before the world moves. Each step of this advance shares the limit, since the
  // progress line is only updated after the world has finished.
  const std::optional<std::int32_t> row_limit = crossing_row_limit(mode, crossing_progress);
  const simulation::WorldControllers controllers = [this, row_limit](const qartore::scene::Scene& stepped,
                                                                     float step) {
    return controller_pass(stepped, step, row_limit);
  };
  auto advanced = world.advance_with_assets(scene, registry, *world_node, dt, controllers, resources);
  if (!advanced) return std::unexpected(std::move(advanced.error()));
  // Only the outcome is moved out of `advanced`; its `simulated_seconds` is still read below.
  result.outcome.merge(std::move(advanced->outcome));

  if (auto handled = handle_runtime_events(registry, resources, result.outcome.events, events); !handled) {
    return std::unexpected(std::move(handled.error()));
  }
  update_crossing_progress(events);
  // The post-step gets the time the world really simulated, not `dt`, as the two can differ.
  if (auto post = crossing_post_step(registry, advanced->simulated_seconds, events); !post) {
    return std::unexpected(std::move(post.error()));
  }
  if (auto exits = check_adventure_exits(registry, resources, events); !exits) {
    return std::unexpected(std::move(exits.error()));
  }
  return result;
}

// Gathers the commands of all controllers for one world step: entrants first, then the other
// controlled actors, each in list order. The scene is const here; what changes is the session's
// own state, such as the intents and the random seed.
simulation::SceneCommands GameSession::controller_pass(const qartore::scene::Scene& stepped, float dt,
                                                       std::optional<std::int32_t> row_limit) {
  NavCache cache(stepped, nav_workspace, &nav_ground, &ai_scratch);
  // One generator serves every computer actor in this step, so the order of the loops decides
  // which actor gets which numbers. Its state goes back to `ai_seed` at the end.
  SimpleRng random{ai_seed};
  simulation::SceneCommands commands;
  const auto append = [&commands](simulation::SceneCommands more) {
    // Most steps have one controller to say anything: its list is taken whole.
    if (commands.empty()) {
      commands = std::move(more);
      return;
    }
    for (auto& command : more) commands.push_back(std::move(command));
  };

  for (std::size_t i = 0; i < entrants.size(); ++i) {
    EntrantState& entrant = entrants[i];
    // Every intent is taken, so the first step of an advance consumes it
    // even when nothing acts on it; no controller reads another's.
    const std::optional<ControllerIntent> intent = std::exchange(entrant.intent, std::nullopt);
    if (!entrant.node) continue;
    const NodeId node = *entrant.node;
    if (entrant.source == ControllerSource::Ai) {
      // A computer snake decides only in steps in which it moves.
      if (snake_will_step_this_tick(stepped, world_node, node, dt)) {
        append(snake_ai_controller_commands(stepped, cache, random, node));
      }
      continue;
    }
    const qartore::scene::SceneNode* actor = stepped.node(node);
    // In crossing mode the chicken controller is called in steps without an order too, with `d`
    // empty, because it works with the hop cooldown and the step's time. A snake's controller has
    // work only when there is an intent.
    if (mode == "crossing" && actor != nullptr && actor->node_type() == simulation::chicken_type()) {
      std::optional<Direction2> d;
      if (intent) d = intent->turn;
      append(human_chicken_crossing_commands(stepped, cache, node, d, entrant.hop_cooldown, dt, human_hop_time,
                                             row_limit));
    } else if (intent) {
      append(human_snake_controller_commands(stepped, node, intent->turn));
    }
  }

  for (ControlledActorState& entry : controlled) {
    if (entry.source != ControllerSource::Ai) continue;
    const qartore::scene::SceneNode* actor = stepped.node(entry.node);
    if (actor != nullptr && actor->node_type() == simulation::snake_type()) {
      if (snake_will_step_this_tick(stepped, world_node, entry.node, dt)) {
        append(snake_ai_controller_commands(stepped, cache, random, entry.node));
      }
      continue;
    }
    // Computer chickens, and entries whose node is gone (the chicken
    // controller answers nothing for those).
    append(chicken_ai_controller_commands(stepped, cache, random, entry.node, entry.chicken_memory, dt));
  }
  // Without this the next step would start from the old seed and draw the same numbers again.
  ai_seed = random.state;
  return commands;
}

// Stores the order on every human entrant with a live actor that can use it; `controller_pass`
// takes it in the next world step. A newer order replaces one still waiting.
void GameSession::queue_human_direction(Direction2 d) {
  if (phase != SessionPhase::Running) return;
  for (EntrantState& entrant : entrants) {
    if (entrant.source != ControllerSource::Human || !entrant.node) continue;
    const qartore::scene::SceneNode* actor = scene.node(*entrant.node);
    if (actor == nullptr) continue;
    const bool alive = simulation::actor_is_alive(*actor);
    if (actor->node_type() == simulation::snake_type() && alive) {
      const Direction2 facing = actor->attr_direction(qartore::scene::attr_node_direction(), Direction2::Right);
      // A snake cannot turn to where it already faces or straight back. Such an order is dropped
      // without clearing an earlier one: facing Right with Up waiting, pressing Left or Right
      // leaves Up in place.
      if (d != facing && d != qartore::core::opposite(facing)) entrant.intent = ControllerIntent{d};
      // A live snake's entrant takes no other kind of order.
      continue;
    }
    if (mode == "crossing" && actor->node_type() == simulation::chicken_type() && alive) {
      entrant.intent = ControllerIntent{d};
    }
  }
}

// Without a world there is nothing to scale, and that counts as success.
qartore::scene::SceneResult<void> GameSession::set_time_scale(float scale) {
  if (!world_node) return {};
  qartore::scene::SceneNode* world_actor = scene.node_mut(*world_node);
  if (world_actor == nullptr) return {};
  const float s = std::max(scale, 0.0f);
  using qartore::attributes::AttributeValue;
  if (auto set = world_actor->set_attribute(simulation::attr_world_time_scale(), AttributeValue(s)); !set) {
    return qartore::scene::scene_fail(qartore::scene::SceneError::attribute(std::move(set.error())));
  }
  // The catch-up limit grows with the scale but never falls below 0.25: scale 3 gives 0.1 and is
  // raised to 0.25, scale 15 gives 0.5. The two meet at scale 7.5.
  if (auto set = world_actor->set_attribute(simulation::attr_world_max_catch_up(),
                                            AttributeValue(std::max(s / 30.0f, 0.25f)));
      !set) {
    return qartore::scene::scene_fail(qartore::scene::SceneError::attribute(std::move(set.error())));
  }
  return {};
}

}  // namespace qarto::game::session
