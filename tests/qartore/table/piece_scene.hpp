// A scene holding one table piece, drawn through its type's render hook as
// the renderer would call it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "qartore/render/buffer.hpp"
#include "qartore/table/table.hpp"
#include "tests/qartore/render/cell_printing.hpp"
#include "tests/qartore/scene/registry_scene.hpp"

namespace table_test {

// The path is built on QARTO_SOURCE_DIR, so it is not looked up from whatever directory the tests
// are started in.
inline const std::filesystem::path golden_folder =
    std::filesystem::path(QARTO_SOURCE_DIR) / "tests" / "qartore" / "table" / "golden";

inline qartore::scene::TypeRegistry piece_registry(qartore::table::TableTypeOptions options = {}) {
  auto registry = qartore::scene::TypeRegistry::with_core_types_and_page_attributes({});
  EXPECT_TRUE(registry);
  EXPECT_TRUE(qartore::table::register_table_types_with_options(*registry, std::move(options)));
  // The registry lives inside the result object, so returning it without the move would ask for a
  // copy.
  return std::move(*registry);
}

// The node sits at 0, 0 with the given size. Tests set attributes with with(), then read back
// through layer(), draw() or glyphs(), each built on the one before.
struct Piece : scene_test::RegistryScene {
  qartore::core::NodeId id;

  Piece(const qartore::attributes::NodeTypeId& type, std::int32_t w, std::int32_t h)
      : RegistryScene(piece_registry()) {
    id = add(type, scene_test::box(0, 0, w, h));
  }
  // A node of the type whose own specs are `specs`, so that an attribute can
  // hold a value of another kind than the type declares.
  Piece(const qartore::attributes::NodeTypeId& type, std::int32_t w, std::int32_t h,
        std::vector<qartore::attributes::AttributeSpec> specs)
      : RegistryScene(piece_registry()) {
    id = *scene.add_typed_node(scene.root(), type, {}, scene_test::box(0, 0, w, h), std::move(specs));
  }

  Piece& with(const qartore::attributes::AttributeId& attr, qartore::attributes::AttributeValue value) {
    set(id, attr, std::move(value));
    // Returning the piece itself lets calls be chained, as in piece.with(a, 1).with(b, "x").
    return *this;
  }
  Piece& with(const qartore::attributes::AttributeId& attr, std::string_view text) {
    return with(attr, qartore::attributes::AttributeValue::string(std::string(text)));
  }
  Piece& with(const qartore::attributes::AttributeId& attr, std::int32_t n) {
    return with(attr, qartore::attributes::AttributeValue(n));
  }

  // The hook runs anew on each call, with a default render context. An empty result stands for an
  // unregistered type, a type without a hook, or a hook that drew nothing.
  std::optional<qartore::renderer::LayerRequest> layer() const {
    const auto* registration = registry.node_type(node(id).node_type());
    if (registration == nullptr || registration->render == nullptr) return std::nullopt;
    return registration->render(node(id), {});
  }
  std::optional<qartore::render::Buffer> draw() const {
    const auto drawn = layer();
    if (!drawn) return std::nullopt;
    // The buffer is copied out, because the layer request it is reached through ends with this
    // call.
    return *drawn->buffer;
  }
  std::vector<std::string> glyphs() const {
    const auto drawn = draw();
    // A piece that draws nothing gives an empty list, not blank rows.
    return drawn ? qartore::render::frame_rows(*drawn) : std::vector<std::string>{};
  }
};

}  // namespace table_test
