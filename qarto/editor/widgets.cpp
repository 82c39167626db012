// Drawing the dynamic widgets into the frame's override map: the status bar
// always, then the active workspace's widgets, each into a buffer of its
// laid-out size.
//
// Sections: the entry · the status bar. Each workspace's room draws its own
// widgets.
#include <fmt/format.h>

#include <algorithm>

#include "qarto/editor/core.hpp"
#include "qarto/editor/widgets.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/render/builder.hpp"
#include "qartore/render/glyph.hpp"

namespace qarto::editor {

using qartore::core::NodeId;
using qartore::render::BufferBuilder;
using qartore::render::Cell;
using qartore::render::Modifier;
using qartore::render::TextStyle;
using qartore::renderer::RenderContext;
using qartore::scene::TypeRegistry;

// --- the entry -----------------------------------------------------------------

EditorResult<OverrideMap> EditorCore::render_dynamic_widgets(const TypeRegistry& registry, const RenderContext& frame) {
  OverrideMap drawn;
  widgets_as_before.clear();
  drawn_offsets.clear();
  // The pictures drawn so far never reach the frame, so nothing may be
  // taken as already shown on their account.
  const auto drawing_failed = [&](EditorError error) -> EditorResult<OverrideMap> {
    tree_picture_inputs.clear();
    canvas_picture_inputs.reset();
    return std::unexpected(std::move(error));
  };
  if (auto done = render_status_bar(registry, frame, drawn); !done) return drawing_failed(std::move(done.error()));
  if (WorkspaceRoom* room = active_room()) {
    if (auto done = room->render_workspace_widgets(registry, frame, drawn); !done) {
      return drawing_failed(std::move(done.error()));
    }
  }
  return drawn;
}

std::optional<NodeId> EditorCore::drawable_widget(std::string_view name) const {
  const auto id = shell.find_by_name(name);
  if (!id || !can_render_node(*id)) return std::nullopt;
  return id;
}

EditorResult<BufferBuilder> EditorCore::widget_canvas(NodeId widget) const {
  const auto size = shell.node(widget)->effective_bounds().size;
  auto builder = BufferBuilder::make(size.width, size.height);
  if (!builder) return std::unexpected(EditorError{EditorError::InvalidRenderSize{{size.width, size.height}}});
  return std::move(*builder);
}

// --- the status bar ------------------------------------------------------------

std::optional<std::pair<std::string, bool>> EditorCore::workspace_file_label() const {
  switch (static_cast<Workspace>(active_workspace)) {
    case Workspace::Assets:
    case Workspace::Page:
      return std::pair{document.asset_path, document.dirty};
    case Workspace::Texture:
    case Workspace::Teletext:
      break;
  }
  if (const WorkspaceRoom* room = active_room()) return room->workspace_file();
  return std::nullopt;
}

EditorResult<> EditorCore::render_status_bar(const TypeRegistry&, const RenderContext&, OverrideMap& drawn) {
  const auto bar = drawable_widget("editor.status");
  if (!bar) return {};
  auto builder = widget_canvas(*bar);
  if (!builder) return std::unexpected(std::move(builder.error()));
  builder->fill(Cell::narrow(" ", status_fg, status_bg, 0));
  const std::string text =
      preview_size ? fmt::format("{} | preview {}x{}", status, preview_size->width, preview_size->height) : status;
  builder->write_text(0, 0, text, TextStyle{status_fg, status_bg, 0, {}});
  // The file's name gives way to a long message rather than cover it.
  if (const auto file = workspace_file_label()) {
    const auto& [path, unsaved] = *file;
    const std::string label = unsaved ? fmt::format("{} *", path) : path;
    const std::int32_t x = builder->width() - qartore::render::text_columns(label) - 1;
    if (qartore::render::text_columns(text) + 1 < x) {
      const TextStyle style = unsaved ? TextStyle{status_unsaved, status_bg, 0, Modifier::BOLD}
                                      : TextStyle{status_fg, status_bg, 0, {}};
      builder->write_text(x, 0, label, style);
    }
  }
  drawn.insert_or_assign(*bar, std::move(*builder).into_buffer());
  return {};
}

}  // namespace qarto::editor
