// A small world for the document tests: the core node types with the game's
// page attributes and one plain "test.box" type, and a document with a page
// of boxes and an instance, and a library page holding the instance's
// template, opened from a folder store in a temporary folder.
//
//   root
//     page "main"
//       box "start"          (test.box)
//       instance "enemy"     (source "snake")
//       box "twin", box "twin"
//       box (unnamed)
//     page "library"         (page.kind "library")
//       box "snake" > box "snake.head"
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "qarto/editor/document.hpp"
#include "qarto/scene/page.hpp"
#include "qartore/assets/file_store.hpp"
#include "qartore/attributes/spec.hpp"
#include "qartore/scene/instance_attributes.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene/serialization.hpp"
#include "tests/qarto/persist/fixtures.hpp"

namespace editor_test {

using qarto::editor::EditorDocument;
using qartore::attributes::AttributeId;
using qartore::attributes::AttributeValue;
using qartore::attributes::NodeTypeId;
using qartore::core::NodeId;
using qartore::scene::SerializedNode;
using qartore::scene::SerializedScene;
using qartore::scene::TypeRegistry;

inline const NodeTypeId box_type{"test.box"};
inline const AttributeId box_size{"box.size"};    // Int, 0
inline const AttributeId box_scale{"box.scale"};  // Float, 1.0
inline const AttributeId name_id{"node.name"};

inline TypeRegistry test_registry() {
  auto registry = TypeRegistry::with_core_types_and_page_attributes(qarto::scene::page_attributes());
  if (!registry) ADD_FAILURE() << registry.error().message();
  auto added = registry->register_type(
      qartore::scene::NodeTypeRegistration(box_type, "box")
          .with_attributes({qartore::attributes::spec::int_attr(box_size, "size", 0),
                            qartore::attributes::spec::float_attr(box_scale, "scale", 1.0f)}));
  if (!added) ADD_FAILURE() << added.error().message();
  return std::move(*registry);
}

inline SerializedNode named(NodeTypeId type, std::string name, std::vector<SerializedNode> children = {}) {
  SerializedNode node(std::move(type), {}, std::move(children));
  if (!name.empty()) node.set(name_id, AttributeValue::string(std::move(name)));
  return node;
}

inline SerializedNode box(std::string name = {}, std::vector<SerializedNode> children = {}) {
  return named(box_type, std::move(name), std::move(children));
}

inline SerializedNode page(std::string name, std::string kind, std::vector<SerializedNode> children) {
  SerializedNode node = named(NodeTypeId("scene.page"), std::move(name), std::move(children));
  if (!kind.empty()) node.set(qarto::scene::attr_page_kind(), AttributeValue::string(std::move(kind)));
  return node;
}

inline SerializedNode instance(std::string name, std::string source) {
  SerializedNode node = named(qartore::scene::instance_node_type(), std::move(name));
  node.set(qartore::scene::attr_instance_source(), AttributeValue::node_name(std::move(source)));
  return node;
}

inline SerializedScene sample_document() {
  return SerializedScene{SerializedNode(
      NodeTypeId("scene.root"), {},
      {page("main", "", {box("start"), instance("enemy", "snake"), box("twin"), box("twin"), box()}),
       page("library", "library", {box("snake", {box("snake.head")})})})};
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A document written into a temporary asset folder and opened from it.
class DocumentTest : public ::testing::Test {
 protected:
  EditorDocument open(const SerializedScene& document = sample_document(), std::string path = "scenes/doc.json") {
    qarto::testing::write_file(folder / path, document.to_json_text().value());
    auto opened = EditorDocument::load_asset(registry, store, qartore::assets::AssetPath::make(path).value());
    if (!opened) ADD_FAILURE() << opened.error().debug();
    return std::move(*opened);
  }

  NodeId find(const EditorDocument& document, std::string_view name) {
    const auto id = document.scene.find_by_name(name);
    if (!id) ADD_FAILURE() << "no node " << name;
    return id.value_or(NodeId{0});
  }

  qarto::testing::TempDir temp;
  std::filesystem::path folder = temp / "assets";
  TypeRegistry registry = test_registry();
  qartore::assets::FileAssetStore store{folder};
};

}  // namespace editor_test
