// The editor as the program runs it: the core (`EditorCore`, qarto/editor)
// with every workspace that lives in a room of its own. Each room brings its
// state and operations; the core finds a room by its tab and asks it only
// what `WorkspaceRoom` declares. This is the one place that names them all.
#pragma once

#include "qarto/editor/assets/assets.hpp"
#include "qarto/editor/core.hpp"
#include "qarto/editor/page/page.hpp"
#include "qarto/editor/teletext/teletext.hpp"
#include "qarto/editor/texture/texture.hpp"
#include "qarto/editor/workspace.hpp"
#include "qartore/assets/path.hpp"
#include "qartore/assets/store.hpp"
#include "qartore/scene/registry.hpp"

namespace qarto::editor {

class EditorApp final : public AssetsWorkspace, public PageWorkspace, public TextureWorkspace, public TeletextWorkspace {
 public:
  // Both rooms press, drag and release over a tree of their own.
  using AssetsWorkspace::handle_tree_pointer;
  using PageWorkspace::handle_tree_pointer;

  // The core as `EditorCore::load` reads it, with every room at its
  // initial state.
  static EditorResult<EditorApp> load(const qartore::scene::TypeRegistry& registry,
                                      const qartore::assets::AssetStore& store,
                                      const qartore::assets::AssetPath& shell_path,
                                      const qartore::assets::AssetPath& document_path);

  EditorApp(EditorApp&&) noexcept = default;
  // The rooms share one core, which member-wise assignment would assign
  // once per room: the whole editor is replaced instead.
  EditorApp& operator=(EditorApp&& other) noexcept;

  WorkspaceRoom* workspace_room(Workspace workspace) override;
  const WorkspaceRoom* workspace_room(Workspace workspace) const override;

 private:
  explicit EditorApp(Loaded loaded);
};

}  // namespace qarto::editor
