// Choice lists and the action table: options from texts, from a select and
// from the registry, the items a list shows, the case-blind filter, and
// action ids matched exactly.
#include <gtest/gtest.h>

#include "qarto/editor/actions.hpp"
#include "qarto/editor/choice.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/select.hpp"
#include "qartore/scene/node.hpp"
#include "tests/qarto/editor/app_fixture.hpp"

namespace {

using namespace editor_app_test;
using qarto::editor::ChoiceOption;
using qarto::editor::EditorActionRegistry;
using qarto::editor::EditorCommand;
using qartore::attributes::KindIndex;

// Keeps the order of the options, so one comparison checks both which options are there and how
// they are sorted. Values are left out, and a test that cares about them compares them on its own.
std::vector<std::string> labels_of(const std::vector<ChoiceOption>& options) {
  std::vector<std::string> out;
  for (const ChoiceOption& option : options) out.push_back(option.label);
  return out;
}

TEST(EditorChoice, OptionsFromTextsAndFromASelect) {
  const auto options = qarto::editor::string_options_for({"", "a"});
  EXPECT_EQ(labels_of(options), (std::vector<std::string>{"<none>", "a"}));
  EXPECT_EQ(options[0].value, qarto::editor::ChoiceValue(AttributeValue::string("")));
  EXPECT_EQ(options[1].value, qarto::editor::ChoiceValue(AttributeValue::string("a")));

  // The select is built outside any scene, with the specs registered for its type. The lookup is
  // dereferenced unchecked, so the type has to be in the registry.
  const auto* registration = editor_types().node_type(qartore::gui::select_type());
  auto select = qartore::scene::SceneNode::base(NodeId{3}, std::nullopt, qartore::gui::select_type(), {}, {},
                                                registration->specs);
  ASSERT_TRUE(select.set_attribute(qartore::gui::attr_gui_items(),
                                   AttributeValue::list(KindIndex::String, {AttributeValue::string("left"),
                                                                            AttributeValue::string("right")})));
  EXPECT_EQ(labels_of(qarto::editor::select_options_from_node(select)), (std::vector<std::string>{"left", "right"}));
  // A node without items gives an empty list of options, not an error.
  const auto bare = qartore::scene::SceneNode::base(NodeId{4}, std::nullopt, NodeTypeId("scene.node"), {}, {}, {});
  EXPECT_TRUE(qarto::editor::select_options_from_node(bare).empty());

  EXPECT_EQ(qarto::editor::choice_items({}), AttributeValue::list(KindIndex::String));
  EXPECT_EQ(qarto::editor::choice_items(options),
            AttributeValue::list(KindIndex::String, {AttributeValue::string("<none>"), AttributeValue::string("a")}));

  // A library option's value is its name as a node name, not as plain text. The library picker in
  // the dispatch tests expects the same kind.
  const auto library = qarto::editor::library_options({{"snake", NodeTypeId("scene.node")}});
  ASSERT_EQ(library.size(), 1u);
  EXPECT_EQ(library[0].value, qarto::editor::ChoiceValue(AttributeValue::node_name("snake")));
}

TEST(EditorChoice, NodeTypesInRegistryOrder) {
  const auto choices = qarto::editor::node_type_choices(editor_types());
  // The loop below indexes choices and options with the same i, so both sizes must agree before it
  // starts.
  ASSERT_EQ(choices.size(), editor_types().types().size());
  const auto options = qarto::editor::node_type_options(choices);
  ASSERT_EQ(options.size(), choices.size());
  for (std::size_t i = 0; i < choices.size(); ++i) {
    const auto& registration = *editor_types().node_type(choices[i].node_type);
    EXPECT_EQ(choices[i].label, registration.label);
    EXPECT_EQ(choices[i].attributes, registration.specs);
    EXPECT_EQ(options[i].label, choices[i].label);
    EXPECT_EQ(options[i].value, qarto::editor::ChoiceValue(choices[i]));
    if (i > 0) {
      // Strictly less, so a type listed twice would fail here as well as one out of order.
      EXPECT_LT(choices[i - 1].node_type, choices[i].node_type) << "not in id order at " << i;
    }
  }
}

TEST(EditorChoice, TheFilterIgnoresLetterCase) {
  const auto options = qarto::editor::string_options_for({"Gui Button", "gui label", "ÉCLAIR", "Crème Brûlée", "sprite"});
  struct Case {
    std::string filter;
    std::vector<std::string> kept;
  };
  // Case is ignored for accented letters too, but accents still count. "e" keeps "Crème Brûlée"
  // for its plain e's and drops "ÉCLAIR", whose only E has an accent; "Gui Button" has none at
  // all.
  const Case cases[] = {
      {"", {"Gui Button", "gui label", "ÉCLAIR", "Crème Brûlée", "sprite"}},
      {"GUI", {"Gui Button", "gui label"}},
      {"bUtToN", {"Gui Button"}},
      {"éclair", {"ÉCLAIR"}},
      {"BRÛLÉE", {"Crème Brûlée"}},
      {"e", {"gui label", "Crème Brûlée", "sprite"}},
      {"dropdown", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(labels_of(qarto::editor::filter_choice_options(options, c.filter)), c.kept) << c.filter;
  }
  EXPECT_EQ(options.size(), 5u);
}

TEST(EditorActions, TwentyFiveExactIds) {
  const auto actions = EditorActionRegistry::with_defaults();
  EXPECT_EQ(actions.entries().size(), 25u);
  // The set drops repeats, so 25 entries and 25 distinct commands together show that no two ids
  // run the same command.
  std::set<EditorCommand> commands;
  for (const auto& [id, command] : actions.entries()) commands.insert(command);
  EXPECT_EQ(commands.size(), 25u);
  EXPECT_EQ(actions.command_for("editor.quit"), EditorCommand::Quit);
  EXPECT_EQ(actions.command_for("editor.add_child"), EditorCommand::AddChild);
  EXPECT_EQ(actions.command_for("editor.stop_music"), EditorCommand::StopMusic);
  // Near misses: other case, a space on either side, a bare prefix, nothing, and an action that is
  // no editor command.
  for (const char* near : {"Editor.Quit", "editor.quit ", " editor.quit", "editor.", "", "menu.open"}) {
    EXPECT_FALSE(actions.command_for(near)) << near;
  }
}

}  // namespace
