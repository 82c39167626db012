// Whole sessions for the tests of the rules that run after the world moves:
// a session built from a small fixture page, world events made by hand, and
// the rules run over them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qarto/game/session/session.hpp"
#include "qarto/scene/event.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/assets/store.hpp"
#include "qartore/resources/resources.hpp"
#include "tests/qarto/game/session/page_fixture.hpp"

namespace qarto::game::session::fixture {

// Slots four columns apart on row 8; the first `humans` take a player.
inline std::vector<Marker> snake_slots(std::size_t count, std::size_t humans = 0) {
  std::vector<Marker> markers;
  for (std::size_t i = 0; i < count; ++i) {
    markers.push_back(Marker{Vec3i{static_cast<std::int32_t>(8 * i), 8, 0}, "right", std::nullopt, i < humans,
                             "snake", 0.0f});
  }
  return markers;
}

class SessionRules : public ::testing::Test {
 protected:
  qartore::scene::TypeRegistry registry = game_registry();
  qartore::resources::RenderResources resources{std::make_unique<qartore::assets::EmptyAssetStore>(),
                                                qartore::render::OutputColorMode::Truecolor};

  GameSession build(const std::vector<Marker>& markers, GameSessionAsset asset,
                    std::vector<SerializedNode> extra = {}) {
    auto session =
        GameSession::from_asset_data(registry, document(markers, std::move(extra)), std::move(asset), 7);
    EXPECT_TRUE(session.has_value()) << session.error().debug();
    return std::move(*session);
  }

  static qartore::scene::SceneEvent world_event(qarto::scene::GameEvent event, NodeId target) {
    return {qarto::scene::scene_event_kind(std::move(event)), {}, target};
  }
  static qartore::scene::SceneEvent death_played(NodeId target) {
    return {qartore::scene::SceneEventKind::LifecycleState{"death"}, {}, target};
  }

  // The rules over `world_events`; they must succeed.
  std::vector<GameSessionEvent> handle(GameSession& session, std::vector<qartore::scene::SceneEvent> world_events = {}) {
    std::vector<GameSessionEvent> events;
    auto handled = session.handle_runtime_events(registry, resources, world_events, events);
    EXPECT_TRUE(handled.has_value()) << handled.error().debug();
    return events;
  }

  // Marks the actor dead; `still_dying` leaves its death lifecycle running.
  static void kill(GameSession& session, NodeId actor, bool still_dying = false) {
    qartore::scene::SceneNode* node = session.scene.node_mut(actor);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->set_attribute(simulation::attr_actor_state(), text("dead")).has_value());
    ASSERT_TRUE(node->set_attribute(simulation::attr_lifecycle_enabled(), AttributeValue(still_dying)).has_value());
  }
};

}  // namespace qarto::game::session::fixture
