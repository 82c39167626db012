// The widgets whose content follows the editor's state every frame. The
// sync writes their attributes, texts and children into the shell scene
// (only for the active workspace, only what changed); the drawing pass then
// paints each into a buffer of its laid-out size, and the frame shows those
// buffers in place of the nodes' own placeholder drawing.
//
// Both passes are tables of steps per workspace (sync.cpp, widgets.cpp); a
// workspace adds its widgets as rows there. The sizes the Page workspace
// keeps in step with the screen, the canvas title and the pulsing backdrop
// are pure functions here, so the rules can be read and tested on their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qarto/editor/canvas.hpp"
#include "qarto/editor/tree.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/render/cell.hpp"
#include "qartore/render/color.hpp"
#include "qartore/scene_renderer/renderer.hpp"

namespace qarto::editor {

// Shell node → the picture drawn in its place for one frame.
using OverrideMap = std::map<qartore::core::NodeId, qartore::render::Buffer>;

// The status bar's colours.
inline constexpr qartore::render::Color status_fg{255, 255, 255};
inline constexpr qartore::render::Color status_bg{0, 0, 128};
inline constexpr qartore::render::Color status_unsaved{255, 255, 0};

// The Page workspace's side column and inspector widths for a screen
// `root_width` columns wide: the canvas keeps 45% (at least 30), the rest is
// shared 28 : 34, each clamped (14..28 and 20..48). None for a width of 0.
struct PageColumnWidths {
  std::int32_t side = 0;
  std::int32_t inspector = 0;
  friend bool operator==(const PageColumnWidths&, const PageColumnWidths&) = default;
};
std::optional<PageColumnWidths> page_column_widths(std::int32_t root_width);

// The page panel's height for `rows` page rows: the rows and the border, 4..14.
std::int32_t page_panel_height(std::size_t rows);

// The canvas panel's title: the key hints only when the panel has room for them.
std::string canvas_panel_title(std::int32_t panel_width);

// The backdrop under transparent cells of previews: black to (180, 180, 0)
// and back every 2 seconds of `time`.
qartore::render::Color pulsing_backdrop_color(float time);
qartore::render::Cell pulsing_backdrop(float time);

// The node of the first node row; none when no row is a node.
std::optional<qartore::core::NodeId> first_page(const std::vector<TreeRow>& rows);

// Everything a tree panel's picture is drawn from. A picture drawn from
// equal inputs is the same picture, so it is not drawn again. Rows count as
// equal when they are the same listing: rows listed anew are drawn anew.
struct TreePictureInputs {
  SharedTreeRows rows;
  qartore::core::Size2i size;
  std::int32_t selected = 0;
  std::vector<qartore::core::NodeId> marked;
  std::optional<qartore::core::NodeId> drop_target;
  // The rows on screen; none draws them all.
  std::optional<TreeRowWindow> window;
  friend bool operator==(const TreePictureInputs&, const TreePictureInputs&) = default;
};

// What the page canvas picture is made of: the canvas renderer's picture
// (the same shared picture while the page is unchanged) and the marks laid
// over it.
struct CanvasPictureInputs {
  qartore::renderer::SharedBuffer page;
  std::vector<CanvasOverlay> frames;
  std::vector<CanvasOverlay> geometry;
  std::optional<qartore::core::Vec2i> handle;
  friend bool operator==(const CanvasPictureInputs&, const CanvasPictureInputs&) = default;
};

// The timeline's bars start at this column; the names sit left of it.
inline constexpr std::int32_t timeline_track_start = 16;
// The track's width in a timeline canvas `width` columns wide: the columns
// right of the names, or 1 when fewer than 2 of them are left.
std::int32_t timeline_track_width(std::int32_t width);

}  // namespace qarto::editor
