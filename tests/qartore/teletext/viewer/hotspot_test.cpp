/*
 * Checks how the clickable parts of a teletext page take input and where they lie. Events built by
 * the helpers go straight into the handler with a scene node, and the whole response is compared,
 * so an unexpected command fails as surely as a wrong handled flag. The geometry tests need no
 * events: one walks a scene, the other a bare page record.
 */
#include "qartore/teletext/viewer/hotspot.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "qartore/gui/attrs.hpp"
#include "qartore/teletext/tti.hpp"
#include "qartore/teletext/viewer/regions.hpp"
#include "tests/qartore/teletext/fixture.hpp"
#include "tests/qartore/teletext/viewer/viewer_scene.hpp"

namespace viewer_test {
namespace {

using attributes::AttributeValue;
using scene::SceneEvent;
using scene::SceneEventKind;
using namespace teletext::viewer;

// Positions count from the target's own corner, not its parent's: the node tested below sits at
// (2, 3), yet its four cells are x 0 to 3 at y 0.
SceneEvent pointer(NodeId target, scene::PointerPhase phase, core::Vec2i at,
                   scene::PointerButton button = scene::PointerButton::Primary) {
  SceneEventKind::Pointer p;
  p.phase = phase;
  p.position = at;
  p.button = button;
  return SceneEvent{p, core::EventId{1}, target};
}

SceneEvent key(NodeId target, scene::Key k, scene::KeyPhase phase = scene::KeyPhase::Press) {
  SceneEventKind::Key e;
  e.key = std::move(k);
  e.phase = phase;
  return SceneEvent{e, core::EventId{1}, target};
}

scene::EventResponse action(NodeId target, const std::string& text) {
  scene::EventResponse response;
  response.handled = true;
  response.commands.emplace_back(scene::SceneCommand::EmitEvent{SceneEventKind::Action{text, -1}, target});
  return response;
}

// A primary press is consumed without a command; the action comes with the release, if that is
// still inside. At a width of 4, x 3 activates and x 4 does not. Keys act on press and repeat, not
// on release.
TEST(TeletextHotspot, ClicksAndKeysActivate) {
  ViewerScene s;
  for (const auto& type : {teletext_hotspot_type(), teletext_region_type(), teletext_fasttext_type()}) {
    const auto id = s.add(type, s.viewer, {2, 3, 0}, {4, 1, 1});
    s.set(id, gui::attr_gui_action(), AttributeValue::string("teletext.page:801"));
    const auto& node = s.node(id);
    const auto activated = action(id, "teletext.page:801");
    const scene::EventResponse consumed{{}, true};
    const scene::EventResponse ignored{};
    using P = scene::PointerPhase;
    const std::vector<std::pair<SceneEvent, scene::EventResponse>> cases{
        {pointer(id, P::Press, {0, 0}), consumed},
        {pointer(id, P::Press, {0, 0}, scene::PointerButton::Secondary), ignored},
        {pointer(id, P::Release, {3, 0}), activated},
        {pointer(id, P::Release, {4, 0}), ignored},
        {pointer(id, P::Release, {0, 1}), ignored},
        {pointer(id, P::Release, {-1, 0}), ignored},
        {pointer(id, P::Release, {1, 0}, scene::PointerButton::Secondary), ignored},
        {pointer(id, P::Move, {1, 0}), ignored},
        {key(id, scene::Key::named("space")), activated},
        {key(id, scene::Key::character(" ")), activated},
        {key(id, scene::Key::named("enter")), activated},
        {key(id, scene::Key::named("enter"), scene::KeyPhase::Repeat), activated},
        {key(id, scene::Key::named("enter"), scene::KeyPhase::Release), ignored},
        {key(id, scene::Key::character("a")), ignored},
        {SceneEvent{SceneEventKind::Text{" "}, core::EventId{1}, id}, ignored},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
      EXPECT_EQ(handle_teletext_hotspot(node, cases[i].first), cases[i].second) << type.as_str() << " case " << i;
    }
    s.set(id, gui::attr_gui_enabled(), AttributeValue(false));
    EXPECT_EQ(handle_teletext_hotspot(s.node(id), pointer(id, P::Release, {1, 0})), ignored);
    EXPECT_EQ(handle_teletext_hotspot(s.node(id), pointer(id, P::Press, {1, 0})), ignored);
  }
}

// Offsets of the parents count: with the holder at row 2, c lands at (0, 3) and a at (10, 5), so b
// at (2, 5) falls between them. The hotspot and the region outside the viewer are left out.
TEST(InteractiveRegions, BelowTheViewerInReadingOrder) {
  ViewerScene s;
  const auto holder = s.add(scene::default_node_type(), s.viewer, {0, 2, 0}, {80, 5, 1});
  const auto a = s.add(teletext_region_type(), holder, {10, 3, 0}, {2, 1, 1});
  const auto b = s.add(teletext_region_type(), s.viewer, {2, 5, 0}, {2, 1, 1});
  const auto c = s.add(teletext_region_type(), holder, {0, 1, 0}, {2, 1, 1});
  s.add(teletext_hotspot_type(), s.viewer, {0, 0, 0}, {2, 1, 1});
  s.add(teletext_region_type(), s.scene.root(), {0, 0, 0}, {2, 1, 1});
  EXPECT_EQ(interactive_regions(s.scene, s.viewer), (std::vector<NodeId>{c, b, a}));
}

// A cell is two columns wide. Green starts at cell 10, which ends red at column 20, and the \x1C
// at cell 20 ends green at column 40. Without links there are no boxes.
TEST(FasttextRegions, ColouredBoxesOfTheBottomRow) {
  teletext::PageRecord page;
  page.rows[24] = teletext_test::row_of("\x01\x1D" "red     \x02\x1D" "green   \x1C tail");
  EXPECT_TRUE(fasttext_pointer_regions(page).empty());
  page.links = teletext::FastextLinks{0x801, 0x802, 0x803, 0x804, 0, 0};
  EXPECT_EQ(fasttext_pointer_regions(page), (std::vector<FasttextRegion>{{0x801, 0, 20}, {0x802, 20, 20}}));

  // Yellow starts at cell 8, column 16, and cyan at column 0, so yellow's span would be negative
  // and becomes 1. Cyan, the last key, runs to the row's end.
  page.rows[24] = teletext_test::row_of("\x06\x1D" "cyan  \x03\x1D" "yellow");
  // Boxes out of order: a box ends at the start of the next colour in key
  // order, even one to its left.
  EXPECT_EQ(fasttext_pointer_regions(page), (std::vector<FasttextRegion>{{0x803, 16, 1}, {0x804, 0, 80}}));
}

}  // namespace
}  // namespace viewer_test
