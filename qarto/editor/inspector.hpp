// The attribute inspector's rows: each widget the inspector builds for the
// selected document node, what it edits and how, and the key of what the
// rows were built for (a changed key means a rebuild).
#pragma once

#include <cstddef>
#include <optional>
#include <variant>
#include <vector>

#include "qarto/editor/choice.hpp"
#include "qartore/attributes/ids.hpp"
#include "qartore/attributes/kind.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/core/vec.hpp"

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

}  // namespace qarto::editor
