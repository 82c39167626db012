// The beat at which a game's picture may next change by its clock alone:
// built-in games are played, and now and then the picture drawn at a beat is
// compared with fresh renders at each beat to come. No beat before the
// foreseen one may show a change. Each case adds to the world what reads the
// clock in its own way (a snake in the spotlight, a zapped chicken, a sprite
// with frames of a few beats, a node that reads the time, hidden or shown).
#include "qarto/game/session/picture_outlook.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qarto/simulation/index.hpp"
#include "qarto/simulation/render.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/sprite_node/sprite_node.hpp"
#include "qartore/teletext/viewer/ids.hpp"
#include "tests/qarto/game/session/played_frames.hpp"

namespace qarto::game::session {
namespace {

using qartore::attributes::AttributeValue;
using qartore::core::Box3i;
using qartore::core::NodeId;
using qartore::renderer::Renderer;
using qartore::renderer::SharedBuffer;
using qartore::scene::TypeRegistry;

// How far ahead each picture is compared: past a whole blink of every snake.
constexpr std::uint64_t horizon = 60;

SharedBuffer draw(GameSession& s, Renderer& renderer, const TypeRegistry& registry, std::uint64_t beat) {
  const auto context = [&](NodeId) {
    qartore::renderer::RenderContext made;
    made.beat = beat;
    made.time = static_cast<float>(beat) / 10.0f;
    return made;
  };
  const auto no_overrides = [](NodeId) { return std::optional<qartore::renderer::LayerRequest>{}; };
  auto picture = s.render(renderer, registry, context, no_overrides);
  EXPECT_TRUE(picture) << picture.error().message();
  return picture ? *picture : nullptr;
}

// A node of `type` added to the world at (x, y), with `values` set.
NodeId add_to_world(GameSession& s, const TypeRegistry& registry, qartore::attributes::NodeTypeId type,
                    qartore::core::Vec3i at, qartore::core::Size3i size,
                    const std::vector<std::pair<qartore::attributes::AttributeId, AttributeValue>>& values) {
  const auto* registration = registry.node_type(type);
  EXPECT_NE(registration, nullptr);
  auto added = s.scene.add_typed_node(*s.world_node, type, at, Box3i{{0, 0, 0}, size}, registration->specs);
  EXPECT_TRUE(added) << added.error().message();
  for (const auto& [id, value] : values) EXPECT_TRUE(s.scene.node_mut(*added)->set_attribute(id, value));
  return *added;
}

// How far ahead a case's pictures are foreseen to stand.
enum class Foresight : std::uint8_t {
  // Anything up to what the fresh renders allow.
  Any,
  // The next beat: something moves at every beat.
  EveryBeat,
  // Several beats on average: only snakes read the beat, and they blink
  // twice in 53 beats each.
  Blinks,
};

// What a case changes in the world before the pictures are compared, and
// takes back after: the game plays on as it would have.
struct Case {
  const char* name;
  // Handed the number of the look, from 0.
  std::function<std::function<void()>(GameSession&, const TypeRegistry&, int)> change;
  Foresight foresight = Foresight::Any;
};

std::function<void()> removing(GameSession& s, NodeId node) {
  return [&s, node] { ASSERT_TRUE(s.scene.remove_node_subtree(node)); };
}

const Case cases[] = {
    {"as played", [](GameSession&, const TypeRegistry&, int) { return std::function<void()>([] {}); }},
    {"the snakes alone",
     [](GameSession& s, const TypeRegistry&, int) {
       // The scenery's sprites move on every few beats; hidden, they are not drawn.
       std::vector<NodeId> hidden;
       for (const NodeId node : s.scene.nodes_of_type(qartore::sprite_node::sprite_node_type())) {
         if (s.scene.node(node)->hidden()) continue;
         s.scene.node_mut(node)->set_hidden(true);
         hidden.push_back(node);
       }
       return std::function<void()>([&s, hidden] {
         for (const NodeId node : hidden) s.scene.node_mut(node)->set_hidden(false);
       });
     },
     Foresight::Blinks},
    {"a sprite of the scenery animated at every other look",
     [](GameSession& s, const TypeRegistry&, int look) {
       // Its animation is kept by the outlook while the node stands: the
       // change, and taking it back, must be seen.
       const std::vector<NodeId> sprites = s.scene.nodes_of_type(qartore::sprite_node::sprite_node_type());
       if (sprites.empty() || look % 2 == 1) return std::function<void()>([] {});
       const NodeId sprite = sprites.front();
       const AttributeValue before = *s.scene.node(sprite)->stored_attribute(qartore::sprite_node::attr_sprite_path());
       EXPECT_TRUE(s.scene.node_mut(sprite)->set_attribute(qartore::sprite_node::attr_sprite_path(),
                                                           AttributeValue::string("sprites/effects/bubble/rise")));
       return std::function<void()>([&s, sprite, before] {
         EXPECT_TRUE(s.scene.node_mut(sprite)->set_attribute(qartore::sprite_node::attr_sprite_path(), before));
       });
     }},
    {"a snake in the spotlight",
     [](GameSession& s, const TypeRegistry&, int) {
       const simulation::WorldIndex index = simulation::WorldIndex::build(s.scene, *s.world_node);
       EXPECT_FALSE(index.snake_shapes().empty());
       const NodeId snake = index.snake_shapes().begin()->first;
       EXPECT_TRUE(s.scene.node_mut(snake)->set_attribute(simulation::attr_actor_spotlight(), AttributeValue(true)));
       return std::function<void()>([&s, snake] {
         EXPECT_TRUE(
             s.scene.node_mut(snake)->set_attribute(simulation::attr_actor_spotlight(), AttributeValue(false)));
       });
     },
     Foresight::EveryBeat},
    {"a zapped chicken",
     [](GameSession& s, const TypeRegistry& registry, int) {
       return removing(s, add_to_world(s, registry, simulation::chicken_type(), {6, 3, 0}, {2, 1, 1},
                                       {{qartore::animator::attr_actor_animation(), AttributeValue::string("zap")}}));
     },
     Foresight::EveryBeat},
    {"a sprite of four beats a frame",
     [](GameSession& s, const TypeRegistry& registry, int) {
       return removing(s, add_to_world(s, registry, qartore::sprite_node::sprite_node_type(), {10, 4, 0}, {4, 3, 1},
                                       {{qartore::sprite_node::attr_sprite_path(),
                                         AttributeValue::string("sprites/effects/bubble/rise")},
                                        {qartore::sprite_node::attr_sprite_beats_per_frame(), AttributeValue(4)}}));
     }},
    {"a node that reads the time",
     [](GameSession& s, const TypeRegistry& registry, int) {
       return removing(s, add_to_world(s, registry, qartore::teletext::viewer::teletext_type(), {2, 2, 0}, {8, 4, 1}, {}));
     },
     Foresight::EveryBeat},
    {"a hidden node that reads the time",
     [](GameSession& s, const TypeRegistry& registry, int) {
       const NodeId node = add_to_world(s, registry, qartore::teletext::viewer::teletext_type(), {2, 2, 0}, {8, 4, 1}, {});
       s.scene.node_mut(node)->set_hidden(true);
       return removing(s, node);
     }},
};

TEST(PictureOutlook, NoBeatBeforeTheForeseenOneChangesThePicture) {
  const testing_support::PlayedRun runs[] = {
      {"game/attract_session.json", 1, 240},
      {"game/chonk_probe_session.json", 3, 240},
      {"game/nokia_session.json", 17, 240},
  };
  for (const Case& c : cases) {
    for (const testing_support::PlayedRun& run : runs) {
      PictureOutlook outlook;
      int looked = 0;
      std::uint64_t beats_skipped = 0;
      testing_support::play_checking(run.file, run.seed, run.frames, [&](GameSession& s, const auto& registry, int frame) {
        if (frame % 37 != 36) return true;
        const std::string where = std::string(c.name) + ", " + run.file + " frame " + std::to_string(frame);
        const std::function<void()> undo = c.change(s, registry, looked);
        const auto beat = static_cast<std::uint64_t>(frame);
        Renderer renderer;
        const SharedBuffer drawn = draw(s, renderer, registry, beat);
        const std::optional<std::uint64_t> foreseen = outlook.next_beat(s, renderer, registry, beat);
        if (foreseen) {
          EXPECT_GT(*foreseen, beat) << where;
        }
        EXPECT_EQ(foreseen, PictureOutlook().next_beat(s, renderer, registry, beat)) << where << ": kept and fresh";
        if (c.foresight == Foresight::EveryBeat) {
          EXPECT_EQ(foreseen, beat + 1) << where;
        }
        for (std::uint64_t later = beat + 1; later <= beat + horizon && drawn; ++later) {
          if (foreseen && later >= *foreseen) break;
          Renderer fresh;
          const SharedBuffer now = draw(s, fresh, registry, later);
          EXPECT_TRUE(now) << where;
          if (!now) break;
          EXPECT_TRUE(*now == *drawn) << where << ": the picture changes at beat " << later << ", foreseen at "
                                      << (foreseen ? std::to_string(*foreseen) : "none");
          if (!(*now == *drawn)) break;
        }
        beats_skipped += foreseen ? *foreseen - beat - 1 : horizon;
        ++looked;
        undo();
        return true;
      });
      EXPECT_GE(looked, 5) << c.name << ", " << run.file;
      // Pictures that stand are foreseen to stand.
      if (c.foresight == Foresight::Blinks) {
        EXPECT_GT(beats_skipped, static_cast<std::uint64_t>(looked) * 3) << c.name << ", " << run.file;
      }
    }
  }
}

}  // namespace
}  // namespace qarto::game::session
