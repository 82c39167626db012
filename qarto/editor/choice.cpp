/*
 * Builds the label and value lists that the editor's pickers show, from registered types, plain
 * strings, a node's items or library templates. Each function returns a new list in its input's
 * order, so a row made by choice_items has the same index as its option. Filtering shortens the
 * list, so rows and picks must then both use the shortened one.
 */
#include "qarto/editor/choice.hpp"

#include "qartore/gui/attrs.hpp"
#include "qartore/unicode/case.hpp"

namespace qarto::editor {

using qartore::attributes::AttributeValue;
using qartore::attributes::KindIndex;

AttributeValue choice_items(const std::vector<ChoiceOption>& options) {
  std::vector<AttributeValue> items;
  items.reserve(options.size());
  for (const ChoiceOption& option : options) items.push_back(AttributeValue::string(option.label));
  // The item kind is given explicitly, so zero options still make a list of strings.
  return AttributeValue::list(KindIndex::String, std::move(items));
}

std::vector<NodeTypeChoice> node_type_choices(const qartore::scene::TypeRegistry& registry) {
  std::vector<NodeTypeChoice> choices;
  choices.reserve(registry.types().size());
  for (const auto& [id, registration] : registry.types()) {
    choices.push_back(NodeTypeChoice{std::string(registration.label), registration.specs, id});
  }
  return choices;
}

std::vector<ChoiceOption> node_type_options(const std::vector<NodeTypeChoice>& choices) {
  std::vector<ChoiceOption> options;
  options.reserve(choices.size());
  for (const NodeTypeChoice& choice : choices) options.push_back(ChoiceOption{choice.label, choice});
  return options;
}

std::vector<ChoiceOption> string_options_for(const std::vector<std::string>& texts) {
  std::vector<ChoiceOption> options;
  options.reserve(texts.size());
  for (const std::string& text : texts) {
    // Only the label gets the placeholder; picking that option still delivers the empty string.
    options.push_back(ChoiceOption{text.empty() ? std::string("<none>") : text, AttributeValue::string(text)});
  }
  return options;
}

std::vector<ChoiceOption> select_options_from_node(const qartore::scene::SceneNode& node) {
  return string_options_for(node.attr_string_list(qartore::gui::attr_gui_items()));
}

std::vector<ChoiceOption> library_options(
    const std::vector<std::pair<std::string, qartore::attributes::NodeTypeId>>& templates) {
  std::vector<ChoiceOption> options;
  options.reserve(templates.size());
  for (const auto& [name, type] : templates) options.push_back(ChoiceOption{name, AttributeValue::node_name(name)});
  return options;
}

std::vector<ChoiceOption> filter_choice_options(const std::vector<ChoiceOption>& options, std::string_view filter) {
  const std::string wanted = qartore::unicode::to_lower(filter);
  std::vector<ChoiceOption> kept;
  for (const ChoiceOption& option : options) {
    // The match may start anywhere: "TT" is lowered to "tt" and keeps "Button", found at position
    // 2. An empty filter is found at position 0 of every label, so it needs no special case.
    if (qartore::unicode::to_lower(option.label).find(wanted) != std::string::npos) kept.push_back(option);
  }
  return kept;
}

}  // namespace qarto::editor
