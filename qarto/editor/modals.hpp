// The editor's overlays in its shell scene: modals asked for by a stored
// request and mounted at the end of an event batch, the drop-down list under
// a select or an inspector row, and the copy of a menu template opened as a
// context menu. Each overlay is one subtree under the shell scene's root,
// known by its top node, at most one of each kind, removed whole on close.
//
// The operations are `EditorCore` methods (core.hpp): the drop-downs and
// menus in modals.cpp, the modals in modal_mount.cpp (mounting, closing),
// modal_commit.cpp (what a pick or an edit does), modal_events.cpp (the
// modal's widget events) and modal_back.cpp (Escape). This file holds the
// records and the preview-size reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qarto/editor/choice.hpp"
#include "qartore/attributes/ids.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/render/color.hpp"

namespace qarto::editor {

// The colour edit of one inspector attribute.
struct ColorEditRequest {
  // Present when the colour is one item of a list attribute.
  std::optional<std::size_t> list_index;
  // Shown on the picker.
  std::string label;
  qartore::attributes::AttributeId attribute;
  // The document node owning the attribute.
  qartore::core::NodeId node;
  // The attribute is an optional colour (the picker offers "no colour").
  bool optional = false;
  std::optional<qartore::render::Color> initial;
  friend bool operator==(const ColorEditRequest&, const ColorEditRequest&) = default;
};

// A modal waiting to be mounted.
struct ModalRequest {
  struct Choice {
    ChoicePickerRequest picker;
    friend bool operator==(const Choice&, const Choice&) = default;
  };
  struct ColorEdit {
    ColorEditRequest request;
    friend bool operator==(const ColorEdit&, const ColorEdit&) = default;
  };
  // Rename a document node.
  struct Rename {
    qartore::core::NodeId node;
    friend bool operator==(const Rename&, const Rename&) = default;
  };
  struct CustomPreviewSize {
    friend bool operator==(const CustomPreviewSize&, const CustomPreviewSize&) = default;
  };
  // The texture brush's foreground (false) or background (true).
  struct BrushColor {
    bool background = false;
    friend bool operator==(const BrushColor&, const BrushColor&) = default;
  };

  std::variant<Choice, ColorEdit, Rename, CustomPreviewSize, BrushColor> value;
  friend bool operator==(const ModalRequest&, const ModalRequest&) = default;
};

// The mounted modal.
struct OpenModal {
  // The colour picker of a colour modal.
  std::optional<qartore::core::NodeId> picker;
  // A prompt's input, or a choice list's filter field.
  std::optional<qartore::core::NodeId> input;
  // The list of a choice modal, and the scroll pane around it.
  std::optional<qartore::core::NodeId> list;
  std::optional<qartore::core::NodeId> scroll;
  // What it was built from; a choice modal keeps its full option list here.
  ModalRequest request;
  // The options shown (filtered); empty for modals other than choices.
  std::vector<ChoiceOption> options;
  // Removing its subtree removes the whole modal.
  qartore::core::NodeId root;
  friend bool operator==(const OpenModal&, const OpenModal&) = default;
};

// The open drop-down: row i of its list shows option i.
struct OpenDropdown {
  std::vector<ChoiceOption> options;
  // The full-screen overlay node, and the list inside it.
  qartore::core::NodeId root;
  qartore::core::NodeId list;
  // The widget it was opened for; a picked value goes into its "gui.value".
  qartore::core::NodeId source;
  friend bool operator==(const OpenDropdown&, const OpenDropdown&) = default;
};

// Colours of the drop-down list.
inline constexpr qartore::render::Color dropdown_bg{48, 48, 64};
inline constexpr qartore::render::Color dropdown_fg{255, 255, 255};
// The most rows a drop-down shows at once.
inline constexpr std::int32_t dropdown_max_rows = 8;

// A modal's text inputs, and its hint lines.
inline constexpr qartore::render::Color modal_input_bg{32, 32, 48};
inline constexpr qartore::render::Color modal_hint_fg{128, 128, 128};
// A colour picker's size in a modal.
inline constexpr std::int32_t modal_picker_width = 44;
inline constexpr std::int32_t modal_picker_height = 16;

// A typed preview size such as "80x24", "80 X 24" or "80,24": blanks at
// both ends trimmed, spaces, commas and "X" read as "x", empty pieces
// skipped, then exactly two signed 32-bit decimal numbers. None otherwise.
std::optional<qartore::core::Size2i> parse_preview_size(std::string_view text);

}  // namespace qarto::editor
