// The scene-only pieces of the shell's input routing: click-to-steer over a
// table of frames and clicks, the focus target of a row, and the row under
// the pointer.
#include <gtest/gtest.h>

#include "qarto/shell/input.hpp"
#include "qartore/gui/button.hpp"
#include "qartore/gui/label.hpp"
#include "qartore/gui/slider.hpp"
#include "qartore/teletext/viewer/ids.hpp"
#include "tests/qarto/shell/shell_scene.hpp"

namespace shell_test {
namespace {

using namespace qarto::shell;
using qartore::core::Direction2;
namespace gui = qartore::gui;

// Each frame is measured from its centre in half cells, which fits dx = 2x + 1 − w and dy = 2y + 1
// − h: x 40 of 80 gives 1, x 39 gives −1, and y 12 of 25 gives 0. The larger distance picks the
// axis, so the top-left corner (−79, −24) steers Left. Equal distances go sideways and a dx of 0
// counts as Right, as the empty frame taken as 1 by 1 shows. In the huge frame 2x + 1 is
// 4000000001, beyond 32 bits.
TEST(ShellInputPieces, ClickToSteer) {
  const struct {
    const char* name;
    std::int32_t x, y, w, h;
    Direction2 direction;
  } cases[] = {
      {"just right of the centre", 40, 12, 80, 25, Direction2::Right},  // dx 1, dy 0
      {"just left of the centre", 39, 12, 80, 25, Direction2::Left},    // dx −1
      {"top middle", 40, 0, 80, 25, Direction2::Up},
      {"bottom middle", 40, 24, 80, 25, Direction2::Down},
      {"top-left corner leans sideways", 0, 0, 80, 25, Direction2::Left},
      {"left of the frame", -3, 12, 80, 25, Direction2::Left},
      {"above the frame", 40, -1, 80, 25, Direction2::Up},
      {"far below the frame", 40, 900, 80, 25, Direction2::Down},
      {"a tie goes sideways", 1, 1, 2, 2, Direction2::Right},
      {"a tie upwards too", 1, 0, 2, 2, Direction2::Right},
      {"an empty frame counts as one cell", 0, 0, 0, 0, Direction2::Right},
      {"huge frame without overflow", 2000000000, 0, 2100000000, 2100000000, Direction2::Up},
  };
  for (const auto& c : cases) EXPECT_EQ(click_steer_direction(c.x, c.y, c.w, c.h), c.direction) << c.name;
}

// The game does not register a text field yet; the routing only compares its type id.
void ensure_text_input_type(qartore::scene::TypeRegistry& registry) {
  const NodeTypeId id("gui.text_input");
  // Lets the helper keep working once the registry already holds the type, where the registration
  // below would be a second one.
  if (registry.node_type(id) != nullptr) return;
  // A failed ASSERT returns from this helper alone; the calling test still runs on.
  ASSERT_TRUE(registry.register_type(qartore::scene::NodeTypeRegistration(id, "text input")));
}

TEST(ShellInputPieces, FocusTargets) {
  ShellScene s;
  ensure_text_input_type(s.registry);
  const NodeId page = s.add(qartore::scene::page_node_type(), "shell.settings");
  const NodeId slider = s.add(gui::slider_type(), "volume", box(0, 0, 10, 1), page);
  const NodeId row = s.add(gui::button_type(), "row", box(0, 1, 10, 1), page);
  const NodeId label = s.add(gui::label_type(), "", box(0, 0, 3, 1), row);
  // Two levels below the row, inside its label, so a search of direct children alone would miss
  // it.
  const NodeId inner = s.add(gui::slider_type(), "", box(3, 0, 7, 1), label);
  const NodeId bare = s.add(gui::button_type(), "bare", box(0, 2, 10, 1), page);
  const NodeId region = s.add(qartore::teletext::viewer::teletext_region_type(), "", box(0, 3, 10, 1), page);
  // A label placed ahead of a slider: the region must give its first child, not the slider an
  // ordinary row would look for.
  const NodeId first = s.add(gui::label_type(), "", box(0, 0, 3, 1), region);
  s.add(gui::slider_type(), "", box(3, 0, 7, 1), region);
  const NodeId name_region = s.add(qartore::teletext::viewer::teletext_region_type(), "", box(0, 4, 10, 1), page);
  // The region's first and only child, yet it is a target only while editing; the first-child rule
  // must not hand it out otherwise.
  const NodeId field = s.add(NodeTypeId("gui.text_input"), "", box(0, 0, 10, 1), name_region);
  const NodeId empty_region = s.add(qartore::teletext::viewer::teletext_region_type(), "", box(0, 5, 10, 1), page);

  const struct {
    const char* name;
    NodeId row;
    bool editing;
    std::optional<NodeId> target;
  } cases[] = {
      {"a slider row is its own target", slider, false, slider},
      {"a slider below the row", row, false, inner},
      {"nothing to take keys", bare, false, std::nullopt},
      {"a region's first child, whatever it is", region, false, first},
      {"a region's text field while editing", name_region, true, field},
      {"a region's text field otherwise", name_region, false, std::nullopt},
      {"a region without children", empty_region, false, std::nullopt},
      {"a missing row", NodeId{9999}, false, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(focus_event_target(s.scene, c.row, c.editing), c.target) << c.name;
}

TEST(ShellInputPieces, TheRowUnderThePointer) {
  ShellScene s;
  ensure_text_input_type(s.registry);
  const NodeId page = s.add(qartore::scene::page_node_type(), "shell.settings", box(0, 0, 40, 10));
  const NodeId name_row = s.add(gui::button_type(), "name", box(2, 2, 20, 1), page);
  s.add(NodeTypeId("gui.text_input"), "", box(5, 0, 10, 1), name_row);
  const NodeId other = s.add(gui::button_type(), "other", box(2, 4, 20, 1), page);
  // Listed in the opposite order to their creation, so a result taken from list position would
  // show up as the wrong row.
  const std::vector<NodeId> rows{other, name_row};
  // The field starts at column 5 within a row at column 2, so it covers page columns 7 to 16; a
  // hit on it must resolve to the row that holds it.
  EXPECT_EQ(row_at(s.scene, page, rows, 8, 2), name_row);   // over its text field
  EXPECT_EQ(row_at(s.scene, page, rows, 3, 2), name_row);   // on the row beside its field
  EXPECT_EQ(row_at(s.scene, page, rows, 8, 4), other);
  EXPECT_EQ(row_at(s.scene, page, rows, 39, 9), std::nullopt);  // the page itself
  // The same point as the first check, but only listed rows count, even with another button under
  // the pointer.
  EXPECT_EQ(row_at(s.scene, page, std::vector<NodeId>{other}, 8, 2), std::nullopt);
}

}  // namespace
}  // namespace shell_test
