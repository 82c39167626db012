// Mugshots: a cast member posed in a portrait frame with a gold name plaque,
// shown through instances of the library's "mugshot.profile" (on the modes
// page's snake card, the character select and the winner page). Every
// instance carries the same node names, so its parts are looked up among the
// container's descendants, never scene-wide. And the character select's keys.
#include <array>
#include <vector>

#include "qarto/shell/director.hpp"
#include "qarto/shell/menu.hpp"
#include "qarto/shell/nodes.hpp"
#include "qarto/shell/settings_page.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qarto/skins/posed.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/render/color.hpp"
#include "qartore/render/glyph.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::shell {

using qartore::attributes::AttributeValue;
using qartore::core::Box3i;
using qartore::core::Direction2;
using qartore::core::Vec2i;
using qartore::core::Vec3i;
using qartore::render::Color;
namespace gui = qartore::gui;

namespace {

constexpr Color plaque_gold{255, 200, 40};
constexpr Color caption_ink{0, 0, 0};
constexpr Color rivet_brass{180, 130, 20};

// The first node of that name below the container, in id order.
std::optional<NodeId> part_named(const qartore::scene::Scene& scene, NodeId container, std::string_view name) {
  for (const NodeId below : scene.descendants(container)) {
    if (scene.node(below)->attr_str(qartore::scene::attr_node_name(), "") == name) return below;
  }
  return std::nullopt;
}

// One plaque part: its place, layer and one-row size.
void place_part(qartore::scene::Scene& scene, NodeId part, Vec3i at, std::int32_t layer, std::int32_t width) {
  set_node_attr(scene, part, qartore::scene::attr_local_position(), AttributeValue(at));
  set_node_attr(scene, part, qartore::scene::attr_layer(), AttributeValue(layer));
  set_node_attr(scene, part, qartore::scene::attr_bounds(), AttributeValue(Box3i{{0, 0, 0}, {width, 1, 1}}));
}

}  // namespace

// Poses the member in two steps: the snake node, if there is one, gets a new trail and the
// member's looks, then the plaque is captioned. Without a snake the name still changes.
void Director::write_mugshot_character(NodeId container, std::optional<NodeId> snake, const CastMember& member) {
  if (const auto* node = snake ? scene.node(*snake) : nullptr) {
    const qartore::core::Size3i size = node->effective_bounds().size;
    // The body rises near the left and the head points right along the top,
    // drawn two columns per cell, the head a quarter down the middle column.
    std::vector<Vec2i> cells = skins::fitted_portrait(size.width / 2, size.height, true).cell_trail();
    if (!cells.empty()) {
      const Vec2i head{cells.front().x * 2, cells.front().y};
      // Halving twice and doubling again puts the head on an even column near the middle. For a
      // node 30 wide and 12 high the target is column 14, row 3. A head at cell (4, 1) is at (8,
      // 1) once doubled, so the shift is (6, 2), and a neighbour at cell (3, 1) ends at (12, 3),
      // still two columns from the head.
      const Vec2i shift = Vec2i{size.width / 2 / 2 * 2, size.height / 4} - head;
      for (Vec2i& cell : cells) cell = Vec2i{cell.x * 2, cell.y} + shift;
    }
    // Skin and variant do double duty: preview_selection reads them back to tell which member is
    // on show, so the select page's choice lives on this node until it is saved.
    set_node_attr(scene, *snake, simulation::attr_snake_skin(), AttributeValue::string(std::string(member.skin)));
    set_node_attr(scene, *snake, simulation::attr_snake_variant(), AttributeValue(static_cast<std::int32_t>(member.variant)));
    set_node_attr(scene, *snake, simulation::attr_snake_scheme(), AttributeValue::string("primary"));
    set_node_attr(scene, *snake, simulation::attr_snake_length(), AttributeValue(static_cast<std::int32_t>(cells.size())));
    set_node_attr(scene, *snake, simulation::attr_snake_trail(), simulation::vec2i_list(cells));
  }
  sync_mugshot_plaque(container, member.display_name);
}

void Director::sync_mugshot_plaque(NodeId container, std::string_view caption) {
  const auto frame = part_named(scene, container, "mugshot.frame");
  const auto label = part_named(scene, container, "mugshot.caption");
  const auto plaque = part_named(scene, container, "mugshot.plaque");
  const auto left = part_named(scene, container, "mugshot.rivet.left");
  const auto right = part_named(scene, container, "mugshot.rivet.right");
  // One missing part leaves the whole plaque untouched, rather than half moved.
  if (!frame || !label || !plaque || !left || !right) return;
  const auto* frame_node = scene.node(*frame);
  if (frame_node == nullptr) qartore::core::fatal("mugshot frame exists");

  // These values go into the parts' local positions unconverted, so the sums hold only while the
  // parts and the frame are measured from the same origin.
  const Vec3i frame_at = frame_node->effective_position();
  const qartore::core::Size3i frame_size = frame_node->effective_bounds().size;
  const std::int32_t text_width = qartore::render::text_columns(caption);
  // Three columns go on each side of the text: margin, rivet, gap. An eight-column caption makes
  // 14; an empty one would make 6 and is raised to 7, which leaves a middle column for the label's
  // minimum width of 1.
  const std::int32_t width = std::max(text_width + 6, 7);
  // Centred on the frame: with the frame at column 10 and 30 wide, a plaque of 14 starts at 10 +
  // (30 - 14) / 2 = 18.
  const std::int32_t x = frame_at.x + (frame_size.width - width) / 2;
  const std::int32_t y = frame_at.y + frame_size.height - 1;

  const AttributeValue gold{qartore::render::OptionalColor(plaque_gold)};
  place_part(scene, *plaque, {x, y, 0}, 1999, width);
  set_node_attr(scene, *plaque, gui::attr_gui_bg(), gold);
  set_node_attr(scene, *plaque, gui::attr_gui_border(), AttributeValue(false));

  place_part(scene, *label, {x + 3, y, 0}, 2000, std::max(text_width, 1));
  set_node_attr(scene, *label, gui::attr_gui_text(), AttributeValue::string(std::string(caption)));
  set_node_attr(scene, *label, gui::attr_gui_align(), AttributeValue::string("left"));
  set_node_attr(scene, *label, gui::attr_gui_fg(), AttributeValue(caption_ink));
  set_node_attr(scene, *label, gui::attr_gui_bg(), gold);

  // The rivets sit second from each end: on a plaque from column 18 to 31 they take 19 and 30,
  // while the text takes 21 to 28.
  for (const auto& [rivet, column] : std::array{std::pair{*left, x + 1}, std::pair{*right, x + width - 2}}) {
    place_part(scene, rivet, {column, y, 0}, 2001, 1);
    set_node_attr(scene, rivet, gui::attr_gui_text(), AttributeValue::string("●"));
    set_node_attr(scene, rivet, gui::attr_gui_fg(), AttributeValue(rivet_brass));
    set_node_attr(scene, rivet, gui::attr_gui_bg(), gold);
  }
}

CastMember Director::preview_selection(NodeId snake) const {
  const auto* node = scene.node(snake);
  if (node == nullptr) return member_shown_by("", 0);
  return member_shown_by(node->attr_string(simulation::attr_snake_skin(), ""),
                         node->attr_int(simulation::attr_snake_variant(), 0));
}

void Director::sync_select_from_settings(const settings::Settings& settings, const profile::Profile& profile) {
  const NodeId page = top_page();
  // Seeds once per visit: select_seeded remembers the page done, and navigate clears it. Without
  // that guard each key press would put the saved character back over the one just stepped to.
  if (page_name(page) != pages::select || select_seeded == page) return;
  const auto snake = descendant_by_type(page, simulation::snake_type());
  // Leaving before select_seeded is set means the next call tries again.
  if (!snake) return;
  write_mugshot_character(page, snake, player_preview_choice(settings, profile));
  select_seeded = page;
}

IoResult<bool> Director::handle_select_input(ShellContext& context, NodeId snake, const ShellInput& input) {
  // Seeding comes first, so that even the first key of a visit works from the saved character and
  // not from what the node held before.
  sync_select_from_settings(context.settings, context.profile);
  // Both keys save the shown character; Back does not cancel the choice here.
  if (std::holds_alternative<shell_input::Activate>(input) || std::holds_alternative<shell_input::Back>(input)) {
    const CastMember shown = preview_selection(snake);
    apply_settings_patch(context.settings, context.audio,
                         settings::patch::PlayerCharacter{std::string(shown.id)});
    auto quit = run_action_with_spec("pop", spec::default_spec(), context.times.now);
    if (!quit) return quit;
    sync_menu_page(context);
    return *quit;
  }
  const auto* direction = std::get_if<shell_input::Direction>(&input);
  if (direction == nullptr ||
      (direction->direction != Direction2::Left && direction->direction != Direction2::Right)) {
    return false;
  }
  const std::vector<CastMember> members = available_characters(context.profile);
  if (members.size() < 2) return false;
  const std::string_view shown = preview_selection(snake).id;
  const auto found = std::ranges::find(members, shown, &CastMember::id);
  // A shown id that is not among the available members counts as position 0, so Right then goes to
  // the second member and Left to the last.
  const std::size_t at = found == members.end() ? 0 : static_cast<std::size_t>(found - members.begin());
  // The size is added before subtracting because the index is unsigned. With five members Left
  // from 0 gives (0 + 5 - 1) % 5 = 4, and Right from 4 gives 0.
  const std::size_t next = direction->direction == Direction2::Left ? (at + members.size() - 1) % members.size()
                                                                    : (at + 1) % members.size();
  write_mugshot_character(top_page(), snake, members[next]);
  return false;
}

}  // namespace qarto::shell
