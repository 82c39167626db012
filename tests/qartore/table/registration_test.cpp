// The table pieces' registration: six types in a fixed order, their labels
// and attribute lists, and the options the playing card takes.
#include <gtest/gtest.h>

#include "qartore/attributes/spec.hpp"
#include "qartore/table/backgammon_board.hpp"
#include "qartore/table/card.hpp"
#include "qartore/table/counter.hpp"
#include "qartore/table/die.hpp"
#include "qartore/table/domino.hpp"
#include "qartore/table/grid_board.hpp"
#include "tests/qartore/table/piece_scene.hpp"

namespace {

using namespace qartore;
using attributes::NodeTypeId;

// The order is part of the test: it is the order in which the types must be registered, and the
// tests below pick types by their index here.
const std::vector<NodeTypeId> piece_types{
    table::backgammon_board::backgammon_board_type(), table::grid_board::grid_board_type(),
    table::domino::domino_type(),                     table::counter::counter_type(),
    table::die::die_type(),                           table::card_type(),
};

// The ids keep the order of the specs, so comparing the lists checks the order of the attributes
// as well as their presence.
std::vector<std::string> spec_ids(const scene::NodeTypeRegistration& registration) {
  std::vector<std::string> ids;
  for (const attributes::AttributeSpec& spec : registration.specs) ids.emplace_back(spec.id.as_str());
  return ids;
}

TEST(TableRegistration, SixTypesInOrder) {
  // A type taken beforehand stops the registration there: the types before
  // it are registered, none after it.
  for (std::size_t taken = 0; taken < piece_types.size(); ++taken) {
    // Each round needs a fresh registry, since a registration that stops halfway leaves its
    // earlier types behind.
    auto registry = scene::TypeRegistry::with_core_types_and_page_attributes({});
    ASSERT_TRUE(registry);
    ASSERT_TRUE(registry->register_type(scene::NodeTypeRegistration(piece_types[taken], "taken")));
    const auto done = table::register_table_types_with_options(*registry, {});
    ASSERT_FALSE(done);
    // The error has to name the very type that was taken, not merely report a failure.
    EXPECT_EQ(done.error(), (scene::SceneError{scene::SceneError::DuplicateNodeType{piece_types[taken]}}));
    for (std::size_t i = 0; i < piece_types.size(); ++i) {
      // The taken type is present because it was registered by hand above, so finding it says
      // nothing about the order.
      if (i == taken) continue;
      // With taken = 2, the domino, the backgammon board and the grid board must be found, while
      // the counter, the die and the card must be missing.
      EXPECT_EQ(registry->node_type(piece_types[i]) != nullptr, i < taken) << piece_types[i].as_str();
    }
  }
}

TEST(TableRegistration, LabelsAttributesAndHooks) {
  const scene::TypeRegistry registry = table_test::piece_registry();
  struct Row {
    NodeTypeId type;
    std::string_view label;
    std::vector<std::string> ids;
  };
  const Row rows[] = {
      {piece_types[0], "backgammon board",
       {"backgammon.field", "backgammon.red", "backgammon.white", "backgammon.wood"}},
      {piece_types[1], "grid board",
       {"grid_board.markings", "grid_board.rows", "grid_board.columns", "grid_board.light", "grid_board.dark"}},
      {piece_types[2], "domino", {"domino.first", "domino.second", "domino.body", "domino.pips"}},
      {piece_types[3], "counter", {"counter.colour", "counter.thickness", "counter.stack"}},
      {piece_types[4], "die", {"die.value", "die.body", "die.pips"}},
      {piece_types[5], "playing card", {"card.suit", "card.rank", "card.side"}},
  };
  for (const Row& row : rows) {
    const auto* registration = registry.node_type(row.type);
    // This has to be an ASSERT, because the checks that follow read through the pointer.
    ASSERT_NE(registration, nullptr) << row.type.as_str();
    EXPECT_EQ(registration->label, row.label);
    EXPECT_EQ(spec_ids(*registration), row.ids) << row.type.as_str();
    EXPECT_NE(registration->render, nullptr);
    EXPECT_EQ(registration->composite_sync, nullptr);
    for (const auto& spec : registration->specs) EXPECT_EQ(spec.runtime_state, 0) << spec.id.as_str();
    scene::RenderContextSensitivity sensitivity;
    // Only the card is sensitive to the beat. Comparing the whole struct also catches any other
    // field that differs from its default.
    sensitivity.beat = row.type == table::card_type();
    EXPECT_EQ(registration->default_sensitivity, sensitivity) << row.type.as_str();
  }
  // Without options the card is the engine's own.
  EXPECT_EQ(registry.node_type(table::card_type())->render, table::render_card);
  const auto* counter = registry.node_type(table::counter::counter_type());
  // Index 1 is counter.thickness, the second id in the counter's row above. Moving an attribute
  // would break these lines too.
  EXPECT_EQ(counter->specs[1].default_value, attributes::AttributeValue(0.16f));
  EXPECT_EQ(counter->specs[1].label, "thickness / diameter (0.04-0.5)");
  EXPECT_EQ(registry.node_type(table::die::die_type())->specs[1].default_value,
            attributes::AttributeValue(render::Color{244, 235, 210}));
}

// Only the addresses of this function and no_sync matter: the test below compares the registered
// hooks with them and calls neither.
std::optional<renderer::LayerRequest> no_card(const scene::SceneNode&, const renderer::RenderContext&) {
  return std::nullopt;
}
scene::SceneResult<void> no_sync(scene::Scene&, core::NodeId, const scene::TypeRegistry&) { return {}; }

TEST(TableRegistration, TheCardTakesTheOptions) {
  table::TableTypeOptions options;
  // The extra attribute must come after the card's own three, not replace them or go in front.
  options.extra_card_attributes.push_back(attributes::spec::int_attr(attributes::AttributeId("card.extra"), "extra", 2));
  options.card_render = no_card;
  options.card_sync = no_sync;
  const scene::TypeRegistry registry = table_test::piece_registry(std::move(options));
  const auto* card = registry.node_type(table::card_type());
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(spec_ids(*card), (std::vector<std::string>{"card.suit", "card.rank", "card.side", "card.extra"}));
  // The hooks are compared with the functions themselves, since options has been moved from by
  // now.
  EXPECT_EQ(card->render, no_card);
  EXPECT_EQ(card->composite_sync, no_sync);
}

TEST(TableRegistration, EveryPieceWithoutWidthOrHeightDrawsNothing) {
  for (const NodeTypeId& type : piece_types) {
    // Zero width, zero height and a negative width are tried apart, each with the other side
    // positive, so a check of one side alone would not pass.
    for (const auto& [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{-3, 4}}) {
      const table_test::Piece piece(type, w, h);
      EXPECT_FALSE(piece.layer()) << type.as_str() << " " << w << " x " << h;
    }
  }
}

TEST(TableRegistration, BoxesTooLargeForABufferDrawNothing) {
  for (const NodeTypeId& type : piece_types) {
    // Each side fits in std::int32_t, but the area is 2^59 cells. Multiplied in 32 bits it would
    // not fit, so the size check has to work with a wider type or test before multiplying.
    const table_test::Piece piece(type, 1 << 30, 1 << 29);
    EXPECT_FALSE(piece.layer()) << type.as_str();
  }
}

}  // namespace
