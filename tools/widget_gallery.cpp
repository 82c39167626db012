// Shows every GUI widget in one menu-like page in the terminal, drawn
// through the renderer and the engine's terminal writer, for looking at them
// by eye:
//   widget_gallery [--colors truecolor|256|16] [--time seconds]
// Panels, a popup, labels (plain in three alignments, facing left, a
// generated title, a marquee), buttons (focused, hovered, disabled, aligned
// left, on-screen display), carousel cards, two sliders and a viewport onto
// a small arena outside the page. The time moves the marquee and the
// on-screen-display blink. Without --colors the terminal's environment
// chooses the colour depth.
#include <fmt/core.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "qarto/render/resources.hpp"
#include "qarto/text/text.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/button.hpp"
#include "qartore/gui/label.hpp"
#include "qartore/gui/panel.hpp"
#include "qartore/gui/register.hpp"
#include "qartore/gui/slider.hpp"
#include "qartore/gui/viewport.hpp"
#include "qartore/render/output_color.hpp"
#include "qartore/render/terminal.hpp"
#include "qartore/scene/graph.hpp"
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

struct Gallery {
  scene::TypeRegistry registry = std::move(*scene::TypeRegistry::with_core_types_and_page_attributes({}));
  scene::Scene scene;
  std::set<NodeId> focused;
  std::set<NodeId> hovered;

  NodeId add(NodeId parent, const NodeTypeId& type, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    return *scene.add_typed_node(parent, type, {x, y, 0}, {{0, 0, 0}, {w, h, 1}}, registry.node_type(type)->specs);
  }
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
  g.set(ticker, gui::attr_gui_marquee(), AttributeValue(8.0f));
  g.colours(ticker, gold, Color{40, 30, 10});

  const NodeId play = g.button(page, 30, 7, 16, "Play");
  g.focused.insert(play);
  g.hovered.insert(g.button(page, 30, 9, 16, "Options"));
  const NodeId locked = g.button(page, 30, 11, 16, "Locked");
  g.set(locked, gui::attr_gui_enabled(), AttributeValue(false));
  const NodeId left = g.button(page, 30, 13, 16, "Scores");
  g.set(left, gui::attr_gui_align(), AttributeValue::string("left"));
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
  g.set(arena, scene::attr_node_name(), AttributeValue::string("arena"));
  const NodeId snake = g.label(arena, 3, 3, 12, "ooooooO>");
  g.colours(snake, gold, std::nullopt);
  const NodeId food = g.label(arena, 17, 5, 1, "*");
  g.colours(food, Color{255, 170, 160}, std::nullopt);
  const NodeId view = g.add(page, gui::viewport_type(), 2, 13, 24, 8);
  g.set(view, gui::attr_gui_viewport_source(), AttributeValue::node_name("arena"));
  return page;
}

}  // namespace

int main(int argc, char** argv) {
  render::OutputColorMode mode = render::detect_terminal_color_mode();
  float time = 0.5f;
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
    } else {
      std::fprintf(stderr, "usage: widget_gallery [--colors truecolor|256|16] [--time seconds]\n");
      return 2;
    }
  }

  const auto resources = qarto::render::resources();
  resources->set_color_mode(mode);
  resources->insert_font("rozuzozar", qarto::text::font_from_name("rozuzozar"));
  for (const std::string_view name : qarto::text::font_choices)
    resources->insert_font(std::string(name), qarto::text::font_from_name(name));

  Gallery g;
  if (!gui::register_gui_types_with_options(g.registry, {qarto::text::font_choices})) return 1;
  const NodeId page = build(g);
  if (!g.scene.apply_layout(g.registry, {{0, 0, 0}, {page_width, page_height, 1}})) return 1;

  renderer::Renderer renderer;
  const renderer::SharedBuffer frame =
      renderer.render_scene(g.scene, g.registry, page, page_width, page_height, [&](NodeId id) {
        renderer::RenderContext context;
        context.resources = resources.get();
        context.time = time;
        context.focused = g.focused.contains(id);
        context.hovered = g.hovered.contains(id);
        return context;
      });
  if (!frame) return 1;

  render::FdTerminalOutput out(STDOUT_FILENO);
  render::TerminalRenderer writer(mode);
  if (!writer.draw(out, *frame)) {
    std::fprintf(stderr, "widget_gallery: cannot write to the terminal\n");
    return 1;
  }
  // Leave the cursor below the picture.
  (void)out.write(fmt::format("\x1b[{};1H", frame->height() + 1));
  return 0;
}
