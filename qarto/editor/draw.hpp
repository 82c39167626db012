// Drawing the editor's panels shares: the bordered, titled panel every editor
// node type draws on its own, the frame that marks selected nodes on the
// page canvas, and lines of text inside a panel's frame.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qartore/render/buffer.hpp"
#include "qartore/render/builder.hpp"
#include "qartore/render/color.hpp"

namespace qarto::editor {

inline constexpr qartore::render::Color panel_white{255, 255, 255};
inline constexpr qartore::render::Color panel_black{0, 0, 0};
inline constexpr qartore::render::Color focus_cyan{0, 255, 255};
inline constexpr qartore::render::Color hint_grey{128, 128, 128};

// `draw_panel_focused` without focus.
void draw_panel(qartore::render::BufferBuilder& builder, std::optional<std::string_view> title);
// Spaces white on black over the whole buffer, a white box border when the
// buffer is at least 2 × 2, and the title as " title " in bold from column 2
// of the top row (cyan when focused, else white) when it is at least 5 wide.
void draw_panel_focused(qartore::render::BufferBuilder& builder, std::optional<std::string_view> title, bool focused);
// A frame one cell thick of white-on-white spaces, the inside left empty, so
// an inverting layer outlines what lies under it; none for a side below 1.
std::optional<qartore::render::Buffer> selection_overlay_buffer(std::int32_t width, std::int32_t height);
// The lines from row 1 down at column 1, inside a one-cell frame: at most
// height − 2 of them, each cut to width − 2 characters, white on black.
void write_panel_lines(qartore::render::BufferBuilder& builder, std::span<const std::string> lines);

}  // namespace qarto::editor
