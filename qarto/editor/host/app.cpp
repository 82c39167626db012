/*
 * Assembles the editor from a loaded core and finds the room behind each workspace tab. The rooms
 * are base classes of one object and share a single core, so a room lookup is a cast of `this` and
 * hands out no ownership.
 */
#include "qarto/editor/host/app.hpp"

#include <memory>
#include <utility>

namespace qarto::editor {

// The core is a virtual base, so this most derived class initializes it, not the rooms.
EditorApp::EditorApp(Loaded loaded) : EditorCore(std::move(loaded)) {}

EditorApp& EditorApp::operator=(EditorApp&& other) noexcept {
  // Without this check, self-assignment would destroy the very object it then moves from.
  if (this == &other) return *this;
  this->~EditorApp();
  return *std::construct_at(this, std::move(other));
}

EditorResult<EditorApp> EditorApp::load(const qartore::scene::TypeRegistry& registry,
                                        const qartore::assets::AssetStore& store,
                                        const qartore::assets::AssetPath& shell_path,
                                        const qartore::assets::AssetPath& document_path) {
  auto loaded = EditorCore::load(registry, store, shell_path, document_path);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  return EditorApp(std::move(*loaded));
}

WorkspaceRoom* EditorApp::workspace_room(Workspace workspace) {
  // The cast is sound because this overload runs on a non-const object.
  return const_cast<WorkspaceRoom*>(std::as_const(*this).workspace_room(workspace));
}

const WorkspaceRoom* EditorApp::workspace_room(Workspace workspace) const {
  switch (workspace) {
    case Workspace::Texture:
      return static_cast<const TextureWorkspace*>(this);
    case Workspace::Teletext:
      return static_cast<const TeletextWorkspace*>(this);
    case Workspace::Assets:
      return static_cast<const AssetsWorkspace*>(this);
    case Workspace::Page:
      return static_cast<const PageWorkspace*>(this);
  }
  return nullptr;
}

}  // namespace qarto::editor
