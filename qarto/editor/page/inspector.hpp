// The attribute inspector's rows: each widget the inspector builds for the
// selected document node, what it edits and how, and the key of what the
// rows were built for (a changed key means a rebuild). The panel itself is
// built, seeded and committed by `PageWorkspace` (inspector.cpp); the free
// functions here decide which widget edits which kind and how a row is laid
// out.
//
// Sections: InspectorEditor, InspectorField, InspectorKey · sections ·
// widgets per kind · row helpers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "qarto/editor/choice.hpp"
#include "qartore/attributes/ids.hpp"
#include "qartore/attributes/kind.hpp"
#include "qartore/attributes/spec.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/render/color.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::editor {

// How one inspector widget edits its value.
struct InspectorEditor {
  // A text input: every kind not listed below, and each component of a compound value.
  struct Text {
    friend bool operator==(const Text&, const Text&) = default;
  };
  // A button flipping a bool.
  struct Toggle {
    friend bool operator==(const Toggle&, const Toggle&) = default;
  };
  // A button opening the colour picker; `optional` for an optional colour.
  struct ColorButton {
    bool optional = false;
    friend bool operator==(const ColorButton&, const ColorButton&) = default;
  };
  // A button opening the node-type list.
  struct NodeTypePicker {
    friend bool operator==(const NodeTypePicker&, const NodeTypePicker&) = default;
  };
  // A closed set of values (a button or a select), with its own copy of the options.
  struct Choice {
    std::vector<ChoiceOption> options;
    friend bool operator==(const Choice&, const Choice&) = default;
  };
  // The "+ add" button of a list attribute.
  struct ListAdd {
    friend bool operator==(const ListAdd&, const ListAdd&) = default;
  };
  // The "x" beside one item of a list attribute.
  struct ListRemove {
    friend bool operator==(const ListRemove&, const ListRemove&) = default;
  };

  std::variant<Text, Toggle, ColorButton, NodeTypePicker, Choice, ListAdd, ListRemove> value;
  friend bool operator==(const InspectorEditor&, const InspectorEditor&) = default;
};

// One editing widget of the inspector and what it edits.
struct InspectorField {
  qartore::attributes::AttributeId attribute;
  // What typed text is read as: the attribute's kind, or a list's item kind
  // for the widgets of a list attribute.
  qartore::attributes::AttributeKind kind = qartore::attributes::KindIndex::String;
  InspectorEditor editor;
  // The widget in the shell scene.
  qartore::core::NodeId widget;
  // A component widget's place among all components of a compound value.
  std::optional<std::size_t> component;
  // The item of a list attribute an item widget or remove button stands for.
  std::optional<std::size_t> list_index;
  friend bool operator==(const InspectorField&, const InspectorField&) = default;
};

// What the inspector's rows were built for.
struct InspectorKey {
  qartore::core::NodeId node;
  qartore::attributes::NodeTypeId node_type;
  // Where layout put the node, when it did.
  std::optional<qartore::core::Vec3i> override_position;
  std::optional<qartore::core::Box3i> override_bounds;
  friend bool operator==(const InspectorKey&, const InspectorKey&) = default;
};

// ---- sections ----

inline constexpr std::array<std::string_view, 4> inspector_section_titles{"Common", "Layout", "Animation", "Advanced"};

// 0 Common, 1 Layout, 2 Animation, 3 Advanced, from the id text alone: the
// animator's saved base and start time are Advanced, other animator ids
// Animation; layout ids and the node's placement Layout; "node.name"
// Common, other node ids Advanced; everything else Common.
std::size_t inspector_section_of(const qartore::attributes::AttributeId& id);

// ---- widgets per kind ----

// The widget type and editor of a kind: a button for bool, colours, node
// types, materials and depth modes; a text input for everything else.
std::pair<qartore::attributes::NodeTypeId, InspectorEditor> editor_for_kind(
    const qartore::attributes::AttributeKind& kind);
// `editor_for_kind`, but a select over the allowed texts for a string
// attribute whose spec carries a choice list.
std::pair<qartore::attributes::NodeTypeId, InspectorEditor> editor_for_spec(
    const qartore::attributes::AttributeSpec& spec);
// The materials or depth modes labelled with their key names, in declaration
// order; empty for every other kind.
std::vector<ChoiceOption> enum_options_for(const qartore::attributes::AttributeKind& kind);
// The first option whose string value (or, for another value, label) is the
// text; 0 when none is.
std::size_t selected_index(std::span<const ChoiceOption> options, std::string_view text);

// ---- row helpers ----

// The label's display width plus 2, kept within 16 to 22 columns.
std::int32_t label_column_width(std::string_view label);
// The ground row of a sprite of `height` rows with the node's "sprite.anchor"
// (0 when absent or not a vec2i).
std::int32_t sprite_sort_anchor_row(const qartore::scene::SceneNode& node, std::int32_t height);

// The colours of the inspector's widgets.
inline constexpr qartore::render::Color inspector_field_bg{32, 32, 48};
inline constexpr qartore::render::Color inspector_error_bg{100, 0, 0};
inline constexpr qartore::render::Color inspector_pending_bg{64, 48, 0};
inline constexpr qartore::render::Color inspector_heading_fg{0, 255, 255};
inline constexpr qartore::render::Color inspector_info_fg{128, 128, 128};

}  // namespace qarto::editor
