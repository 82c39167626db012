// The game's cards: registration, the court portraits' composite sync, the
// jack's J and the portrait's pose, and court cards drawn by the renderer.
#include <gtest/gtest.h>

#include "qarto/accessory/accessory.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qarto/registry/registry.hpp"
#include "qarto/render/resources.hpp"
#include "qarto/table/card.hpp"
#include "qarto/table/table.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/viewport.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene_renderer/renderer.hpp"
#include "qartore/table/card.hpp"
#include "qartore/table/table.hpp"
#include "tests/qartore/render/cell_printing.hpp"
#include "tests/qartore/scene/registry_scene.hpp"

namespace {

using qartore::attributes::AttributeValue;
using qartore::core::NodeId;
using qartore::core::Vec2i;
using qartore::scene::SceneError;
using Rows = std::vector<std::string>;
namespace card = qartore::table;
namespace game = qarto::table;

// The comma expression runs install() while the file's globals are initialised and then yields
// true for the constant to hold. This puts the game's resources in place before a test body runs.
const bool court_resources_installed = (qarto::game_resources::install(), true);

// Builds a new registry for each call and moves it out, so a test owns its registry and changes to
// it do not reach other tests. EXPECT is used because the function returns a value.
qartore::scene::TypeRegistry game_registry() {
  auto registry = qarto::registry::full_registry();
  EXPECT_TRUE(registry);
  return std::move(*registry);
}

// Wraps accessory paths in a list value. The element kind is given separately from the items, so
// an empty list would still be a list of strings.
AttributeValue crowns(std::initializer_list<std::string_view> paths) {
  std::vector<AttributeValue> items;
  for (const std::string_view path : paths) items.push_back(AttributeValue::string(std::string(path)));
  return AttributeValue::list(qartore::attributes::KindIndex::String, std::move(items));
}

// A scene with one card, built on the full game registry. Tests change the card, call sync() to
// bring its internal children into step, and then read them through part() and parts().
// card_glyphs() shows the card's own drawing, while frame() shows the whole composite.
struct Table : scene_test::RegistryScene {
  NodeId card_id;

  // The side is left at its default, so a card starts face up unless a test sets it to the back.
  Table(std::int32_t w, std::int32_t h, std::string_view rank, std::string_view suit = "hearts")
      : RegistryScene(game_registry()) {
    card_id = add(card::card_type(), scene_test::box(0, 0, w, h));
    set_text(card::attr_card_rank(), rank);
    set_text(card::attr_card_suit(), suit);
  }
  void set_text(const qartore::attributes::AttributeId& id, std::string_view text) {
    set(card_id, id, AttributeValue::string(std::string(text)));
  }
  qartore::scene::SceneResult<void> sync() { return qartore::scene::sync_composites(scene, registry); }
  // Looks among the card's internal children by node name and gives nullopt when there is no
  // match, which is how a missing part shows up.
  std::optional<NodeId> part(std::string_view name) const {
    return qartore::scene::internal_child(scene, card_id, [&](const qartore::scene::SceneNode& child) {
      return child.attr_str(qartore::scene::attr_node_name(), "") == name;
    });
  }
  // Counts the children without a filter. The tests add none of their own to this card, so the
  // number equals the parts made by the sync.
  std::size_t parts() const { return node(card_id).children().size(); }
  // Calls the card's render function directly, without the renderer and without its children.
  // Portrait, portal and overlay therefore do not appear in these rows.
  Rows card_glyphs(std::uint64_t beat = 0) const {
    qartore::renderer::RenderContext context;
    context.beat = beat;
    return qartore::render::frame_rows(*game::render_game_card(node(card_id), context)->buffer);
  }
  // Draws one complete frame at the card's own size, so the result holds the card and nothing
  // around it. The renderer is passed in because its caches have to outlive a single frame for the
  // tests that count misses.
  qartore::renderer::SharedBuffer frame(qartore::renderer::Renderer& renderer, std::uint64_t beat) {
    const qartore::core::Size3i size = node(card_id).bounds().size;
    renderer.begin_frame();
    qartore::renderer::RenderContext context;
    context.resources = registry.resources().get();
    context.beat = beat;
    // The callback returns the same context whatever node is asked for, so card and parts are
    // drawn at the same beat.
    auto drawn = renderer.render_scene(scene, registry, scene.root(), size.width, size.height,
                                       [&](NodeId) { return context; });
    renderer.end_frame();
    return drawn;
  }
};

// The type's first specs: the registry chain appends its own after them.
std::vector<std::string> spec_ids_of(const qartore::scene::NodeTypeRegistration& registration, std::size_t count) {
  std::vector<std::string> ids;
  for (const auto& spec : registration.specs) ids.emplace_back(spec.id.as_str());
  // Taking the minimum stops resize from padding a short list with empty strings, so a missing
  // spec shows up as a shorter list.
  ids.resize(std::min(ids.size(), count));
  return ids;
}

// Pins what the rest of the game relies on: the order of the first attributes, the render and sync
// functions, and which types depend on the beat.
TEST(GameTableRegistration, TheCardsAdditionsAndTheCourtTypes) {
  const qartore::scene::TypeRegistry registry = game_registry();
  const auto* card_type = registry.node_type(card::card_type());
  ASSERT_NE(card_type, nullptr);
  EXPECT_EQ(spec_ids_of(*card_type, 4), (Rows{"card.suit", "card.rank", "card.side", "snake.accessories"}));
  EXPECT_EQ(card_type->render, game::render_game_card);
  EXPECT_EQ(card_type->composite_sync, game::sync_card_composite);
  // The drawing changes with the beat, so a picture cached for one beat must not be used for
  // another.
  EXPECT_TRUE(card_type->default_sensitivity.beat);

  const auto* portrait = registry.node_type(game::court_portrait_type());
  ASSERT_NE(portrait, nullptr);
  EXPECT_EQ(portrait->label, "court portrait source");
  EXPECT_EQ(spec_ids_of(*portrait, 2), (Rows{"card.suit", "snake.accessories"}));
  EXPECT_TRUE(portrait->render_boundary);
  EXPECT_TRUE(portrait->default_sensitivity.beat);

  const auto* overlay = registry.node_type(game::court_overlay_type());
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->label, "court card overlay");
  EXPECT_EQ(spec_ids_of(*overlay, 2), (Rows{"card.suit", "card.rank"}));
  // Index 1 is card.rank, as the id check above has just shown.
  EXPECT_EQ(overlay->specs[1].default_value, AttributeValue::string("queen"));
  EXPECT_FALSE(overlay->render_boundary);
  // The whole struct is compared, so making the overlay depend on any part of the context fails
  // here.
  EXPECT_EQ(overlay->default_sensitivity, qartore::scene::RenderContextSensitivity{});
}

TEST(GameTableRegistration, ThePiecesThenThePortraitThenTheOverlay) {
  // A type taken beforehand stops the registration there.
  const qartore::attributes::NodeTypeId order[] = {card::card_type(), game::court_portrait_type(),
                                                   game::court_overlay_type()};
  // Blocks one type per round. With taken = 1 the portrait's id is occupied: the card is
  // registered, the portrait fails, and the overlay is never reached.
  for (std::size_t taken = 0; taken < std::size(order); ++taken) {
    auto registry = qartore::scene::TypeRegistry::with_core_types_and_page_attributes({});
    ASSERT_TRUE(registry);
    ASSERT_TRUE(registry->register_type(qartore::scene::NodeTypeRegistration(order[taken], "taken")));
    const auto done = game::register_table_types(*registry);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), (SceneError{SceneError::DuplicateNodeType{order[taken]}}));
    for (std::size_t i = 0; i < std::size(order); ++i) {
      // The blocked id is present through the setup above, so its presence says nothing about the
      // registration.
      if (i == taken) continue;
      // Types before the blocked one stay registered after the failure, and later ones must be
      // absent; nothing is rolled back.
      EXPECT_EQ(registry->node_type(order[i]) != nullptr, i < taken) << taken << " " << i;
    }
  }
}

// Both limits are probed from just below: 11 × 9 is too narrow and 12 × 8 too low, while 12 × 9 is
// the smallest card that gets a pose.
TEST(CourtCards, JackPoses) {
  EXPECT_FALSE(game::jack_pose(11, 9));
  EXPECT_FALSE(game::jack_pose(12, 8));
  const auto small = game::jack_pose(12, 9);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->width, 1);
  // The points run from the top of the stem to the end of the hook: down column 3 from row 3 to
  // row 5, left to column 2, then up to row 4.
  EXPECT_EQ(small->points, (std::array<Vec2i, 4>{Vec2i{3, 3}, Vec2i{3, 5}, Vec2i{2, 5}, Vec2i{2, 4}}));
  const auto large = game::jack_pose(80, 70);
  ASSERT_TRUE(large);
  EXPECT_EQ(large->width, 8);
  // h = 40, f = 8, e = 17, centres 19 and 34: right 32 → 28, left 8 → 12,
  // top 8 → 17, bottom 61 → 52, hook 44 → 41.
  EXPECT_EQ(large->points, (std::array<Vec2i, 4>{Vec2i{28, 17}, Vec2i{28, 52}, Vec2i{12, 52}, Vec2i{12, 41}}));
  // Clubs and hearts keep the order (head at the hook), the others reverse it.
  EXPECT_EQ(qarto::skins::fitted_jack(small->points, true).cell_trail().front(), (Vec2i{2, 4}));
  // Without the flag the trail starts at the first pose point, the top of the stem; with it, the
  // trail started at the last one, (2, 4).
  EXPECT_EQ(qarto::skins::fitted_jack(small->points, false).cell_trail().front(), (Vec2i{3, 3}));
}

TEST(CourtCards, PortraitPoses) {
  // Pairs of portrait width and expected snake width. The step is sharp: 42 columns still give 4
  // and 43 give 8, and 200 columns give no more than that.
  const std::pair<std::int32_t, std::int32_t> widths[] = {{7, 1}, {8, 1}, {14, 2}, {21, 2}, {28, 4}, {42, 4}, {43, 8}, {200, 8}};
  for (const auto& [w, t] : widths) EXPECT_EQ(game::portrait_snake_width(w), t) << w;
  // The path starts at row 11 of a portrait with 10 rows, below the visible area, so the body
  // comes in across the bottom edge. It ends at the head, (2, 5).
  const auto points = game::portrait_pose(8, 10).path.points();
  EXPECT_EQ(points, (std::vector<qartore::core::Vec2f>{{1, 11}, {1, 6}, {1, 5}, {2, 5}}));
  // From 48 columns the turn steps W / 16 back from the head.
  EXPECT_EQ(game::portrait_pose(64, 24).path.points(),
            (std::vector<qartore::core::Vec2f>{{19, 32}, {19, 12}, {20, 11}, {24, 11}}));
}

// Widens an existing card instead of making a new one, so the sync has to add parts to a node that
// had none.
TEST(CourtCards, AQueenWidenedToEightColumnsGainsItsPortrait) {
  Table table(7, 10, "queen");
  ASSERT_TRUE(table.sync());
  // Seven columns are one too few for a portrait, so the card draws its own Q in the middle.
  EXPECT_EQ(table.parts(), 0u);
  EXPECT_EQ(table.card_glyphs()[5], "│  Q  │");

  table.scene.node_mut(table.card_id)->set_bounds(scene_test::box(0, 0, 8, 10));
  ASSERT_TRUE(table.sync());
  ASSERT_EQ(table.parts(), 3u);
  // Part names end in the card's id, which keeps the parts of different cards apart. Changing the
  // name format also breaks the portal's reference checked below.
  const std::string id = std::to_string(table.card_id.value);
  const auto portrait = table.part("__card_portrait_" + id);
  const auto portal = table.part("__card_portrait_portal_" + id);
  const auto overlay = table.part("__card_portrait_overlay_" + id);
  ASSERT_TRUE(portrait && portal && overlay);
  EXPECT_EQ(table.node(*portrait).node_type(), game::court_portrait_type());
  EXPECT_TRUE(table.node(*portrait).render_boundary());
  EXPECT_EQ(table.node(*portrait).bounds(), scene_test::box(0, 0, 8, 10));
  EXPECT_EQ(table.node(*portrait).attr_str(card::attr_card_suit(), ""), "hearts");
  EXPECT_EQ(table.node(*portal).node_type(), qartore::gui::viewport_type());
  EXPECT_EQ(table.node(*portal).local_position(), (qartore::core::Vec3i{1, 1, 0}));
  // The portal leaves the card's border free: it starts at (1, 1), and 8 × 10 less one cell on
  // each side is 6 × 8.
  EXPECT_EQ(table.node(*portal).bounds(), scene_test::box(0, 0, 6, 8));
  EXPECT_FALSE(table.node(*portal).render_flip_x());
  // The portal refers to its portrait by node name, so both parts must be built from the same
  // name.
  EXPECT_EQ(*table.node(*portal).stored_attribute(qartore::gui::attr_gui_viewport_source()),
            AttributeValue::node_name("__card_portrait_" + id));
  EXPECT_EQ(table.node(*overlay).attr_str(card::attr_card_rank(), ""), "queen");
  for (const NodeId part : {*portrait, *portal, *overlay}) EXPECT_TRUE(table.node(part).internal());
  // The card itself keeps only its bordered blank face.
  EXPECT_EQ(table.card_glyphs()[5], "│      │");

  // In step: a second sync changes nothing.
  const std::uint64_t version = table.scene.content_version();
  ASSERT_TRUE(table.sync());
  EXPECT_EQ(table.scene.content_version(), version);
}

// Takes one card from face up to face down, so the second sync has to remove the parts that the
// first one made.
TEST(CourtCards, KingsAreMirroredAndFaceDownCardsLoseTheirPortraits) {
  Table table(10, 12, "king", "spades");
  ASSERT_TRUE(table.sync());
  const auto portal = table.part("__card_portrait_portal_" + std::to_string(table.card_id.value));
  ASSERT_TRUE(portal);
  // A king is flipped left to right but not top to bottom; the queen's portal above had no
  // horizontal flip.
  EXPECT_TRUE(table.node(*portal).render_flip_x());
  EXPECT_FALSE(table.node(*portal).render_flip_y());

  table.set_text(card::attr_card_side(), "back");
  ASSERT_TRUE(table.sync());
  EXPECT_EQ(table.parts(), 0u);
  // Ten columns: a border on each side and four repeats of the two-glyph back pattern between
  // them.
  EXPECT_EQ(table.card_glyphs()[1], "│/\\/\\/\\/\\│");
}

TEST(CourtCards, AccessoriesPassToThePortrait) {
  Table worn(12, 12, "king");
  // The list is set on the card, never on the portrait, so finding it there proves that the sync
  // copied it.
  worn.set(worn.card_id, qarto::accessory::attr_snake_accessories(), crowns({"accessories/king-crown.json"}));
  ASSERT_TRUE(worn.sync());
  const auto portrait = worn.part("__card_portrait_" + std::to_string(worn.card_id.value));
  EXPECT_EQ(*worn.node(*portrait).stored_attribute(qarto::accessory::attr_snake_accessories()),
            crowns({"accessories/king-crown.json"}));

  // A card without the list (its node declares only the card's own
  // attributes) leaves the portrait's own.
  scene_test::RegistryScene bare(game_registry());
  const auto queen = bare.scene.add_typed_node(bare.scene.root(), card::card_type(), {},
                                               scene_test::box(0, 0, 12, 12), card::card_attributes());
  ASSERT_TRUE(queen);
  bare.set(*queen, card::attr_card_rank(), AttributeValue::string("queen"));
  ASSERT_TRUE(qartore::scene::sync_composites(bare.scene, bare.registry));
  // Finds the portrait by type, since the helper that looks up names belongs to the other fixture.
  const auto own = qartore::scene::internal_child(bare.scene, *queen, [](const qartore::scene::SceneNode& c) {
    return c.node_type() == game::court_portrait_type();
  });
  ASSERT_TRUE(own);
  bare.set(*own, qarto::accessory::attr_snake_accessories(), crowns({"accessories/queen-crown.json"}));
  // This second sync is the one that matters: it finds no list on the card and must neither clear
  // nor replace the portrait's value.
  ASSERT_TRUE(qartore::scene::sync_composites(bare.scene, bare.registry));
  EXPECT_EQ(*bare.node(*own).stored_attribute(qarto::accessory::attr_snake_accessories()),
            crowns({"accessories/queen-crown.json"}));
}

TEST(CourtCards, AnUnregisteredPartIsTheRegistrysError) {
  // The table types alone: no viewport type to make the portal of.
  auto registry = qartore::scene::TypeRegistry::with_core_types_and_page_attributes({});
  ASSERT_TRUE(registry);
  ASSERT_TRUE(game::register_table_types(*registry));
  scene_test::RegistryScene scene(std::move(*registry));
  // Nine columns are wide enough for a court card to need its parts, so the sync must try to make
  // a portal.
  const NodeId king = scene.add(card::card_type(), scene_test::box(0, 0, 9, 9));
  scene.set(king, card::attr_card_rank(), AttributeValue::string("king"));
  const auto done = qartore::scene::sync_composites(scene.scene, scene.registry);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), (SceneError{SceneError::MissingNodeType{qartore::gui::viewport_type()}}));
  // The sync function is called directly here with an id that the scene does not hold, and must
  // report the missing node rather than the missing type.
  EXPECT_EQ(game::sync_card_composite(scene.scene, NodeId{999}, scene.registry).error(), SceneError::missing_node(NodeId{999}));
}

TEST(CourtCards, JacksAndOneRowCards) {
  Table small(11, 9, "jack", "clubs");
  // One column short of the 12 × 9 needed for a pose, so the middle stays blank and the card
  // carries just its corner marks, with rank and suit in reverse order at the bottom right.
  EXPECT_EQ(small.card_glyphs(), (Rows{"┌─────────┐", "│J        │", "│♣        │", "│         │", "│         │",
                                       "│         │", "│        ♣│", "│        J│", "└─────────┘"}));
  Table jack(12, 9, "jack", "clubs");
  const Rows drawn = jack.card_glyphs();
  // The pose for 12 × 9 covers rows 3 to 5, so row 4 cannot be blank between its borders. The
  // exact glyphs are left open.
  EXPECT_NE(drawn[4], "│          │") << drawn[4];
  // A one-row portal court card: the bottom corners overwrite the top ones.
  Table flat(10, 1, "queen");
  EXPECT_EQ(flat.card_glyphs(), (Rows{"└────────┘"}));
}

// Calls the render functions directly with a default context, so neither the renderer nor its
// caches play a part.
TEST(CourtCards, PortraitsAndOverlays) {
  qartore::scene::TypeRegistry registry = game_registry();
  scene_test::RegistryScene scene(std::move(registry));
  // Seven columns, one below the portrait's minimum: the result is a plain white buffer, not an
  // error or a null one.
  const NodeId narrow = scene.add(game::court_portrait_type(), scene_test::box(0, 0, 7, 6));
  const auto plain = game::render_court_portrait_source(scene.node(narrow), {});
  ASSERT_TRUE(plain);
  for (const auto& cell : plain->buffer->cells()) {
    EXPECT_EQ(*cell.glyph.text(), " ");
    EXPECT_EQ(cell.bg, card::card_white);
  }
  const NodeId wide = scene.add(game::court_portrait_type(), scene_test::box(0, 0, 8, 10));
  const auto snake = game::render_court_portrait_source(scene.node(wide), {});
  ASSERT_TRUE(snake);
  // The snake enters from below, up column 1 (sheet columns 2 and 3).
  const auto on_white = [&](std::int32_t x, std::int32_t y) { return snake->buffer->get(x, y)->bg == card::card_white; };
  // One coloured cell of the two is enough, so the check also holds where the body covers half of
  // the column.
  EXPECT_FALSE(on_white(2, 9) && on_white(3, 9));
  // Cells away from the body must keep the card's white, which rules out a snake that fills the
  // whole portrait.
  EXPECT_TRUE(on_white(0, 9) && on_white(7, 9) && on_white(6, 0));
  const NodeId overlay = scene.add(game::court_overlay_type(), scene_test::box(0, 0, 8, 7));
  // Neither rank nor suit is set, so the defaults appear: queen and spades. The marks are placed
  // point-symmetrically: on 8 × 7 the Q at (1, 1) has its partner at (8 - 1 - 1, 7 - 1 - 1) = (6,
  // 5).
  EXPECT_EQ(qartore::render::frame_rows(*game::render_court_overlay_node(scene.node(overlay), {})->buffer),
            (Rows{"........", ".Q......", ".♠......", "........", "......♠.", "......Q.", "........"}));
}

// Runs the full path, from accessory list through sync and portal to a finished frame, and then
// checks how the caches react to the beat.
TEST(CourtCards, ACrownedKingThroughTheRenderer) {
  Table table(16, 12, "king", "hearts");
  table.set(table.card_id, qarto::accessory::attr_snake_accessories(), crowns({"accessories/king-crown.json"}));
  ASSERT_TRUE(table.sync());
  // One renderer serves the three frames below, because the first has to fill the caches that the
  // second replays.
  qartore::renderer::Renderer renderer;
  const auto first = table.frame(renderer, 0);
  ASSERT_TRUE(first);
  const Rows rows = qartore::render::frame_rows(*first);
  EXPECT_EQ(rows[0], "┌──────────────┐");
  // substr counts bytes: the border glyph takes three in UTF-8 and the K one, so four bytes are
  // two columns.
  EXPECT_EQ(rows[1].substr(0, 4), "│K");

  // The same beat replays from the caches; a new beat draws the portrait again.
  const auto again = table.frame(renderer, 0);
  EXPECT_EQ(*again, *first);
  // The first frame had to fill the caches, so a zero here also means that the count covers the
  // latest frame and not a running total.
  EXPECT_EQ(renderer.counts().render_cache_misses, 0u);
  (void)table.frame(renderer, 1);
  EXPECT_GT(renderer.counts().render_cache_misses, 0u);

  // Crowned and bare kings differ.
  Table bare(16, 12, "king", "hearts");
  ASSERT_TRUE(bare.sync());
  // A separate renderer keeps anything cached for the crowned king out of the bare king's frame.
  qartore::renderer::Renderer other;
  // Size, rank, suit and beat are the same in both frames, so the crown is what makes them differ.
  EXPECT_NE(*bare.frame(other, 0), *first);
}

}  // namespace
