// Small node types and scene builders for the scene renderer's tests. Every
// type carries the same few attributes; each hook call is counted, so that a
// test can tell whether a render called any hook at all.
//
//   test.box          paints its bounds with its letter in its colour, the
//                     top-left cell upper-case
//   test.bounds_box   the same, clipped by a clipping parent's bounds
//   test.inherit_box  the same, clipped by what the parent itself received
//   test.timed        a one-cell digit: whole sixtieths of its time, mod 10
//   test.follower     a box whose picture depends on the node `test.source`
//   test.viewport     a viewport onto `test.source` at its own size
//   test.tiler        a tiling of `test.source` at its own size, scrolled by `test.scroll`
//   test.transition   `test.from` to `test.source`, halfway, fade
//   test.bubble       a parent that hides children named "hide" and draws the
//                     others as copies lettered "*"
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qartore/assets/store.hpp"
#include "qartore/attributes/spec.hpp"
#include "qartore/attributes/value.hpp"
#include "qartore/resources/resources.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene_renderer/child_visual.hpp"
#include "qartore/scene_renderer/renderer.hpp"
#include "tests/qartore/render/cell_printing.hpp"

namespace scene_render_test {

using namespace qartore;
using attributes::AttributeId;
using attributes::AttributeSpec;
using attributes::AttributeValue;
using attributes::KindIndex;
using attributes::NodeTypeId;
using core::NodeId;
using renderer::LayerRequest;
using renderer::RenderContext;
using scene::NodeTypeRegistration;
using scene::Scene;
using scene::SceneNode;
using scene::TypeRegistry;

inline const AttributeId letter_id{"test.letter"};  // String, "#"
inline const AttributeId color_id{"test.color"};    // Color, white
inline const AttributeId source_id{"test.source"};  // Int node id, 0 none
inline const AttributeId from_id{"test.from"};      // Int node id, 0 none
inline const AttributeId active_id{"test.active"};  // Bool, true
inline const AttributeId depth_id{"test.depth"};    // Int, 0
inline const AttributeId by_row_id{"test.by_row"};  // Bool, false
inline const AttributeId scroll_id{"test.scroll"};  // Int, 0: a tiler's scroll both ways

inline const render::Color white{255, 255, 255};
inline const render::Color red{255, 0, 0};
inline const render::Color green{0, 255, 0};

// Every hook call of the test types, whatever the hook.
inline int hook_calls = 0;

inline std::vector<AttributeSpec> test_specs() {
  const auto spec = [](const AttributeId& id, attributes::AttributeKind kind, AttributeValue value) {
    return AttributeSpec{id, "test", kind, std::move(value), {}, 0};
  };
  return {
      spec(letter_id, KindIndex::String, AttributeValue::string("#")),
      spec(color_id, KindIndex::Color, AttributeValue(white)),
      spec(source_id, KindIndex::Int, AttributeValue(std::int32_t{0})),
      spec(from_id, KindIndex::Int, AttributeValue(std::int32_t{0})),
      spec(active_id, KindIndex::Bool, AttributeValue(true)),
      spec(depth_id, KindIndex::Int, AttributeValue(std::int32_t{0})),
      spec(by_row_id, KindIndex::Bool, AttributeValue(false)),
      spec(scroll_id, KindIndex::Int, AttributeValue(std::int32_t{0})),
  };
}

inline NodeId node_attr(const SceneNode& node, const AttributeId& id) {
  return NodeId{static_cast<std::uint64_t>(node.attr_int(id, 0))};
}

// Fills the node's bounds with its letter, upper-case in the top-left cell;
// a letter that is not ASCII is a wide glyph, written in pairs of columns
// from the left, with "|" in an odd last column.
inline std::optional<LayerRequest> paint_box(const SceneNode& node, const std::string& letter) {
  const core::Size3i size = node.effective_bounds().size;
  auto buffer = render::Buffer::make(size.width, size.height);
  if (!buffer) return std::nullopt;
  const render::Color color = node.attr_color(color_id, white);
  const bool wide = static_cast<unsigned char>(letter[0]) >= 0x80;
  for (std::int32_t y = 0; wide && y < size.height; ++y) {
    for (std::int32_t x = 0; x < size.width; x += 2) {
      (void)buffer->write_cell(x, y, x + 1 < size.width ? render::Cell::wide(letter, color, std::nullopt, 0)
                                                        : render::Cell::narrow("|", color, std::nullopt, 0));
    }
  }
  for (std::int32_t y = 0; !wide && y < size.height; ++y) {
    for (std::int32_t x = 0; x < size.width; ++x) {
      const char c = x == 0 && y == 0 ? static_cast<char>(std::toupper(letter[0])) : letter[0];
      (void)buffer->write_cell(x, y, render::Cell::narrow(std::string(1, c), color, std::nullopt, 0));
    }
  }
  LayerRequest request = LayerRequest::make(std::move(*buffer));
  request.depth = {node.attr_int(depth_id, 0)};
  request.depth_by_row = node.attr_bool(by_row_id, false);
  return request;
}

inline std::optional<LayerRequest> render_box(const SceneNode& node, const RenderContext&) {
  ++hook_calls;
  return paint_box(node, node.attr_string(letter_id, "#"));
}

// What `render_box` shows: every attribute but these two, which it never reads.
inline bool box_shows(const AttributeId& id) { return id != from_id && id != scroll_id; }

inline std::optional<LayerRequest> render_timed(const SceneNode& node, const RenderContext& context) {
  ++hook_calls;
  const auto sixtieths = static_cast<std::int64_t>(std::floor(context.time * 60.0f));
  return paint_box(node, std::to_string(sixtieths % 10));
}

inline std::vector<NodeId> source_of(const Scene& scene, NodeId id) {
  ++hook_calls;
  const SceneNode* node = scene.node(id);
  std::vector<NodeId> out;
  if (node == nullptr) return out;
  if (const NodeId from = node_attr(*node, from_id); from.value != 0) out.push_back(from);
  if (const NodeId source = node_attr(*node, source_id); source.value != 0) out.push_back(source);
  return out;
}

inline std::optional<LayerRequest> render_viewport(const SceneNode& node, const RenderContext& context) {
  ++hook_calls;
  const core::Size3i size = node.effective_bounds().size;
  return LayerRequest::viewport(node_attr(node, source_id), size.width, size.height,
                                renderer::ViewportCamera{context.camera_target, {-1.0f, -1.0f}, {}, std::nullopt});
}

inline std::optional<LayerRequest> render_tiler(const SceneNode& node, const RenderContext&) {
  ++hook_calls;
  const core::Size3i size = node.effective_bounds().size;
  const std::int32_t scroll = node.attr_int(scroll_id, 0);
  return LayerRequest::tiled_viewport(node_attr(node, source_id), size.width, size.height, scroll, scroll);
}

inline std::optional<LayerRequest> render_transition(const SceneNode& node, const RenderContext&) {
  ++hook_calls;
  renderer::TransitionLayer layer;
  if (const NodeId from = node_attr(node, from_id); from.value != 0) layer.from = from;
  if (const NodeId to = node_attr(node, source_id); to.value != 0) layer.to = to;
  layer.active = node.attr_bool(active_id, true);
  layer.progress = 0.5f;
  return LayerRequest::transition(layer);
}

inline renderer::ChildVisual bubble_child(const Scene&, const SceneNode&, const SceneNode& child,
                                          const renderer::ChildRenderState&) {
  ++hook_calls;
  if (child.attr_str(scene::attr_node_name(), "") == "hide") return {};
  SceneNode drawn = child;
  (void)drawn.set_attribute(letter_id, AttributeValue::string("*"));
  return {std::move(drawn)};
}

inline NodeTypeRegistration test_type(const char* id, scene::RenderHook render) {
  NodeTypeRegistration r = NodeTypeRegistration(NodeTypeId(id), "test type").with_attributes(test_specs());
  r.render = render;
  return r;
}

// The core types, the test types, the game's depth weights (1000 and 2), and
// `perf` when given.
inline TypeRegistry test_registry(std::optional<scene::PerfHooks> perf = std::nullopt) {
  auto registry = TypeRegistry::with_core_types_and_page_attributes({});
  EXPECT_TRUE(registry);
  std::vector<NodeTypeRegistration> types;
  types.push_back(test_type("test.box", render_box));
  types.push_back(test_type("test.bounds_box", render_box));
  types.back().scroll_clip = 1;
  types.push_back(test_type("test.inherit_box", render_box));
  types.back().scroll_clip = 2;
  types.push_back(test_type("test.timed", render_timed));
  types.back().default_sensitivity.time = true;
  types.push_back(test_type("test.follower", render_box));
  types.back().frame_dependencies = source_of;
  types.push_back(test_type("test.viewport", render_viewport));
  types.back().render_sources = source_of;
  types.back().default_sensitivity.camera_target = true;
  types.push_back(test_type("test.tiler", render_tiler));
  types.back().render_sources = source_of;
  types.push_back(test_type("test.transition", render_transition));
  types.back().render_sources = source_of;
  types.push_back(test_type("test.bubble", nullptr));
  types.back().resolve_child_visual = bubble_child;
  for (auto& type : types) EXPECT_TRUE(registry->register_type(std::move(type)));
  registry->set_context_and_perf({1000, 2}, perf.value_or(scene::PerfHooks{}));
  return std::move(*registry);
}

inline std::shared_ptr<resources::RenderResources> test_resources() {
  return std::make_shared<resources::RenderResources>(std::make_unique<assets::EmptyAssetStore>(),
                                                      render::OutputColorMode::Truecolor);
}

// One node to add: its type, letter and box (x, y, z, width, height).
struct Box {
  const char* type = "test.box";
  const char* letter = "#";
  core::Box3i bounds{{0, 0, 0}, {1, 1, 1}};
};

inline NodeId add(Scene& scene, NodeId parent, const Box& box) {
  auto id = scene.add_typed_node(parent, NodeTypeId(box.type), {}, box.bounds, test_specs());
  EXPECT_TRUE(id);
  EXPECT_TRUE(scene.node_mut(*id)->set_attribute(letter_id, AttributeValue::string(box.letter)));
  return *id;
}

inline void set_int(Scene& scene, NodeId node, const AttributeId& id, std::int32_t value) {
  EXPECT_TRUE(scene.node_mut(node)->set_attribute(id, AttributeValue(value)));
}
inline void set_source(Scene& scene, NodeId node, NodeId source) {
  set_int(scene, node, source_id, static_cast<std::int32_t>(source.value));
}

inline core::Box3i box(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                       std::int32_t z = 0) {
  return {{x, y, z}, {width, height, 1}};
}

// The same context for every node.
struct FixedContext {
  RenderContext context;
  RenderContext operator()(NodeId) const { return context; }
};

// Colours as one letter a cell: r red, g green, w white, . none.
inline std::vector<std::string> color_rows(const render::Buffer& buffer) {
  std::vector<std::string> rows;
  for (std::int32_t y = 0; y < buffer.height(); ++y) {
    std::string row;
    for (const render::Cell& cell : buffer.row(y)) {
      if (!cell.fg) row += '.';
      else if (*cell.fg == red) row += 'r';
      else if (*cell.fg == green) row += 'g';
      else if (*cell.fg == white) row += 'w';
      else row += '?';
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace scene_render_test
