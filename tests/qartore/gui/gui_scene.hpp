// A registry with the core and widget types, scenes of widget nodes, render
// resources with a two-row test font, and cell colours as letters for the
// widget tests' whole-frame comparisons.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qartore/gui/attrs.hpp"
#include "qartore/gui/register.hpp"
#include "qartore/resources/resources.hpp"
#include "qartore/scene/event.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"
#include "tests/qartore/render/cell_printing.hpp"
#include "tests/qartore/render/memory_store.hpp"
#include "tests/qartore/scene/registry_scene.hpp"
#include "tests/qartore/text/font_files.hpp"

namespace gui_test {

using namespace qartore;
using attributes::AttributeId;
using attributes::AttributeValue;
using attributes::NodeTypeId;
using core::NodeId;
using render::Color;
using renderer::LayerRequest;
using renderer::RenderContext;
using scene::Scene;
using scene::SceneNode;
using scene::TypeRegistry;

inline constexpr Color white{255, 255, 255};
inline constexpr Color black{0, 0, 0};
inline constexpr Color grey{128, 128, 128};
inline constexpr Color red{200, 0, 0};

inline TypeRegistry gui_registry(const gui::GuiTypeOptions& options = {}) {
  return scene_test::core_registry_with(gui::register_gui_types_with_options, options);
}

using scene_test::box;

// A scene to which widget nodes are added with their declared attributes;
// the box's origin becomes the node's position.
struct GuiScene : scene_test::RegistryScene {
  GuiScene() : RegistryScene(gui_registry()) {}

  NodeId add(const NodeTypeId& type, core::Box3i bounds, NodeId parent = NodeId{}) {
    return RegistryScene::add(type, {{0, 0, 0}, bounds.size}, parent, {bounds.origin.x, bounds.origin.y, 0});
  }
  void text(NodeId node, const std::string& text) { set(node, gui::attr_gui_text(), AttributeValue::string(text)); }
};

// Events for the widgets' event hooks, each with id 1.
inline scene::SceneEvent key_event(NodeId target, scene::Key k, scene::KeyPhase phase = scene::KeyPhase::Press) {
  return {scene::SceneEventKind::Key{std::move(k), {}, phase}, core::EventId{1}, target};
}
inline scene::SceneEvent named_key_event(NodeId target, const char* name,
                                         scene::KeyPhase phase = scene::KeyPhase::Press) {
  return key_event(target, scene::Key::named(name), phase);
}
inline scene::SceneEvent pointer_event(NodeId target, core::Vec2i at, scene::PointerPhase phase,
                                       scene::PointerButton button = scene::PointerButton::Primary,
                                       core::Vec2i scroll = {}) {
  return {scene::SceneEventKind::Pointer{at, scroll, phase, button, {}}, core::EventId{1}, target};
}

// Render resources over a memory store holding the test font: every glyph
// of "fonts/test.flf" is its own character on two rows. It is registered as
// "test"; "plain" is the plain font.
inline std::shared_ptr<resources::RenderResources> font_resources() {
  auto store = std::make_unique<cache_test::MemoryStore>();
  store->add("fonts/test.flf", font_files::fixture());
  auto resources = std::make_shared<resources::RenderResources>(std::move(store), render::OutputColorMode::Truecolor);
  resources->insert_font("test", text::Font::asset(assets::AssetPath::unchecked("fonts/test.flf")));
  return resources;
}

inline RenderContext context_with(resources::RenderResources* resources, float time = 0.0f, bool focused = false,
                                  bool hovered = false) {
  RenderContext context;
  context.resources = resources;
  context.time = time;
  context.focused = focused;
  context.hovered = hovered;
  return context;
}

// One letter per cell: "." none, W white, K black, G grey, R red, "?" another colour.
inline std::vector<std::string> colour_rows(const render::Buffer& buffer, bool foreground) {
  std::vector<std::string> rows;
  for (std::int32_t y = 0; y < buffer.height(); ++y) {
    std::string row;
    for (const render::Cell& cell : buffer.row(y)) {
      const std::optional<Color>& c = foreground ? cell.fg : cell.bg;
      row += !c ? '.' : *c == white ? 'W' : *c == black ? 'K' : *c == grey ? 'G' : *c == red ? 'R' : '?';
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Glyphs, foregrounds and backgrounds of a layer's picture.
struct Frame {
  std::vector<std::string> glyphs;
  std::vector<std::string> fg;
  std::vector<std::string> bg;
  friend bool operator==(const Frame&, const Frame&) = default;
};
inline Frame frame_of(const render::Buffer& buffer) {
  return {render::frame_rows(buffer), colour_rows(buffer, true), colour_rows(buffer, false)};
}
inline void PrintTo(const Frame& f, std::ostream* os) {
  for (const auto* rows : {&f.glyphs, &f.fg, &f.bg}) {
    *os << "\n";
    for (const std::string& row : *rows) *os << "  [" << row << "]\n";
  }
}

}  // namespace gui_test
