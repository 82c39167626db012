// The editor as its benchmarks start it: the game's render resources
// installed, the editor's registry, and the editor loaded from the
// development table on the dice gallery.
#pragma once

#include "qarto/assets/stores.hpp"
#include "qarto/editor/host/app.hpp"
#include "qarto/editor/node_types.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qartore/core/fatal.hpp"

namespace editor_bench {

inline const qartore::scene::TypeRegistry& editor_types() {
  static const qartore::scene::TypeRegistry built = [] {
    qarto::game_resources::install();
    auto types = qarto::editor::editor_registry();
    if (!types) qartore::core::fatal("the editor's registry does not build: " + types.error().message());
    return std::move(*types);
  }();
  return built;
}

inline qarto::editor::EditorApp load_editor() {
  const auto store = qarto::assets::development_asset_store();
  auto app = qarto::editor::EditorApp::load(editor_types(), store,
                                            qartore::assets::AssetPath::make("editor/editor_shell.json").value(),
                                            qartore::assets::AssetPath::make("table/die_gallery.json").value());
  if (!app) qartore::core::fatal("the editor does not load: " + app.error().debug());
  return std::move(*app);
}

}  // namespace editor_bench
