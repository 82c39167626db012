// Shows every GUI widget in one menu-like page in the terminal, drawn
// through the renderer and the engine's terminal writer, for looking at them
// by eye:
//   widget_gallery [--colors truecolor|256|16] [--time seconds]
//                  [--page widgets|editor] [--picker rgb|16|256]
// Panels, a popup, labels (plain in three alignments, facing left, a
// generated title, a marquee), buttons (focused, hovered, disabled, aligned
// left, on-screen display), carousel cards, two sliders and a viewport onto
// a small arena outside the page. The time moves the marquee and the
// on-screen-display blink. Without --colors the terminal's environment
// chooses the colour depth.
//
// --page editor shows the editor's widgets instead: a menu bar with its File
// menu open, tabs (focused, one hovered), a scene list, an asset picker over
// the built-in asset table, and a colour picker in the mode --picker names
// (rgb, 16 or 256).
#include <fmt/core.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "qarto/render/resources.hpp"
#include "qarto/text/text.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/button.hpp"
#include "qartore/gui/color_picker.hpp"
#include "qartore/gui/label.hpp"
#include "qartore/gui/list.hpp"
#include "qartore/gui/panel.hpp"
#include "qartore/gui/register.hpp"
#include "qartore/gui/slider.hpp"
#include "qartore/gui/viewport.hpp"
#include "qartore/render/output_color.hpp"
#include "qartore/render/terminal.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/layout.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene_renderer/renderer.hpp"

namespace {

using namespace qartore;
using attributes::AttributeId;
using attributes::AttributeValue;
using attributes::NodeTypeId;
using core::NodeId;
using render::Color;

constexpr std::int32_t page_width = 80;
constexpr std::int32_t page_height = 24;

// Holds the scene being built, the registry its node types come from, and the focus and hover
// marks. The two sets are no part of the scene: main's render callback looks each node up in them.
// Being sets, they can mark several nodes at once, which lets one still picture show several
// states. The GUI types must be in the registry before the first of them is added.
struct Gallery {
  scene::TypeRegistry registry = std::move(*scene::TypeRegistry::with_core_types_and_page_attributes({}));
  scene::Scene scene;
  std::set<NodeId> focused;
  std::set<NodeId> hovered;

  // Positions are relative to the parent: the button at 3, 3 in the popup at 50, 15 stands at 53,
  // 18 on the page. The specs come from the registry, so the type must be registered already.
  NodeId add(NodeId parent, const NodeTypeId& type, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    return *scene.add_typed_node(parent, type, {x, y, 0}, {{0, 0, 0}, {w, h, 1}}, registry.node_type(type)->specs);
  }
  // A refused attribute is reported and the building goes on, so one bad value costs a widget that
  // setting and not the whole page.
  void set(NodeId node, const AttributeId& id, AttributeValue value) {
    if (!scene.node_mut(node)->set_attribute(id, std::move(value)))
      std::fprintf(stderr, "widget_gallery: cannot set %s\n", std::string(id.as_str()).c_str());
  }
  void text(NodeId node, std::string_view text) { set(node, gui::attr_gui_text(), AttributeValue::string(std::string(text))); }
  void colours(NodeId node, Color fg, std::optional<Color> bg) {
    set(node, gui::attr_gui_fg(), AttributeValue(fg));
    set(node, gui::attr_gui_bg(), AttributeValue(render::OptionalColor(bg)));
  }
  NodeId label(NodeId parent, std::int32_t x, std::int32_t y, std::int32_t w, std::string_view words,
               std::string_view align = "left") {
    const NodeId id = add(parent, gui::label_type(), x, y, w, 1);
    text(id, words);
    set(id, gui::attr_gui_align(), AttributeValue::string(std::string(align)));
    return id;
  }
  NodeId button(NodeId parent, std::int32_t x, std::int32_t y, std::int32_t w, std::string_view caption) {
    const NodeId id = add(parent, gui::button_type(), x, y, w, 1);
    text(id, caption);
    return id;
  }
};

constexpr Color ink{210, 215, 230};
constexpr Color navy{18, 22, 44};
constexpr Color gold{255, 196, 64};
// Light enough for text on navy (at least 4.5:1), as every colour pair here.
constexpr Color teal{60, 170, 180};
constexpr Color wine{90, 24, 36};
constexpr Color grass{28, 84, 40};

// Builds the widget page and returns its panel, from which main renders. Widgets stand at fixed
// places, most kinds in more than one state, so that they can be compared side by side.
NodeId build(Gallery& g) {
  const NodeId root = g.scene.root();
  const NodeId page = g.add(root, gui::panel_type(), 0, 0, page_width, page_height);
  g.colours(page, ink, navy);

  const NodeId title = g.add(page, gui::label_type(), 2, 1, 40, 1);
  g.text(title, "QARTO");
  g.set(title, gui::attr_gui_font(), AttributeValue::string("rozuzozar"));
  g.colours(title, gold, std::nullopt);
  const NodeId subtitle = g.label(page, 34, 3, 44, "widgets, as a player sees them", "right");
  g.colours(subtitle, teal, std::nullopt);

  g.label(page, 2, 7, 24, "aligned left");
  g.label(page, 2, 8, 24, "centred", "center");
  g.label(page, 2, 9, 24, "aligned right", "right");
  const NodeId mirrored = g.label(page, 2, 10, 24, "facing left (<)");
  g.set(mirrored, scene::attr_node_direction(), AttributeValue::string("left"));
  const NodeId ticker = g.label(page, 2, 11, 24, "News: the snakes are hungry today, mind the walls");
  // The text has 49 characters for 24 cells, so there is something to scroll; main's time decides
  // how far it has moved.
  g.set(ticker, gui::attr_gui_marquee(), AttributeValue(8.0f));
  g.colours(ticker, gold, Color{40, 30, 10});

  const NodeId play = g.button(page, 30, 7, 16, "Play");
  g.focused.insert(play);
  g.hovered.insert(g.button(page, 30, 9, 16, "Options"));
  const NodeId locked = g.button(page, 30, 11, 16, "Locked");
  g.set(locked, gui::attr_gui_enabled(), AttributeValue(false));
  const NodeId left = g.button(page, 30, 13, 16, "Scores");
  g.set(left, gui::attr_gui_align(), AttributeValue::string("left"));
  // Made with add because button fixes the height at one row and this one takes three.
  const NodeId osd = g.add(page, gui::button_type(), 27, 15, 22, 3);
  g.text(osd, "START");
  g.set(osd, gui::attr_gui_font(), AttributeValue::string("vorla"));
  g.colours(osd, gold, std::nullopt);
  g.focused.insert(osd);

  const NodeId volume = g.label(page, 50, 6, 20, "volume");
  g.colours(volume, teal, std::nullopt);
  const NodeId slider = g.add(page, gui::slider_type(), 50, 7, 20, 1);
  g.set(slider, gui::attr_gui_value(), AttributeValue(0.3f));
  g.colours(slider, ink, navy);
  const NodeId tall = g.add(page, gui::slider_type(), 75, 6, 1, 8);
  g.set(tall, gui::attr_gui_orientation(), AttributeValue::string("vertical"));
  g.set(tall, gui::attr_gui_value(), AttributeValue(0.7f));
  g.colours(tall, gold, navy);

  for (int i = 0; i < 2; ++i) {
    // The cards start at columns 50 and 62, ten wide with two columns between them. Only the
    // second is focused, so that both looks can be compared.
    const NodeId card = g.add(page, gui::carousel_card_type(), 50 + 12 * i, 9, 10, 4);
    g.colours(card, ink, teal);
    // A name plate of its own: a focused card turns its face to its text
    // colour, and a bare name would vanish into one face or the other.
    const NodeId name = g.label(card, 0, 1, 10, i == 0 ? "viper" : "mamba", "center");
    g.colours(name, gold, navy);
    if (i == 1) g.focused.insert(card);
  }

  const NodeId popup = g.add(page, gui::popup_type(), 50, 15, 26, 6);
  g.colours(popup, ink, wine);
  g.label(popup, 2, 1, 22, "Quit the game?", "center");
  g.button(popup, 3, 3, 8, "Yes");
  const NodeId no = g.button(popup, 15, 3, 8, "No");
  g.focused.insert(no);

  // A little arena outside the page, shown through the viewport.
  const NodeId arena = g.add(root, gui::panel_type(), 0, 40, 24, 8);
  g.colours(arena, Color{120, 200, 120}, grass);
  // The viewport below finds the arena by this name, so the two strings must stay the same.
  g.set(arena, scene::attr_node_name(), AttributeValue::string("arena"));
  const NodeId snake = g.label(arena, 3, 3, 12, "ooooooO>");
  g.colours(snake, gold, std::nullopt);
  const NodeId food = g.label(arena, 17, 5, 1, "*");
  g.colours(food, Color{255, 170, 160}, std::nullopt);
  const NodeId view = g.add(page, gui::viewport_type(), 2, 13, 24, 8);
  g.set(view, gui::attr_gui_viewport_source(), AttributeValue::node_name("arena"));
  return page;
}

// Gives a node its whole item list in one value and returns the node. The kind is passed beside
// the texts, so a list with no texts, as when the assets could not be listed, is still a list of
// strings.
NodeId string_items(Gallery& g, NodeId node, const std::vector<std::string>& texts) {
  std::vector<AttributeValue> values;
  for (const std::string& text : texts) values.push_back(AttributeValue::string(text));
  g.set(node, gui::attr_gui_items(), AttributeValue::list(attributes::KindIndex::String, std::move(values)));
  return node;
}

// Menu entries keep their own width along the bar and one row down the menu.
NodeId menu_entry(Gallery& g, NodeId menu, std::string_view caption, std::int32_t length) {
  // Entries are all added at 0, 0; main's apply_layout sets them apart. The length counts along
  // the menu's own direction: columns in the bar, rows in the open menu.
  const NodeId entry = g.button(menu, 0, 0, length, caption);
  g.set(entry, scene::attr_layout_fixed_main(), AttributeValue(length));
  // No growth, so spare room on the bar stays empty: four entries of 7 take 28 of the 80 columns.
  g.set(entry, scene::attr_layout_grow(), AttributeValue(0));
  g.set(entry, gui::attr_gui_align(), AttributeValue::string("left"));
  g.colours(entry, ink, std::nullopt);
  return entry;
}

// Builds the editor page and returns its panel. picker_mode is 0 for rgb, 1 for 16 and 2 for 256
// colours, as main maps them. Open menu, hover and selections are set by hand, since the program
// reads no input that could bring them about.
NodeId build_editor(Gallery& g, std::int32_t picker_mode, const std::vector<std::string>& asset_paths) {
  const NodeId root = g.scene.root();
  const NodeId page = g.add(root, gui::panel_type(), 0, 0, page_width, page_height);
  g.colours(page, ink, navy);
  g.set(page, gui::attr_gui_border(), AttributeValue(false));

  const NodeId bar = g.add(page, gui::menu_bar_type(), 0, 0, page_width, 1);
  for (const std::string_view caption : {" File", " Edit", " View", " Help"}) menu_entry(g, bar, caption, 7);
  // The File menu, open: drawn in place rather than kept for a popup layer.
  const NodeId file = g.add(page, gui::context_menu_type(), 0, 1, 13, 4);
  g.set(file, scene::attr_render_boundary(), AttributeValue(false));
  for (const std::string_view caption : {" New", " Open…", " Save", " Quit"}) menu_entry(g, file, caption, 1);

  const NodeId tabs = g.add(page, gui::tabs_type(), 14, 2, 20, 1);
  string_items(g, tabs, {"tree", "assets", "text"});
  // Hover takes two marks: this attribute picks the tab, and g.hovered below says that the widget
  // itself is hovered.
  g.set(tabs, gui::attr_gui_hovered(), AttributeValue(2));
  g.colours(tabs, ink, navy);
  g.focused.insert(tabs);
  g.hovered.insert(tabs);

  const NodeId tree_title = g.label(page, 2, 6, 14, "scene");
  g.colours(tree_title, teal, std::nullopt);
  const NodeId tree = g.add(page, gui::list_type(), 2, 7, 14, 9);
  // The leading spaces are part of the texts and alone show the depth; the items are a flat list.
  // There are eleven for nine rows, so not all of them fit at once.
  string_items(g, tree, {"root", " lawn", " fences", " snake", "  head", "  tail", " chicken", " food", " title",
                         " road", " van"});
  g.set(tree, gui::attr_gui_selected(), AttributeValue(3));
  g.colours(tree, ink, grass);

  const NodeId assets_title = g.label(page, 18, 6, 16, "assets");
  g.colours(assets_title, teal, std::nullopt);
  const NodeId picker = g.add(page, gui::asset_picker_type(), 18, 7, 16, 16);
  string_items(g, picker, asset_paths);
  g.set(picker, gui::attr_gui_offset(), AttributeValue(20));
  // Four entries past the offset, so the selection falls in the part of the list that shows. Both
  // numbers are fixed and suit a long list of assets.
  g.set(picker, gui::attr_gui_selected(), AttributeValue(24));
  g.colours(picker, ink, wine);

  // The 256-colour mode gets 21 rows and the others 15. From row 2 the taller one ends at row 22,
  // still inside the page of 24.
  const NodeId colour = g.add(page, gui::color_picker_type(), 35, 2, 44, picker_mode == 2 ? 21 : 15);
  g.set(colour, gui::attr_gui_picker_mode(), AttributeValue(picker_mode));
  // The attribute that holds a float for a slider holds a colour here: the kind of value follows
  // the widget type.
  g.set(colour, gui::attr_gui_value(), AttributeValue(gold));
  g.set(colour, gui::attr_gui_optional(), AttributeValue(true));
  g.set(colour, gui::attr_gui_selected(), AttributeValue(picker_mode == 0 ? 1 : picker_mode == 1 ? 11 : 202));
  g.text(colour, "snake colour");
  return page;
}

}  // namespace

// Works in a fixed order: options, resources with their fonts, the GUI types, the chosen page,
// composites and layout, then one rendered frame written out. Each stage needs what the earlier
// ones prepared. Wrong arguments end with status 2, later failures with 1.
int main(int argc, char** argv) {
  render::OutputColorMode mode = render::detect_terminal_color_mode();
  float time = 0.5f;
  bool editor = false;
  std::int32_t picker_mode = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--colors" && i + 1 < argc) {
      const std::optional<render::OutputColorMode> chosen = render::output_color_mode_from_key(argv[++i]);
      if (!chosen) {
        std::fprintf(stderr, "widget_gallery: --colors takes truecolor, 256 or 16\n");
        return 2;
      }
      mode = *chosen;
    } else if (arg == "--time" && i + 1 < argc) {
      time = std::strtof(argv[++i], nullptr);
    } else if (arg == "--page" && i + 1 < argc && (std::string_view(argv[i + 1]) == "widgets" ||
                                                   std::string_view(argv[i + 1]) == "editor")) {
      editor = std::string_view(argv[++i]) == "editor";
    } else if (arg == "--picker" && i + 1 < argc && (std::string_view(argv[i + 1]) == "rgb" ||
                                                     std::string_view(argv[i + 1]) == "16" ||
                                                     std::string_view(argv[i + 1]) == "256")) {
      // Hides the outer mode inside this block: the text here chooses the picker's mode and leaves
      // the output colour depth alone.
      const std::string_view mode = argv[++i];
      picker_mode = mode == "16" ? 1 : mode == "256" ? 2 : 0;
    } else {
      std::fprintf(stderr,
                   "usage: widget_gallery [--colors truecolor|256|16] [--time seconds] [--page widgets|editor] "
                   "[--picker rgb|16|256]\n");
      return 2;
    }
  }

  const auto resources = qarto::render::resources();
  resources->set_color_mode(mode);
  resources->insert_font("rozuzozar", qarto::text::font_from_name("rozuzozar"));
  for (const std::string_view name : qarto::text::font_choices)
    resources->insert_font(std::string(name), qarto::text::font_from_name(name));

  Gallery g;
  // Must come before either page is built, since add looks each type up in this registry.
  if (!gui::register_gui_types_with_options(g.registry, {qarto::text::font_choices})) return 1;
  std::vector<std::string> asset_paths;
  if (editor) {
    // A failed listing leaves the paths empty, and the page is still drawn with nothing in its
    // asset picker.
    if (auto listed = resources->assets().list_all())
      for (const assets::AssetPath& path : *listed) asset_paths.push_back(path.str());
  }
  const NodeId page = editor ? build_editor(g, picker_mode, asset_paths) : build(g);
  if (!scene::sync_composites(g.scene, g.registry)) return 1;
  if (!g.scene.apply_layout(g.registry, {{0, 0, 0}, {page_width, page_height, 1}})) return 1;

  renderer::Renderer renderer;
  // Rendering starts at the page and not at the scene's root, so the arena, which hangs from the
  // root, reaches the picture only through the viewport.
  const renderer::SharedBuffer frame =
      renderer.render_scene(g.scene, g.registry, page, page_width, page_height, [&](NodeId id) {
        // Focus and hover come from the gallery's sets by node id, and every node gets the same
        // time, so the picture is one still moment. The context holds a plain pointer to the
        // resources, which must live until the frame is rendered.
        renderer::RenderContext context;
        context.resources = resources.get();
        context.time = time;
        context.focused = g.focused.contains(id);
        context.hovered = g.hovered.contains(id);
        return context;
      });
  if (!frame) return 1;

  render::FdTerminalOutput out(STDOUT_FILENO);
  // The same mode as was set on the resources, so that the colours are prepared and written for
  // one depth.
  render::TerminalRenderer writer(mode);
  if (!writer.draw(out, *frame)) {
    std::fprintf(stderr, "widget_gallery: cannot write to the terminal\n");
    return 1;
  }
  // Leave the cursor below the picture.
  (void)out.write(fmt::format("\x1b[{};1H", frame->height() + 1));
  return 0;
}
