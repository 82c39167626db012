// World nodes with sizes, for the tests of the world's pictures, tongues,
// masks and spawning, and readers of a picture's colours and depths.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qartore/render/buffer.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "tests/qarto/simulation/world_fixture.hpp"
#include "tests/qartore/render/cell_printing.hpp"

namespace visuals_test {

using qartore::attributes::AttributeValue;
using qartore::core::Box3i;
using qartore::core::NodeId;
using qartore::core::Vec3i;
using qartore::render::Color;

using world_test::text;

// A snake's accessories: the catalog paths of what it wears.
inline AttributeValue accessories(std::initializer_list<const char*> paths) {
  std::vector<AttributeValue> items;
  for (const char* path : paths) items.push_back(text(path));
  return AttributeValue::list(qartore::attributes::KindIndex::String, std::move(items));
}

// A render context on beat `n`.
inline qartore::renderer::RenderContext beat(std::uint64_t n) {
  qartore::renderer::RenderContext context;
  context.beat = n;
  return context;
}

// A world scene whose nodes have positions and sizes.
struct Visuals : world_test::WorldScene {
  NodeId world = scene.root();

  NodeId add_at(NodeId parent, const qartore::attributes::NodeTypeId& type, Vec3i position, Box3i bounds) {
    const auto* registration = registry.node_type(type);
    EXPECT_TRUE(registration) << type.as_str();
    return scene.add_typed_node(parent, type, position, bounds, registration->specs).value();
  }
  NodeId add_at(const qartore::attributes::NodeTypeId& type, Vec3i position, Box3i bounds) {
    return add_at(world, type, position, bounds);
  }
};

inline Box3i box(std::int32_t width, std::int32_t height, std::int32_t depth = 1) {
  return {{0, 0, 0}, {width, height, depth}};
}

// A free node of `type` holding exactly these values, of whatever kind.
inline qartore::scene::SceneNode node_with(const qartore::attributes::NodeTypeId& type, Box3i bounds,
                                           const world_test::Attributes& attributes) {
  std::vector<qartore::attributes::AttributeSpec> specs;
  for (const auto& [id, value] : attributes) specs.push_back({id, "", value.kind(), value, {}, 0});
  return qartore::scene::SceneNode::base(NodeId{2}, NodeId{1}, type, {}, bounds, std::move(specs));
}


// One symbol a cell for its colour through `legend` ("." none, "?" unnamed).
inline std::vector<std::string> colour_rows(const qartore::render::Buffer& buffer, bool background,
                                            const std::map<char, Color>& legend) {
  std::vector<std::string> rows;
  for (std::int32_t y = 0; y < buffer.height(); ++y) {
    std::string row;
    for (const qartore::render::Cell& cell : buffer.row(y)) {
      const std::optional<Color>& colour = background ? cell.bg : cell.fg;
      char symbol = colour ? '?' : '.';
      for (const auto& [name, value] : legend) {
        if (colour && *colour == value) symbol = name;
      }
      row += symbol;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Every colour in the picture, as "r,g,b" texts, for a failure message.
inline std::string colours_seen(const qartore::render::Buffer& buffer) {
  std::map<std::string, int> seen;
  for (const qartore::render::Cell& cell : buffer.cells()) {
    for (const auto& colour : {cell.fg, cell.bg}) {
      if (colour) seen[std::to_string(colour->r) + "," + std::to_string(colour->g) + "," + std::to_string(colour->b)]++;
    }
  }
  std::string out;
  for (const auto& [text, count] : seen) out += text + " ";
  return out;
}

// The depth of each row's cells, or -1 for a row whose cells differ.
inline std::vector<int> row_depths(const qartore::render::Buffer& buffer) {
  std::vector<int> depths;
  for (std::int32_t y = 0; y < buffer.height(); ++y) {
    const auto row = buffer.row(y);
    int depth = row.front().depth;
    for (const auto& cell : row) {
      if (cell.depth != depth) depth = -1;
    }
    depths.push_back(depth);
  }
  return depths;
}

}  // namespace visuals_test
