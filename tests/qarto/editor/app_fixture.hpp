// The editor application's world for tests: the game's render resources
// installed as the program installs them, the game's registry with the
// editor's types after it, and a store that reads the development table
// (where the shell document is built) with files a test adds, hides or
// breaks, and a listing that can be made to fail.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "qarto/assets/embedded.hpp"
#include "qarto/editor/host/app.hpp"
#include "qarto/editor/node_types.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qarto/scene/page.hpp"
#include "qartore/assets/store.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/label.hpp"
#include "qartore/scene/serialization.hpp"

namespace editor_app_test {

using qarto::editor::EditorApp;
using qartore::assets::AssetError;
using qartore::assets::AssetPath;
using qartore::attributes::AttributeId;
using qartore::attributes::AttributeValue;
using qartore::attributes::NodeTypeId;
using qartore::core::NodeId;
using qartore::scene::SerializedNode;
using qartore::scene::SerializedScene;
using qartore::scene::TypeRegistry;

inline const bool resources_installed = (qarto::game_resources::install(), true);

inline TypeRegistry& editor_types() {
  static TypeRegistry registry = [] {
    auto made = qarto::editor::editor_registry();
    if (!made) ADD_FAILURE() << made.error().message();
    return std::move(*made);
  }();
  return registry;
}

inline AssetPath path(std::string_view text) { return AssetPath::make(std::string(text)).value(); }

inline const AssetPath shell_path = path("editor/editor_shell.json");
inline const AssetPath document_path = path("scenes/doc.json");

// A page "main" holding one label "hello".
inline std::string small_document() {
  SerializedNode label(qartore::gui::label_type());
  label.set(AttributeId("node.name"), AttributeValue::string("hello"));
  SerializedNode page(NodeTypeId("scene.page"), {}, {label});
  page.set(AttributeId("node.name"), AttributeValue::string("main"));
  return SerializedScene{SerializedNode(NodeTypeId("scene.root"), {}, {page})}.to_json_text().value();
}

class TestStore final : public qartore::assets::AssetStore {
 public:
  TestStore() { files[std::string(document_path.str())] = small_document(); }

  std::expected<qartore::assets::AssetBytes, AssetError> read(const AssetPath& at) const override {
    const std::string key(at.str());
    if (hidden.contains(key)) return std::unexpected(AssetError{AssetError::Missing{at}});
    if (const auto found = files.find(key); found != files.end()) {
      return qartore::assets::AssetBytes::owned({found->second.begin(), found->second.end()});
    }
    return table.read(at);
  }
  std::expected<qartore::assets::AssetList, AssetError> list_all() const override {
    if (listing_fails) return std::unexpected(AssetError{AssetError::Io{path("editor"), qartore::assets::IoErrorKind::PermissionDenied}});
    auto listed = table.list_all();
    if (!listed) return listed;
    for (const auto& [key, text] : files) listed->push_back(path(key));
    std::ranges::sort(*listed, {}, [](const AssetPath& p) { return p.str(); });
    return listed;
  }
  std::expected<qartore::assets::AssetList, AssetError> list_prefix(const AssetPath& prefix) const override {
    return table.list_prefix(prefix);
  }

  std::map<std::string, std::string> files;
  std::set<std::string> hidden;
  bool listing_fails = false;

 private:
  qarto::assets::EmbeddedAssetStore table{qarto::assets::development_asset_table()};
};

inline SerializedNode named_node(const char* type, std::string name, std::vector<SerializedNode> children = {}) {
  SerializedNode node{NodeTypeId(type), {}, std::move(children)};
  if (!name.empty()) node.set(AttributeId("node.name"), AttributeValue::string(std::move(name)));
  return node;
}

//   root
//     page "main": group "group" > node "a"; node "b"
//       page "inner"
//     page "library" (library)
inline std::string pages_document() {
  SerializedNode library = named_node("scene.page", "library");
  library.set(qarto::scene::attr_page_kind(), AttributeValue::string("library"));
  return SerializedScene{named_node("scene.root", "",
                                    {named_node("scene.page", "main",
                                                {named_node("scene.node", "group", {named_node("scene.node", "a")}),
                                                 named_node("scene.node", "b"), named_node("scene.page", "inner")}),
                                     library})}
      .to_json_text()
      .value();
}

// A store whose scene document is `pages_document`.
inline TestStore pages_store() {
  TestStore made;
  made.files["scenes/doc.json"] = pages_document();
  return made;
}

inline EditorApp load_editor(const TestStore& store) {
  auto app = EditorApp::load(editor_types(), store, shell_path, document_path);
  if (!app) ADD_FAILURE() << app.error().debug();
  return std::move(*app);
}

inline NodeId shell_node(const EditorApp& app, std::string_view name) {
  const auto id = app.shell.find_by_name(name);
  if (!id) ADD_FAILURE() << "no shell node " << name;
  return id.value_or(NodeId{0});
}

// The shell's teletext preview swapped for a teletext viewer of the same
// name, whose page and source attributes, unlike the canvas's, take writes.
inline NodeId teletext_viewer_preview(EditorApp& app) {
  const NodeId canvas = shell_node(app, "editor.teletext_preview");
  const auto parent = app.shell.node(canvas)->parent().value();
  EXPECT_TRUE(app.shell.remove_node_subtree(canvas));
  const auto viewer = app.add_shell_node(editor_types(), parent, NodeTypeId("teletext.viewer"));
  EXPECT_TRUE(viewer);
  app.set_node_string(*viewer, AttributeId("node.name"), "editor.teletext_preview");
  return *viewer;
}

}  // namespace editor_app_test
