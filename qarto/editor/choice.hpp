// The editor's choice lists: the entries of the choice modal, of a select's
// or an inspector row's drop-down, of the add-node type list, the library
// palette, the preview-size picker and the unsaved-changes confirmation.
// An option is a label and the value picking it delivers; a picker request
// says, through its target, what the pick is applied to. Everything here is
// a plain value, copied deeply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qartore/attributes/ids.hpp"
#include "qartore/attributes/spec.hpp"
#include "qartore/attributes/value.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/scene/registry.hpp"

namespace qarto::editor {

// One registered node type offered for creation.
struct NodeTypeChoice {
  // The registration's display name.
  std::string label;
  // What a new node of the type is created with.
  std::vector<qartore::attributes::AttributeSpec> attributes;
  qartore::attributes::NodeTypeId node_type;
  friend bool operator==(const NodeTypeChoice&, const NodeTypeChoice&) = default;
};

// What picking an entry delivers: a value to write, or a type to create or retype with.
using ChoiceValue = std::variant<qartore::attributes::AttributeValue, NodeTypeChoice>;

struct ChoiceOption {
  std::string label;
  ChoiceValue value;
  friend bool operator==(const ChoiceOption&, const ChoiceOption&) = default;
};

// What a choice modal applies its pick to.
struct ChoiceTarget {
  // A child of the picked type under `parent` (a document node), at the
  // position when one is given.
  struct AddChild {
    qartore::core::NodeId parent;
    std::optional<qartore::core::Vec2i> position;
    friend bool operator==(const AddChild&, const AddChild&) = default;
  };
  // An instance of the picked library template in the active page.
  struct LibraryPlacement {
    friend bool operator==(const LibraryPlacement&, const LibraryPlacement&) = default;
  };
  // The page canvas's preview size.
  struct PreviewSize {
    friend bool operator==(const PreviewSize&, const PreviewSize&) = default;
  };
  // One attribute of a document node, or one item of a list attribute.
  struct Attribute {
    qartore::core::NodeId node;
    qartore::attributes::AttributeId attribute;
    std::optional<std::size_t> list_index;
    friend bool operator==(const Attribute&, const Attribute&) = default;
  };
  // The decision about unsaved changes before an action.
  struct Confirmation {
    struct Quit {
      friend bool operator==(const Quit&, const Quit&) = default;
    };
    struct Reload {
      friend bool operator==(const Reload&, const Reload&) = default;
    };
    struct OpenAsset {
      std::string path;
      friend bool operator==(const OpenAsset&, const OpenAsset&) = default;
    };
    std::variant<Quit, Reload, OpenAsset> action;
    friend bool operator==(const Confirmation&, const Confirmation&) = default;
  };

  // Whether an import may replace the sprite already at its stem.
  struct ImportOver {
    std::string stem;
    friend bool operator==(const ImportOver&, const ImportOver&) = default;
  };

  std::variant<AddChild, LibraryPlacement, PreviewSize, Attribute, Confirmation, ImportOver> value;
  friend bool operator==(const ChoiceTarget&, const ChoiceTarget&) = default;
};

// A request to mount a choice modal over every option.
struct ChoicePickerRequest {
  ChoiceTarget target;
  // Shown in the modal's frame.
  std::string title;
  std::vector<ChoiceOption> options;
  friend bool operator==(const ChoicePickerRequest&, const ChoicePickerRequest&) = default;
};

// A list of strings with one item per option label, in order; what a list
// or select showing the options holds in `gui.items`.
qartore::attributes::AttributeValue choice_items(const std::vector<ChoiceOption>& options);
// One entry per registration, in the registry's (ascending id) order.
std::vector<NodeTypeChoice> node_type_choices(const qartore::scene::TypeRegistry& registry);
// One option per choice, same order, carrying a copy of the choice.
std::vector<ChoiceOption> node_type_options(const std::vector<NodeTypeChoice>& choices);
// String values as given; the empty text is labelled "<none>".
std::vector<ChoiceOption> string_options_for(const std::vector<std::string>& texts);
// `string_options_for` of the node's `gui.items` (none unless a list of strings).
std::vector<ChoiceOption> select_options_from_node(const qartore::scene::SceneNode& node);
// Node-name values, one per template name; the template's type is not kept.
std::vector<ChoiceOption> library_options(
    const std::vector<std::pair<std::string, qartore::attributes::NodeTypeId>>& templates);
// Copies of the options whose label contains the filter, both lower-cased
// by Unicode rules; the empty filter keeps every option.
std::vector<ChoiceOption> filter_choice_options(const std::vector<ChoiceOption>& options, std::string_view filter);

}  // namespace qarto::editor
