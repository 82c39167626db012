// A registry with the core and effect types, scenes of effect nodes, and the
// cell printers the effect tests compare whole frames with.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "qartore/assets/store.hpp"
#include "qartore/effect/ids.hpp"
#include "qartore/effect/register.hpp"
#include "qartore/resources/resources.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"
#include "tests/qartore/render/cell_printing.hpp"
#include "tests/qartore/scene/registry_scene.hpp"

namespace effect_test {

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

inline TypeRegistry effect_registry(const effect::EffectOptions& options = {}) {
  return scene_test::core_registry_with(effect::register_effect_types_with_options, options);
}

using scene_test::box;

// A scene to which effect nodes of a registry are added with their declared attributes.
struct EffectScene : scene_test::RegistryScene {
  EffectScene() : RegistryScene(effect_registry()) {}
};

inline RenderContext at_time(float t, resources::RenderResources* resources = nullptr) {
  RenderContext context;
  context.time = t;
  context.resources = resources;
  return context;
}

inline std::shared_ptr<resources::RenderResources> empty_resources() {
  return std::make_shared<resources::RenderResources>(std::make_unique<assets::EmptyAssetStore>(),
                                                      render::OutputColorMode::Truecolor);
}

// What a hook's request asks for, comparable: its source, the part shown
// and where, and the material.
inline auto request_parts(const std::optional<LayerRequest>& request) {
  return request ? std::optional(std::tuple(request->source, request->src, request->offset, request->material))
                 : std::nullopt;
}

using render::bg_rows;
using render::color_text;
using render::fg_rows;

// Backgrounds as letters: palette entry 0 is "A", and so on; "." none or another colour.
inline std::vector<std::string> palette_rows(const render::Buffer& buffer, const std::vector<Color>& palette) {
  std::vector<std::string> rows;
  for (std::int32_t y = 0; y < buffer.height(); ++y) {
    std::string row;
    for (const render::Cell& cell : buffer.row(y)) {
      char c = '.';
      for (std::size_t i = 0; i < palette.size(); ++i)
        if (cell.bg == palette[i]) c = static_cast<char>('A' + i);
      row += c;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

inline AttributeValue colours(const std::vector<Color>& list) {
  std::vector<AttributeValue> items;
  for (Color c : list) items.emplace_back(c);
  return AttributeValue::list(attributes::KindIndex::Color, std::move(items));
}

}  // namespace effect_test
