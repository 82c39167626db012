// The attribute inspector: the rows built for a node of every kind of
// attribute (compared whole, with the fields that tie widgets to
// attributes), seeding, folding, the information rows, typed commits with
// their feedback, Escape, and what each kind of field does when used.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <string>
#include <vector>

#include "qarto/editor/host/app.hpp"
#include "qarto/editor/inspector.hpp"
#include "qartore/authoring/attributes.hpp"
#include "qartore/attributes/spec.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/render/material.hpp"
#include "qartore/scene/layout.hpp"
#include "qartore/sprite_node/sprite_node.hpp"
#include "tests/qarto/editor/app_fixture.hpp"
#include "tests/qarto/editor/dispatch_fixture.hpp"

namespace qarto::editor {

// Failures show the field, not its bytes.
void PrintTo(const InspectorField& field, std::ostream* out) {
  *out << field.attribute.as_str() << " kind " << qartore::core::debug(field.kind) << " editor "
       << field.editor.value.index() << " widget " << field.widget.value << " component "
       << (field.component ? std::to_string(*field.component) : "-") << " item "
       << (field.list_index ? std::to_string(*field.list_index) : "-");
  // The variant index printed above does not tell one choice from another, so the option labels
  // follow it. Option values and a ColorButton's flag stay out of the text: two fields that differ
  // just there compare unequal but print alike.
  if (const auto* choice = std::get_if<InspectorEditor::Choice>(&field.editor.value)) {
    for (const auto& option : choice->options) *out << " [" << option.label << "]";
  }
}

}  // namespace qarto::editor

namespace {

using namespace editor_app_test;
using qarto::editor::ChoiceOption;
using qarto::editor::InspectorEditor;
using qarto::editor::InspectorField;
using qartore::attributes::AttributeKind;
using qartore::attributes::AttributeSpec;
using qartore::attributes::KindIndex;
using qartore::core::Box3i;
using qartore::core::Vec2i;
using qartore::core::Vec3i;
using qartore::render::Color;
using qartore::render::OptionalColor;
using qartore::scene::SceneEvent;
using qartore::scene::SceneEventKind;

// Held at namespace scope, so the texts exist for the whole run, whatever the hint keeps of them.
// "wild" comes second on purpose: the mood select must then show index 1, which cannot be mistaken
// for the 0 that stands for no match.
constexpr std::array<std::string_view, 2> inspected_moods{"calm", "wild"};

// Builds one spec whose value is also what the node starts with, since SetUp hands the same specs
// to add_typed_node. Without a hint the kind alone picks the widget; the mood spec passes one to
// become a select.
AttributeSpec inspected_spec(const char* id, std::string_view label, AttributeKind kind, AttributeValue value,
                             qartore::attributes::EditorHint hint = {}) {
  return AttributeSpec{AttributeId(id), label, kind, std::move(value), hint, 0};
}

// One attribute of each way the inspector shows one.
std::vector<AttributeSpec> inspected_specs() {
  // Wraps plain texts as a list value whose declared item kind is String. The item kind is part of
  // the value: a list made with another kind is refused by the document, as the test of refusals
  // shows with Int items under a String list.
  const auto strings = [](std::vector<std::string> texts) {
    std::vector<AttributeValue> items;
    for (auto& text : texts) items.push_back(AttributeValue::string(std::move(text)));
    return AttributeValue::list(KindIndex::String, std::move(items));
  };
  // The order here is the order of rows 3 to 16 in the panel test, and the cell(row, column)
  // numbers there count on it. Adding or moving a spec shifts every later row index in that test.
  return {
      inspected_spec("test.count", "count", KindIndex::Int, AttributeValue(std::int32_t{5})),
      inspected_spec("test.flag", "flag", KindIndex::Bool, AttributeValue(false)),
      inspected_spec("test.tint", "tint", KindIndex::Color, AttributeValue(Color{255, 255, 0})),
      inspected_spec("test.shade", "shade", KindIndex::OptionalColor, AttributeValue(OptionalColor{})),
      inspected_spec("test.spawn", "spawn", KindIndex::NodeTypeId, AttributeValue(NodeTypeId("scene.node"))),
      inspected_spec("test.mood", "mood", KindIndex::String, AttributeValue::string("wild"),
                     qartore::attributes::EditorHint::choice(inspected_moods)),
      inspected_spec("test.blend", "blend", KindIndex::Material, AttributeValue(qartore::render::MaterialKind::Invert)),
      inspected_spec("test.offset", "offset", KindIndex::Vec2i, AttributeValue(Vec2i{3, -4})),
      inspected_spec("test.tags", "tags", AttributeKind::list_of(KindIndex::String), strings({"a", "b", "c"})),
      inspected_spec("test.scale", "scale", KindIndex::Vec2f, AttributeValue(qartore::core::Vec2f{1.5f, 2.0f})),
  };
}

// The editor's types and the inspected one, so that undo can rebuild the document.
TypeRegistry& inspector_types() {
  // Built on the first call and shared from then on. The lambda returns a registry, so it reports
  // trouble with ADD_FAILURE; the ASSERT macros work just in functions that return void.
  static TypeRegistry registry = [] {
    auto made = qarto::editor::editor_registry();
    if (!made) ADD_FAILURE() << made.error().message();
    // Registers the type under the same id and with the same specs that SetUp gives the node.
    // SetUp passes its specs directly, while an undo is given a registry to work from, which is
    // why the undo test passes this one.
    auto added = made->register_type(
        qartore::scene::NodeTypeRegistration(NodeTypeId("test.inspected"), "inspected").with_attributes(inspected_specs()));
    if (!added) ADD_FAILURE() << added.error().message();
    return std::move(*made);
  }();
  return registry;
}

// Keeps a lost widget apart from an empty one: "<missing>" when the shell has no such node, an
// empty string when the node has no text attribute or one that is not a string.
std::string inspector_text_of(const EditorApp& app, NodeId node) {
  const auto* found = app.shell.node(node);
  if (found == nullptr) return "<missing>";
  const auto value = found->get_attribute(qartore::gui::attr_gui_text());
  const auto* text = value ? value->get_if<std::string>() : nullptr;
  return text != nullptr ? *text : std::string();
}

// Gives nothing both for a missing node and for a missing attribute, so a comparison with an
// expected value fails in the ordinary way and no null pointer is followed.
std::optional<AttributeValue> inspector_attr(const EditorApp& app, NodeId node, std::string_view id) {
  const auto* found = app.shell.node(node);
  if (found == nullptr) return std::nullopt;
  auto value = found->get_attribute(AttributeId(id));
  return value ? std::optional<AttributeValue>(*value) : std::nullopt;
}

// Backgrounds are held as OptionalColor, because a widget may have none, while gui.fg holds a
// plain Color. The two are different kinds of value, so comparing a background with a bare Color
// would not match.
AttributeValue background(Color color) { return AttributeValue(OptionalColor(color)); }

// Gives each test a fresh editor with one node of the inspected type selected and its panel built.
// The helpers read the shell's tree at the moment of the call, so a widget id kept from before a
// rebuild names a widget of the old panel.
class InspectorPanel : public ::testing::Test {
 protected:
  // Order matters: the node gets its attributes and name first, is then selected, and the sync
  // builds the panel from what the selection holds. A fatal failure here keeps the test body from
  // running.
  void SetUp() override {
    // Position (2, 1, 0) and size 4 x 3 x 1 come back in the panel as the local position and
    // bounds rows. They are also the values at which the computed rows vanish in the layout test.
    auto added = app.document.scene.add_typed_node(page, NodeTypeId("test.inspected"), {2, 1, 0},
                                                   Box3i{{0, 0, 0}, {4, 3, 1}}, inspected_specs());
    ASSERT_TRUE(added);
    node = *added;
    (void)app.document.scene.node_mut(node)->set_attribute(AttributeId("node.name"), AttributeValue::string("box"));
    app.document.select_node(node);
    sync();
  }

  // Stands for the editor's own refresh: it builds the panel again when its key has changed and
  // otherwise seeds the buttons anew. The ASSERT ends this helper alone, not the test that called
  // it.
  void sync() {
    auto synced = app.sync_inspector_widget(editor_types());
    ASSERT_TRUE(synced) << synced.error().debug();
  }

  // Walks from the named inspector panel to its first child, the scrolling pane, and on to that
  // pane's first child, whose children are the rows. A change in this nesting breaks every helper
  // below that asks for rows or cells.
  NodeId content() const {
    const auto* panel = app.shell.node(shell_node(app, "editor.inspector"));
    const auto* pane = app.shell.node(panel->children().front());
    return pane->children().front();
  }
  // Returned by value, so a test can keep the ids from before a sync and compare them afterwards.
  // Equal ids mean the panel was left standing, different ones that it was rebuilt.
  std::vector<NodeId> rows() const { return app.shell.node(content())->children(); }
  // Rows are numbered as in panel_lines(), from 0 with the title. For example cell(11, 3) is the
  // fourth widget of the offset's component row, the input for y. A row past the end throws
  // through at().
  NodeId cell(std::size_t row, std::size_t column) const {
    return app.shell.node(rows().at(row))->children().at(column);
  }

  // One line per row: each widget as its short type, its fixed width in
  // brackets when it has one, and its text.
  std::vector<std::string> panel_lines() const {
    // Turns one widget into text such as "label[16] 'count:'", so that a whole panel can be
    // compared as a list of strings and a failure shows the row that differs.
    const auto describe = [&](NodeId id) {
      const auto* widget = app.shell.node(id);
      std::string type(widget->node_type().as_str());
      // Drops everything up to the first dot: "gui.text_input" becomes "text_input". For a type
      // without a dot, find gives npos, which wraps to 0 when 1 is added, and the name stays
      // whole.
      type = type.substr(type.find('.') + 1);
      const auto fixed = inspector_attr(app, id, "layout.fixed_main");
      // The pointer looks into the optional above, which therefore has to live as long as the
      // pointer is used. A width of 0 is printed like no fixed width at all.
      const std::int32_t* width = fixed ? fixed->get_if<std::int32_t>() : nullptr;
      std::string text = type;
      if (width != nullptr && *width != 0) text += fmt::format("[{}]", *width);
      if (type == "select") {
        // A select carries its shown text in gui.value, not in gui.text, so it would look empty if
        // it were read like the other widgets.
        text += fmt::format(" '{}'", inspector_attr(app, id, "gui.value")->get_if<std::string>()->c_str());
      } else if (type != "row" && type != "column") {
        // Rows and columns just hold other widgets; they are left without quotes, so that an empty
        // pair of quotes always means a widget whose text is empty.
        text += fmt::format(" '{}'", inspector_text_of(app, id));
      }
      return text;
    };
    std::vector<std::string> lines;
    for (const NodeId row : rows()) {
      std::string line = describe(row);
      // Goes one level deep, which is enough because a panel row holds its widgets directly. The
      // title, the feedback line and the section headers have no children and give a single part.
      for (const NodeId child : app.shell.node(row)->children()) line += " | " + describe(child);
      lines.push_back(line);
    }
    return lines;
  }

  SceneEvent event_on(NodeId target, SceneEventKind kind) const { return SceneEvent{std::move(kind), {}, target}; }
  // Calls the field handler directly, past the check that finishes a pending edit before other
  // work. Tests that need that check call finish_inspector_edit_before themselves or send a whole
  // batch. The event is aimed at the widget of the given field, even if a test has altered its
  // other members.
  void use_field(const InspectorField& field, SceneEventKind kind) {
    auto handled = app.handle_inspector_field_event(editor_types(), gui, event_on(field.widget, std::move(kind)), field);
    ASSERT_TRUE(handled) << handled.error().debug();
  }
  // Returns a reference into app.inspector_fields, so a test that needs the field after a rebuild
  // copies it first. For a list, no index gives the add button, an index the item's text field,
  // and an index with remove its remove button. For a compound attribute it gives the first
  // component.
  const InspectorField& field_for(std::string_view attribute, std::optional<std::size_t> list_index = std::nullopt,
                                  bool remove = false) const {
    for (const auto& field : app.inspector_fields) {
      // An item's text field and its remove button share attribute and index; the editor is what
      // tells them apart.
      const bool is_remove = std::holds_alternative<InspectorEditor::ListRemove>(field.editor.value);
      if (field.attribute == attribute && field.list_index == list_index && is_remove == remove) return field;
    }
    ADD_FAILURE() << "no field for " << attribute;
    return app.inspector_fields.front();
  }
  // Reads the document and not the widget, which may show text that has not been committed. It
  // follows the member node, so a test that assigns another node to it reads that one from then
  // on.
  AttributeValue document_value(std::string_view id) const {
    return app.document.scene.node(node)->get_attribute(AttributeId(id)).value();
  }
  // The value is kept in a local because the list pointer looks into it; the items are copied out
  // before it goes. A value that is not a list gives no items.
  std::vector<AttributeValue> document_items(std::string_view id) const {
    const AttributeValue value = document_value(id);
    const auto* list = value.get_if<qartore::attributes::AttributeList>();
    return list != nullptr ? list->items : std::vector<AttributeValue>{};
  }

  // Members are initialized in the order they are declared: the store has to exist before
  // load_editor uses it, and the app before page is looked up in its document. Reordering them
  // would read members that are not yet built.
  TestStore store;
  EditorApp app = load_editor(store);
  qartore::gui::GuiState gui;
  NodeId page = shell_node_in_document();
  NodeId node;

 private:
  // Despite its name this searches the document's scene, not the shell. It finds the node called
  // "main", under which the tests add their own nodes.
  NodeId shell_node_in_document() const { return app.document.scene.find_by_name("main").value(); }
};

// ---- the panel ----

TEST(InspectorSections, EachIdFallsIntoOneSection) {
  // The prefix alone does not decide: node.name is in section 0, node.bounds in 1 and node.type in
  // 3, and the animator ids are split between 2 and 3. "nodes.x" guards the dot, as beginning with
  // "node" must not make an id one of the node's own.
  const std::vector<std::pair<const char*, std::size_t>> cases{
      {"node.name", 0},         {"test.count", 0},      {"gui.text", 0},           {"layout.grow", 1},
      {"node.bounds", 1},       {"node.layer", 1},      {"node.direction", 1},     {"node.render_flip_x", 1},
      {"node.render_flip_y", 1}, {"node.local_position", 1}, {"animator.duration", 2}, {"animator.kind", 2},
      {"animator.base", 3},     {"animator.base_valid", 3}, {"animator.started_at", 3}, {"node.type", 3},
      {"node.clip_children", 3}, {"nodes.x", 0},
  };
  for (const auto& [id, section] : cases) EXPECT_EQ(qarto::editor::inspector_section_of(AttributeId(id)), section) << id;
}

// Checks the panel twice: first as text, row by row, then as the list of fields. The cells named
// in the second half are positions in the first, so the two lists have to be changed together.
TEST_F(InspectorPanel, RowsForEveryKindWithTheirFields) {
  // The title holds the id the scene gave the node, so it is formatted at run time and not written
  // out.
  const std::string title = fmt::format("label[1] 'box #{}'", node.value);
  // Layout starts open, with the minus sign U+2212, and Advanced folded, with a plus. Section 2
  // has no rows for this node and so no header. Integer compounds get a caption and one input per
  // component, with Box3i taking two rows for place and size, while the Vec2f stays a single
  // input, "1.5 2".
  const std::vector<std::string> expected{
      title,
      "label[1] ''",
      "row[1] | label[16] 'name:' | text_input 'box'",
      "row[1] | label[16] 'count:' | text_input '5'",
      "row[1] | label[16] 'flag:' | button 'false'",
      "row[1] | label[16] 'tint:' | button '255 255 0'",
      "row[1] | label[16] 'shade:' | button 'none'",
      "row[1] | label[16] 'spawn:' | button 'scene.node'",
      "row[1] | label[16] 'mood:' | select 'wild'",
      "row[1] | label[16] 'blend:' | button 'invert'",
      "row[1] | label 'offset:'",
      "row[1] | label[3] ' x' | text_input '3' | label[3] ' y' | text_input '-4'",
      "row[1] | label[16] 'tags:' | button '+ add'",
      "row[1] | text_input 'a' | button[3] 'x'",
      "row[1] | text_input 'b' | button[3] 'x'",
      "row[1] | text_input 'c' | button[3] 'x'",
      "row[1] | label[16] 'scale:' | text_input '1.5 2'",
      "button[1] '\u2212 Layout'",
      "row[1] | label[16] 'direction:' | select 'right'",
      "row[1] | label[16] 'layer:' | text_input '0'",
      "row[1] | label 'local position:'",
      "row[1] | label[3] ' x' | text_input '2' | label[3] ' y' | text_input '1' | label[3] ' z' | text_input '0'",
      "row[1] | label 'bounds:'",
      "row[1] | label[3] ' x' | text_input '0' | label[3] ' y' | text_input '0' | label[3] ' z' | text_input '0'",
      "row[1] | label[3] ' w' | text_input '4' | label[3] ' h' | text_input '3' | label[3] ' d' | text_input '1'",
      "row[1] | label[16] 'render flip X:' | button 'false'",
      "row[1] | label[16] 'render flip Y:' | button 'false'",
      "button[1] '+ Advanced'",
  };
  EXPECT_EQ(panel_lines(), expected);

  using E = InspectorEditor;
  // Component and item default to none, as most fields edit a whole attribute. A component is a
  // part of a compound value, an item a place in a list.
  const auto field = [](const char* id, AttributeKind kind, E editor, NodeId widget,
                        std::optional<std::size_t> component = std::nullopt,
                        std::optional<std::size_t> item = std::nullopt) {
    return InspectorField{AttributeId(id), kind, std::move(editor), widget, component, item};
  };
  const std::vector<ChoiceOption> moods{{"calm", AttributeValue::string("calm")},
                                        {"wild", AttributeValue::string("wild")}};
  // These are the options of a built-in attribute, in the order the select must offer them;
  // "right" comes first and is the value the node starts with.
  const std::vector<ChoiceOption> directions{{"right", AttributeValue::string("right")},
                                             {"down", AttributeValue::string("down")},
                                             {"left", AttributeValue::string("left")},
                                             {"up", AttributeValue::string("up")}};
  // Fields stand in panel order, and the folded Advanced section gives none. The components of the
  // bounds are numbered through both of their rows, 0 to 2 for x, y, z and 3 to 5 for w, h, d.
  // List fields carry the kind of the items, String, not the kind of the list.
  const std::vector<InspectorField> fields{
      field("node.name", KindIndex::String, E{E::Text{}}, cell(2, 1)),
      field("test.count", KindIndex::Int, E{E::Text{}}, cell(3, 1)),
      field("test.flag", KindIndex::Bool, E{E::Toggle{}}, cell(4, 1)),
      field("test.tint", KindIndex::Color, E{E::ColorButton{false}}, cell(5, 1)),
      field("test.shade", KindIndex::OptionalColor, E{E::ColorButton{true}}, cell(6, 1)),
      field("test.spawn", KindIndex::NodeTypeId, E{E::NodeTypePicker{}}, cell(7, 1)),
      field("test.mood", KindIndex::String, E{E::Choice{moods}}, cell(8, 1)),
      field("test.blend", KindIndex::Material,
            E{E::Choice{qarto::editor::enum_options_for(KindIndex::Material)}}, cell(9, 1)),
      field("test.offset", KindIndex::Vec2i, E{E::Text{}}, cell(11, 1), 0),
      field("test.offset", KindIndex::Vec2i, E{E::Text{}}, cell(11, 3), 1),
      field("test.tags", KindIndex::String, E{E::ListAdd{}}, cell(12, 1)),
      field("test.tags", KindIndex::String, E{E::Text{}}, cell(13, 0), std::nullopt, 0),
      field("test.tags", KindIndex::String, E{E::ListRemove{}}, cell(13, 1), std::nullopt, 0),
      field("test.tags", KindIndex::String, E{E::Text{}}, cell(14, 0), std::nullopt, 1),
      field("test.tags", KindIndex::String, E{E::ListRemove{}}, cell(14, 1), std::nullopt, 1),
      field("test.tags", KindIndex::String, E{E::Text{}}, cell(15, 0), std::nullopt, 2),
      field("test.tags", KindIndex::String, E{E::ListRemove{}}, cell(15, 1), std::nullopt, 2),
      field("test.scale", KindIndex::Vec2f, E{E::Text{}}, cell(16, 1)),
      field("node.direction", KindIndex::String, E{E::Choice{directions}}, cell(18, 1)),
      field("node.layer", KindIndex::Int, E{E::Text{}}, cell(19, 1)),
      field("node.local_position", KindIndex::Vec3i, E{E::Text{}}, cell(21, 1), 0),
      field("node.local_position", KindIndex::Vec3i, E{E::Text{}}, cell(21, 3), 1),
      field("node.local_position", KindIndex::Vec3i, E{E::Text{}}, cell(21, 5), 2),
      field("node.bounds", KindIndex::Box3i, E{E::Text{}}, cell(23, 1), 0),
      field("node.bounds", KindIndex::Box3i, E{E::Text{}}, cell(23, 3), 1),
      field("node.bounds", KindIndex::Box3i, E{E::Text{}}, cell(23, 5), 2),
      field("node.bounds", KindIndex::Box3i, E{E::Text{}}, cell(24, 1), 3),
      field("node.bounds", KindIndex::Box3i, E{E::Text{}}, cell(24, 3), 4),
      field("node.bounds", KindIndex::Box3i, E{E::Text{}}, cell(24, 5), 5),
      field("node.render_flip_x", KindIndex::Bool, E{E::Toggle{}}, cell(25, 1)),
      field("node.render_flip_y", KindIndex::Bool, E{E::Toggle{}}, cell(26, 1)),
  };
  // Comparing whole fields also compares the widget ids. A field tied to the wrong widget would
  // send the typed text to another attribute although the panel looked right.
  EXPECT_EQ(app.inspector_fields, fields);

  // The feedback line is named, the compound and list captions are cyan,
  // component fields carry their caret and the field tint, a select its
  // options, and the section headers their names.
  EXPECT_EQ(app.shell.find_by_name("editor.inspector.feedback"), rows()[1]);
  EXPECT_EQ(inspector_attr(app, cell(10, 0), "gui.fg"), AttributeValue(Color{0, 255, 255}));
  EXPECT_EQ(inspector_attr(app, cell(12, 0), "gui.fg"), AttributeValue(Color{0, 255, 255}));
  // The caret stands after the last character: the y field shows "-4", hence 2.
  EXPECT_EQ(inspector_attr(app, cell(11, 3), "gui.caret"), AttributeValue(std::int32_t{2}));
  EXPECT_EQ(inspector_attr(app, cell(11, 3), "gui.bg"), background({32, 32, 48}));
  EXPECT_EQ(inspector_attr(app, cell(8, 1), "gui.selected"), AttributeValue(std::int32_t{1}));
  EXPECT_EQ(inspector_attr(app, cell(8, 1), "gui.items"), qarto::editor::choice_items(moods));
  EXPECT_EQ(app.shell.find_by_name("editor.inspector.section.1"), rows()[17]);
  // Section 3 has the last header, and being folded it has no rows after it, so the header is the
  // last row of the panel.
  EXPECT_EQ(app.shell.find_by_name("editor.inspector.section.3"), rows().back());
  // The pane scrolls over every row.
  const NodeId pane = *app.shell.node(content())->parent();
  EXPECT_EQ(inspector_attr(app, pane, "layout.content_main"), AttributeValue(static_cast<std::int32_t>(rows().size())));
}

// The key of the built panel is cleared together with the rows and fields, so nothing is left that
// claims a panel still stands for the old node.
TEST_F(InspectorPanel, NothingSelectedLeavesThePanelEmpty) {
  app.document.select_node(std::nullopt);
  sync();
  EXPECT_TRUE(rows().empty());
  EXPECT_TRUE(app.inspector_fields.empty());
  EXPECT_FALSE(app.inspector_built_for);
}

TEST(InspectorWidgets, EditorsAndOptionsPerKind) {
  using qarto::editor::editor_for_kind;
  using E = InspectorEditor;
  // Kinds with a closed set of values, or with a picker of their own, get a button. The flag of
  // ColorButton says whether "no colour" may be chosen, so it is true for OptionalColor alone.
  const std::vector<std::pair<KindIndex, E>> buttons{
      {KindIndex::Bool, E{E::Toggle{}}},
      {KindIndex::Color, E{E::ColorButton{false}}},
      {KindIndex::OptionalColor, E{E::ColorButton{true}}},
      {KindIndex::NodeTypeId, E{E::NodeTypePicker{}}},
      {KindIndex::Material, E{E::Choice{qarto::editor::enum_options_for(KindIndex::Material)}}},
      {KindIndex::DepthMode, E{E::Choice{qarto::editor::enum_options_for(KindIndex::DepthMode)}}},
  };
  for (const auto& [kind, editor] : buttons) {
    EXPECT_EQ(editor_for_kind(kind), std::pair(NodeTypeId("gui.button"), editor)) << static_cast<int>(kind);
  }
  // NodeId and AssetId are typed as text, unlike NodeTypeId, which has a picker. Compound kinds
  // answer with one text input too; the panel then gives each component of an integer compound an
  // input with that same editor.
  for (const KindIndex kind : {KindIndex::Float, KindIndex::Int, KindIndex::String, KindIndex::Vec2i, KindIndex::Vec3i,
                               KindIndex::Vec2f, KindIndex::Vec3f, KindIndex::Size2i, KindIndex::Rect2i,
                               KindIndex::Box3i, KindIndex::Depth, KindIndex::NodeName, KindIndex::NodeId,
                               KindIndex::AssetId}) {
    EXPECT_EQ(editor_for_kind(kind), std::pair(NodeTypeId("gui.text_input"), E{E::Text{}})) << static_cast<int>(kind);
  }
  // This is the answer for the list kind taken by itself. In the panel a list is shown as an add
  // button and one row for each item.
  EXPECT_EQ(editor_for_kind(AttributeKind::list_of(KindIndex::Int)).first, NodeTypeId("gui.text_input"));
  // A string gets a select only when its spec names the texts.
  EXPECT_EQ(qarto::editor::editor_for_spec(qartore::attributes::spec::string_attr(AttributeId("a.b"), "b", "")).first,
            NodeTypeId("gui.text_input"));

  // Both option lists are joined and compared in one go: five materials, then four depth modes.
  // The order counts, since a select refers to its options by index.
  std::vector<std::string> labels;
  for (const auto& option : qarto::editor::enum_options_for(KindIndex::Material)) labels.push_back(option.label);
  for (const auto& option : qarto::editor::enum_options_for(KindIndex::DepthMode)) labels.push_back(option.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"normal", "desaturate", "brightness", "invert", "distort", "always",
                                               "less_or_equal", "equal", "greater_or_equal"}));
  // Labels alone would not show that an option carries the right value: index 2 of the depth modes
  // is "equal" and must hold DepthMode::Equal.
  EXPECT_EQ(qarto::editor::enum_options_for(KindIndex::DepthMode)[2].value,
            qarto::editor::ChoiceValue(AttributeValue(qartore::render::DepthMode::Equal)));
  EXPECT_TRUE(qarto::editor::enum_options_for(KindIndex::Int).empty());

  // Strings match by value, anything else by label; no match is 0.
  const std::vector<ChoiceOption> options{{"shown a", AttributeValue::string("a")},
                                          {"b", AttributeValue(std::int32_t{7})},
                                          {"twice", AttributeValue::string("a")}};
  // The first and the third option both hold the string "a", and the first one wins. "b" below is
  // found by its label, since the value of that option is the number 7.
  EXPECT_EQ(qarto::editor::selected_index(options, "a"), 0u);
  EXPECT_EQ(qarto::editor::selected_index(options, "b"), 1u);
  EXPECT_EQ(qarto::editor::selected_index(options, "shown a"), 0u);
  EXPECT_EQ(qarto::editor::selected_index(options, "zzz"), 0u);

  // The width is the label's columns plus 2, held between 16 and 22. 3 + 2 = 5 is raised to 16, 30
  // + 2 = 32 is cut to 22, and 17 + 2 = 19 stays as it is.
  EXPECT_EQ(qarto::editor::label_column_width("abc"), 16);
  EXPECT_EQ(qarto::editor::label_column_width(std::string(30, 'w')), 22);
  EXPECT_EQ(qarto::editor::label_column_width(std::string(17, 'w')), 19);
  // Columns are counted, not characters: ten wide characters take 20 columns, and 20 + 2 = 22.
  // Counting characters would give 12, raised to 16.
  EXPECT_EQ(qarto::editor::label_column_width("漢字漢字漢字漢字漢字"), 22);
}

TEST_F(InspectorPanel, FoldingAHeaderRebuildsAtOnce) {
  // This id is good until the fold; the rebuild makes a new header under the same name. It is kept
  // to show below that the focus has moved to the new node.
  const NodeId header = shell_node(app, "editor.inspector.section.1");
  auto folded = app.handle_inspector_section_event(editor_types(), gui,
                                                   event_on(header, SceneEventKind::Action{"", -1}));
  // Two answers in one: the call succeeded, and the event was taken as a header's. For events that
  // are not the headers' the second is false, so that other handlers can have them.
  ASSERT_TRUE(folded && *folded);
  // True means folded, which is why the tests that need the Advanced rows set entry 3 to false.
  EXPECT_TRUE(app.inspector_sections[1]);
  const auto lines = panel_lines();
  // With Layout folded its rows are gone, and the two headers stand next to each other at the end
  // of the panel.
  EXPECT_EQ(lines[lines.size() - 2], "button[1] '+ Layout'");
  EXPECT_EQ(lines.back(), "button[1] '+ Advanced'");
  // The focus follows the header into the rebuilt panel.
  EXPECT_EQ(gui.focused, app.shell.find_by_name("editor.inspector.section.1"));
  EXPECT_NE(gui.focused, std::optional(header));

  // Unfolding Advanced shows its rows; events that are not actions, or on
  // other nodes, are not the headers'.
  const NodeId advanced = shell_node(app, "editor.inspector.section.3");
  // Neither refused event is an error: the call succeeds and answers false, once for the wrong
  // kind of event and once for a node that is not a header.
  EXPECT_FALSE(*app.handle_inspector_section_event(editor_types(), gui, event_on(advanced, SceneEventKind::Submit{"x"})));
  EXPECT_FALSE(*app.handle_inspector_section_event(editor_types(), gui,
                                                   event_on(rows()[0], SceneEventKind::Action{"", -1})));
  ASSERT_TRUE(*app.handle_inspector_section_event(editor_types(), gui,
                                                  event_on(advanced, SceneEventKind::Action{"", -1})));
  const auto unfolded = panel_lines();
  // The last six rows are the open header and the rows below it. The label "animator base valid"
  // has 19 columns, so its column is 21 wide and not the usual 16; the colon is not counted.
  EXPECT_EQ(std::vector<std::string>(unfolded.end() - 6, unfolded.end()),
            (std::vector<std::string>{
                "button[1] '\u2212 Advanced'", "row[1] | label[16] 'type:' | button 'test.inspected'",
                "row[1] | label[16] 'clip children:' | button 'false'", "row[1] | label 'animator base:'",
                "row[1] | label[3] ' x' | text_input '0' | label[3] ' y' | text_input '0' | label[3] ' z' | text_input '0'",
                "row[1] | label[21] 'animator base valid:' | button 'false'"}));
}

TEST_F(InspectorPanel, ComputedPlaceAndSizeWhenLayoutMovedTheNode) {
  // Layout results are the canvas's: placed in its view of the document.
  app.canvas_view.scene() = app.document.scene;
  // The scene was copied whole, so the document's node id finds the node's counterpart in the
  // canvas. Changing the layout there leaves the document's node at position (2, 1, 0) and size 4
  // x 3 x 1, and the difference is what makes the rows appear.
  auto* placed = app.canvas_view.scene().node_mut(node);
  placed->set_layout_position(Vec3i{7, 1, 0});
  placed->set_layout_bounds(Box3i{{0, 0, 0}, {9, 3, 1}});
  sync();
  const auto lines = panel_lines();
  // The computed rows close the Layout section, so they are found by stepping back from the header
  // after it: two back for the position, one back for the size.
  const auto at = std::find(lines.begin(), lines.end(), "button[1] '+ Advanced'");
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(*(at - 2), "row[1] | label[16] '· computed pos:' | label '7, 1, 0'");
  EXPECT_EQ(*(at - 1), "row[1] | label[16] '· computed size:' | label '9 x 3 x 1'");
  // Gives the two cells of the size row, caption and value. Both are grey, which marks them as
  // information and not as fields.
  const auto info = app.shell.node(rows()[static_cast<std::size_t>(at - lines.begin()) - 1])->children();
  EXPECT_EQ(inspector_attr(app, info[0], "gui.fg"), AttributeValue(Color{128, 128, 128}));
  EXPECT_EQ(inspector_attr(app, info[1], "gui.fg"), AttributeValue(Color{128, 128, 128}));

  // Equal to what the node holds: no rows. A folded Layout: no rows either.
  placed->set_layout_position(Vec3i{2, 1, 0});
  // Position and size now match the document's node again, so neither of the two rows has anything
  // to tell.
  placed->set_layout_bounds(Box3i{{0, 0, 0}, {4, 3, 1}});
  sync();
  for (const auto& line : panel_lines()) EXPECT_EQ(line.find("computed"), std::string::npos) << line;
  // Moves the layout away once more, so that the position row would be due if Layout were open.
  // The fold is then the one reason for it to be absent.
  placed->set_layout_position(Vec3i{7, 1, 0});
  app.inspector_sections[1] = true;
  // The fold flag was written directly, not through a header's event, which would have rebuilt the
  // panel. Clearing the key makes the next sync build, whatever else has changed.
  app.inspector_built_for.reset();
  sync();
  for (const auto& line : panel_lines()) EXPECT_EQ(line.find("computed"), std::string::npos) << line;
}

// Follows the sort row from the sprite's anchor to its text, first on layer 0, where the layer is
// left out, and then on layer 2, where it is added.
TEST_F(InspectorPanel, SortRowOfASpriteWithAndWithoutTheLayerPart) {
  const auto sprite_type = qartore::sprite_node::sprite_node_type();
  const auto& specs = editor_types().node_type(sprite_type)->specs;
  auto added = app.document.scene.add_typed_node(page, sprite_type, {1, 6, 2}, Box3i{{0, 0, 0}, {3, 4, 1}}, specs);
  ASSERT_TRUE(added);
  // Points into the document's scene. The canvas has a copy, so each change made through this
  // pointer is followed by copying the scene again before the panel is built.
  auto* sprite = app.document.scene.node_mut(*added);
  (void)sprite->set_attribute(qartore::sprite_node::attr_sprite_anchor(), AttributeValue(Vec2i{0, 1}));
  // Advanced is opened so that the sort row can be read as the last line of the panel; folded, the
  // section would end with its header.
  app.inspector_sections[3] = false;
  app.document.select_node(*added);
  app.canvas_view.scene() = app.document.scene;
  sync();
  // Measures where the sprite is drawn within the page instead of assuming a row, so the expected
  // text stays right if the page places its children elsewhere.
  const auto top = app.document.scene.rendered_rect_within(page, *added).value().origin.y;
  // The ground row is the sprite's top row plus the anchor row, which is 2 here, and the offset of
  // 2 comes on top. With the top at row 6, for example, the text would read "10  (ground y 8 +
  // offset 2)".
  const std::string expected =
      fmt::format("row[1] | label[16] '· sort row:' | label '{}  (ground y {} + offset 2)'", top + 2 + 2, top + 2);
  EXPECT_EQ(panel_lines().back(), expected);
  // The anchor row is counted up from the bottom of a sprite 4 high: 4 - 1 - 1 = 2 for an anchor y
  // of 1. A node without a sprite anchor falls back to its bottom row, 4 - 1 = 3, as the next line
  // checks.
  EXPECT_EQ(qarto::editor::sprite_sort_anchor_row(*sprite, 4), 2);
  EXPECT_EQ(qarto::editor::sprite_sort_anchor_row(*app.document.scene.node(node), 4), 3);

  sprite->set_layer(2);
  app.canvas_view.scene() = app.document.scene;
  // Clearing the key forces a rebuild, so the check does not depend on whether a change of layer
  // counts as a new key.
  app.inspector_built_for.reset();
  sync();
  // The expected text ends in a parenthesis and a quote, so size() - 2 is where the parenthesis
  // stands. From there on the line must go on with the layer part.
  EXPECT_EQ(panel_lines().back().substr(expected.size() - 2), ") + layer 2*1000'");
}

// ---- seeding ----

TEST_F(InspectorPanel, ColourButtonsTakeTheTextThatContrastsMore) {
  const NodeId button = field_for("test.tint").widget;
  const InspectorEditor colour{InspectorEditor::ColorButton{false}};
  // Yellow and white take black text, blue and black take white. Mid grey, 128 in each channel,
  // falls on the side of black text, and the dark red on the side of white.
  const std::vector<std::pair<Color, Color>> cases{
      {{255, 255, 255}, {0, 0, 0}}, {{0, 0, 0}, {255, 255, 255}}, {{0, 0, 255}, {255, 255, 255}},
      {{255, 255, 0}, {0, 0, 0}},   {{128, 128, 128}, {0, 0, 0}}, {{100, 0, 0}, {255, 255, 255}}};
  for (const auto& [back, text] : cases) {
    // Seeds the widget directly with values the document does not hold, which tests the colouring
    // without a commit or a sync in between.
    app.seed_inspector_widget(button, colour, AttributeValue(back));
    EXPECT_EQ(inspector_attr(app, button, "gui.bg"), background(back));
    // Red and blue are enough to name the case that failed: no two of the six share both.
    EXPECT_EQ(inspector_attr(app, button, "gui.fg"), AttributeValue(text)) << int(back.r) << " " << int(back.b);
  }
  // An OptionalColor that holds a colour must be treated like a plain one. Its blue background is
  // also what the check with a value of another kind expects to find untouched.
  app.seed_inspector_widget(button, colour, AttributeValue(OptionalColor(Color{0, 0, 255})));
  EXPECT_EQ(inspector_attr(app, button, "gui.fg"), AttributeValue(Color{255, 255, 255}));
  // No colour: the empty background and white text, as the shade button starts.
  const NodeId shade = field_for("test.shade").widget;
  EXPECT_EQ(inspector_attr(app, shade, "gui.bg"), AttributeValue(OptionalColor{}));
  EXPECT_EQ(inspector_attr(app, shade, "gui.fg"), AttributeValue(Color{255, 255, 255}));
  // Another kind of value sets neither.
  app.seed_inspector_widget(button, colour, AttributeValue(std::int32_t{3}));
  // The button still has the blue from the seeding before: the number 3 is not a colour and leaves
  // the background as it was.
  EXPECT_EQ(inspector_attr(app, button, "gui.bg"), background({0, 0, 255}));

  // Buttons act through the inspector; a choice that matches nothing shows its first option.
  EXPECT_EQ(inspector_attr(app, field_for("test.flag").widget, "gui.action"), AttributeValue::string("inspector.field"));
  EXPECT_EQ(inspector_attr(app, field_for("test.tags").widget, "gui.enabled"), AttributeValue(true));
  const NodeId mood = field_for("test.mood").widget;
  app.seed_inspector_widget(mood, field_for("test.mood").editor, AttributeValue::string("sleepy"));
  EXPECT_EQ(inspector_attr(app, mood, "gui.selected"), AttributeValue(std::int32_t{0}));
  // The index falls back to 0, but the text stays "sleepy". The panel therefore still shows what
  // the attribute really holds, although no option offers it.
  EXPECT_EQ(inspector_attr(app, mood, "gui.value"), AttributeValue::string("sleepy"));
  // A text field's caret counts characters, not bytes.
  const NodeId name = field_for("node.name").widget;
  app.seed_inspector_widget(name, InspectorEditor{InspectorEditor::Text{}}, AttributeValue::string("héé"));
  // "héé" is 3 characters in 5 bytes of UTF-8; a caret taken from the byte length would stand two
  // places behind the text.
  EXPECT_EQ(inspector_attr(app, name, "gui.caret"), AttributeValue(std::int32_t{3}));
}

TEST_F(InspectorPanel, SyncRebuildsOnlyWhenTheKeyChangesAndOtherwiseReseedsButtons) {
  // The ids from before the sync show whether the panel was kept. A rebuild while someone types
  // would take the widget, and the typed text with it, away.
  const auto before = rows();
  (void)app.document.scene.node_mut(node)->set_attribute(AttributeId("test.flag"), AttributeValue(true));
  (void)app.document.scene.node_mut(node)->set_attribute(AttributeId("test.count"), AttributeValue(std::int32_t{9}));
  const NodeId count = field_for("test.count").widget;
  // Sets up three different numbers: the panel was built with 5, the document now holds 9 and the
  // field shows 12. The check after the sync can then tell which of them won.
  app.set_node_string(count, qartore::gui::attr_gui_text(), "12");  // being typed
  sync();
  EXPECT_EQ(rows(), before);
  // The document's new flag reaches its button although the panel was not rebuilt, while the text
  // field beside it keeps the "12" although its attribute has changed as well.
  EXPECT_EQ(inspector_text_of(app, field_for("test.flag").widget), "true");
  EXPECT_EQ(inspector_text_of(app, count), "12");

  // Layout moving the node is a new key: the panel is built again.
  app.canvas_view.scene() = app.document.scene;
  app.canvas_view.scene().node_mut(node)->set_layout_position(Vec3i{8, 8, 0});
  sync();
  EXPECT_NE(rows(), before);
  // A rebuild takes every text from the document, so the "12" that was never committed is gone and
  // 9 appears.
  EXPECT_EQ(inspector_text_of(app, field_for("test.count").widget), "9");
  // The key remembers the position that layout gave the node. The sync after this one finds the
  // same key and keeps the widgets.
  EXPECT_EQ(app.inspector_built_for->override_position, (Vec3i{8, 8, 0}));
  const auto rebuilt = rows();
  sync();
  EXPECT_EQ(rows(), rebuilt);
}

// ---- typed commits ----

TEST_F(InspectorPanel, TextThatDoesNotParseStaysOpenRedUntilEscapePutsItBack) {
  const InspectorField count = field_for("test.count");
  // Typing has two halves, and the test plays both: the text goes into the widget, and the event
  // then tells the inspector that it changed.
  app.set_node_string(count.widget, qartore::gui::attr_gui_text(), "abc");
  use_field(count, SceneEventKind::ValueChanged{"", AttributeValue::string("abc")});
  EXPECT_EQ(app.inspector_edit, count);
  EXPECT_EQ(app.inspector_feedback, "Pending edit: Enter applies; Esc cancels");
  // The background tells the state of a field: amber while an edit is pending, red after text that
  // did not parse, and dark blue, (32, 32, 48), when nothing is open.
  EXPECT_EQ(inspector_attr(app, count.widget, "gui.bg"), background({64, 48, 0}));

  // Counted after the typing and before Enter, so that the check below shows that a refused text
  // adds no undo step.
  const auto steps = app.document.history.undo_stack.size();
  use_field(count, SceneEventKind::Submit{"abc"});
  // Asks the parser itself for the message, so the test pins where the feedback comes from and not
  // how the parser words it.
  const std::string feedback = "count: " + qartore::authoring::parse_edit_buffer(KindIndex::Int, std::nullopt,
                                                                                 std::nullopt, "abc")
                                               .error()
                                               .message();
  EXPECT_EQ(app.inspector_feedback, feedback);
  EXPECT_EQ(app.status, feedback + "; correct it or Esc to cancel");
  EXPECT_EQ(inspector_attr(app, count.widget, "gui.bg"), background({100, 0, 0}));
  EXPECT_EQ(app.inspector_edit, count);
  EXPECT_EQ(app.document.history.undo_stack.size(), steps);
  EXPECT_EQ(document_value("test.count"), AttributeValue(std::int32_t{5}));
  sync();
  EXPECT_EQ(inspector_text_of(app, shell_node(app, "editor.inspector.feedback")), feedback);

  // Commands wait while the text does not parse; so does a click elsewhere.
  auto undo = app.apply_editor_command(editor_types(), store, qarto::editor::EditorCommand::Undo);
  // The call succeeds even though the undo did not run. That the command was held back shows on
  // the status line, not as an error.
  ASSERT_TRUE(undo);
  EXPECT_EQ(app.status, feedback + "; correct it or Esc to cancel");
  const NodeId elsewhere = field_for("test.flag").widget;
  // False tells the caller not to act on the click. The focus goes back to the field that has to
  // be corrected.
  EXPECT_FALSE(app.finish_inspector_edit_before(gui, event_on(elsewhere, SceneEventKind::Action{"inspector.field", -1})));
  EXPECT_EQ(gui.focused, count.widget);
  // An event on the edited field itself is let through even while its text does not parse;
  // otherwise the text could not be corrected.
  EXPECT_TRUE(app.finish_inspector_edit_before(gui, event_on(count.widget, SceneEventKind::Action{"", -1})));

  // Going back with an edit open cancels that edit. The document still holds 5, so the field gets
  // its text from there, with the caret after its one character and the ordinary background.
  auto back = app.handle_back(editor_types(), gui);
  ASSERT_TRUE(back);
  EXPECT_FALSE(*back);
  EXPECT_FALSE(app.inspector_edit);
  EXPECT_EQ(inspector_text_of(app, count.widget), "5");
  EXPECT_EQ(inspector_attr(app, count.widget, "gui.caret"), AttributeValue(std::int32_t{1}));
  EXPECT_EQ(inspector_attr(app, count.widget, "gui.bg"), background({32, 32, 48}));
  EXPECT_EQ(app.inspector_feedback, "");
  EXPECT_EQ(app.status, "field edit cancelled");
}

TEST_F(InspectorPanel, CommitsAreOneStepEachAndComponentsKeepTheirSiblings) {
  const auto steps = app.document.history.undo_stack.size();
  // field_for does not look at components and would return the x field, so the y field is searched
  // for here.
  const auto y_at = std::ranges::find_if(app.inspector_fields, [](const InspectorField& field) {
    return field.attribute == "test.offset" && field.component == 1u;
  });
  ASSERT_NE(y_at, app.inspector_fields.end());
  // A copy, since the iterator points into the list of fields, which a rebuild replaces.
  const InspectorField offset_y = *y_at;
  use_field(offset_y, SceneEventKind::Submit{"10"});
  // Just y was typed. The commit takes x from the node's present value: (3, -4) becomes (3, 10).
  EXPECT_EQ(document_value("test.offset"), AttributeValue(Vec2i{3, 10}));
  EXPECT_EQ(app.status, "set offset");
  use_field(field_for("test.tags", 1), SceneEventKind::Submit{"bee"});
  EXPECT_EQ(document_items("test.tags"),
            (std::vector<AttributeValue>{AttributeValue::string("a"), AttributeValue::string("bee"),
                                         AttributeValue::string("c")}));
  // Two commits, two undo steps: one for the component and one for the list item, each for the
  // whole attribute it belongs to.
  EXPECT_EQ(app.document.history.undo_stack.size(), steps + 2);

  // A pending edit is committed by a click on another widget, and by a command.
  const InspectorField count = field_for("test.count");
  app.set_node_string(count.widget, qartore::gui::attr_gui_text(), "8");
  use_field(count, SceneEventKind::ValueChanged{"", AttributeValue::string("8")});
  // True lets the click go on. The pending text "8" parses, so it is committed first and the edit
  // is closed.
  EXPECT_TRUE(app.finish_inspector_edit_before(gui, event_on(field_for("test.flag").widget,
                                                             SceneEventKind::Action{"inspector.field", -1})));
  EXPECT_EQ(document_value("test.count"), AttributeValue(std::int32_t{8}));
  EXPECT_FALSE(app.inspector_edit);
  EXPECT_EQ(inspector_attr(app, count.widget, "gui.bg"), background({32, 32, 48}));
  app.set_node_string(count.widget, qartore::gui::attr_gui_text(), "4");
  use_field(count, SceneEventKind::ValueChanged{"", AttributeValue::string("4")});
  // The command first commits the pending "4" and then undoes that very step, so 8 comes back. Had
  // the typed text been dropped, the undo would have taken back the 8 and left 5. The registry
  // passed here knows the inspected type, which the document is rebuilt with.
  auto undone = app.apply_editor_command(inspector_types(), store, qarto::editor::EditorCommand::Undo);
  ASSERT_TRUE(undone) << undone.error().debug();
  EXPECT_EQ(app.status, "undo");
  EXPECT_EQ(document_value("test.count"), AttributeValue(std::int32_t{8}));

  // The edited widget gone: the edit cannot be finished.
  app.inspector_edit = count;
  // An id that no shell node has. With the widget gone there is no text to read, so finishing
  // answers false; with no edit open there is nothing to finish, and the answer is true.
  app.inspector_edit->widget = NodeId{999999};
  EXPECT_FALSE(app.finish_inspector_edit());
  app.inspector_edit.reset();
  EXPECT_TRUE(app.finish_inspector_edit());
}

TEST_F(InspectorPanel, AValueTheDocumentRefusesIsNotLeftInTheField) {
  // A field reading its text as another kind than the attribute holds: the
  // text parses, the document refuses the value, and the field shows the
  // document's value again rather than the text the node never took.
  InspectorField count = field_for("test.count");
  // Changing the kind in this copy makes the parser accept "many" as a string, while the attribute
  // in the document still holds an Int. The refusal can then come from the document alone.
  count.kind = KindIndex::String;
  app.set_node_string(count.widget, qartore::gui::attr_gui_text(), "many");
  // True although nothing was stored: the text did parse, so the edit is over. Text that does not
  // parse keeps its edit open instead.
  EXPECT_TRUE(app.commit_inspector_text(count, "many"));
  EXPECT_EQ(app.status, "test.count expected Int, got String");
  EXPECT_EQ(document_value("test.count"), AttributeValue(std::int32_t{5}));
  EXPECT_EQ(inspector_text_of(app, count.widget), "5");
  EXPECT_EQ(inspector_attr(app, count.widget, "gui.caret"), AttributeValue(std::int32_t{1}));
  EXPECT_FALSE(app.inspector_edit);
}

TEST(InspectorFocus, DescendantsDepthFirstInChildOrder) {
  TestStore store;
  EditorApp app = load_editor(store);
  const NodeId root = app.shell.root();
  auto& types = editor_types();
  const NodeId holder = app.add_shell_node(types, root, NodeTypeId("scene.node")).value();
  const NodeId a = app.add_shell_node(types, holder, NodeTypeId("scene.node")).value();
  const NodeId a1 = app.add_shell_node(types, a, NodeTypeId("scene.node")).value();
  const NodeId b = app.add_shell_node(types, holder, NodeTypeId("scene.node")).value();
  // The children of a come before its sibling b; going level by level would give a, b, a1. The
  // starting node itself is not in the list, and a node that does not exist gives an empty one.
  EXPECT_EQ(app.inspector_focus_order(holder), (std::vector<NodeId>{a, a1, b}));
  EXPECT_TRUE(app.inspector_focus_order(NodeId{999999}).empty());
}

// ---- the fields' events ----

TEST_F(InspectorPanel, TogglesPickersDropDownsAndListItems) {
  const auto steps = app.document.history.undo_stack.size();
  // The flag starts as false, so two presses go to true and back. The value ends where it began,
  // but each press leaves an undo step of its own.
  use_field(field_for("test.flag"), SceneEventKind::Action{"inspector.field", -1});
  EXPECT_EQ(app.status, "set flag to true");
  use_field(field_for("test.flag"), SceneEventKind::Action{"inspector.field", -1});
  EXPECT_EQ(app.status, "set flag to false");
  EXPECT_EQ(document_value("test.flag"), AttributeValue(false));
  EXPECT_EQ(app.document.history.undo_stack.size(), steps + 2);
  // Only actions act on buttons.
  use_field(field_for("test.flag"), SceneEventKind::Submit{"x"});
  EXPECT_EQ(app.document.history.undo_stack.size(), steps + 2);

  use_field(field_for("test.tint"), SceneEventKind::Action{"inspector.field", -1});
  // The request carries what the dialog needs: the caption, the attribute and node to write to,
  // whether "no colour" is allowed, and the colour to start from. For shade the last two are true
  // and none.
  EXPECT_EQ(app.pending_modal, (qarto::editor::ModalRequest{qarto::editor::ModalRequest::ColorEdit{
                                   {std::nullopt, "tint", AttributeId("test.tint"), node, false, Color{255, 255, 0}}}}));
  EXPECT_EQ(app.status, "picking tint");
  use_field(field_for("test.shade"), SceneEventKind::Action{"inspector.field", -1});
  EXPECT_EQ(app.pending_modal, (qarto::editor::ModalRequest{qarto::editor::ModalRequest::ColorEdit{
                                   {std::nullopt, "shade", AttributeId("test.shade"), node, true, std::nullopt}}}));

  use_field(field_for("test.spawn"), SceneEventKind::Action{"inspector.field", -1});
  // The target names node and attribute, so the later answer does not depend on what is selected
  // by then. The options are made from the app's own list of node types.
  EXPECT_EQ(app.pending_modal,
            (qarto::editor::ModalRequest{qarto::editor::ModalRequest::Choice{qarto::editor::ChoicePickerRequest{
                qarto::editor::ChoiceTarget{qarto::editor::ChoiceTarget::Attribute{node, AttributeId("test.spawn"),
                                                                                   std::nullopt}},
                "spawn", qarto::editor::node_type_options(app.node_type_choices)}}}));
  EXPECT_EQ(app.status, "picking spawn");

  app.shell.apply_layout(editor_types(), Box3i{{0, 0, 0}, {100, 30, 1}}).value();
  use_field(field_for("test.blend"), SceneEventKind::Action{"inspector.field", -1});
  ASSERT_TRUE(app.open_dropdown);
  // The open list remembers the button it belongs to and takes the focus, so keys reach the
  // options and not the button.
  EXPECT_EQ(app.open_dropdown->source, field_for("test.blend").widget);
  EXPECT_EQ(app.open_dropdown->options, qarto::editor::enum_options_for(KindIndex::Material));
  EXPECT_EQ(gui.focused, app.open_dropdown->list);

  app.inspector_built_for = app.inspector_built_for;  // still built
  use_field(field_for("test.tags"), SceneEventKind::Action{"inspector.field", -1});
  EXPECT_EQ(app.status, "added list item");
  // A new item means a new row, so the key is cleared and the sync below builds the panel again.
  // The fields have to be fetched anew after it.
  EXPECT_FALSE(app.inspector_built_for);
  EXPECT_EQ(document_items("test.tags").size(), 4u);
  sync();
  use_field(field_for("test.tags", 0, true), SceneEventKind::Action{"inspector.field", -1});
  EXPECT_EQ(app.status, "removed list item");
  // The list was a, b, c and the added empty string; taking out item 0 moves the others up by one
  // place.
  EXPECT_EQ(document_items("test.tags"),
            (std::vector<AttributeValue>{AttributeValue::string("b"), AttributeValue::string("c"), AttributeValue::string("")}));
  // A remove button without an item does nothing.
  InspectorField loose = field_for("test.tags", 0, true);
  loose.list_index.reset();
  // A text set by hand, so that any message from the handler would show as a change.
  app.status = "kept";
  use_field(loose, SceneEventKind::Action{"inspector.field", -1});
  EXPECT_EQ(app.status, "kept");
}

TEST_F(InspectorPanel, RefusalsOfTheDocument) {
  // A list whose items are not the kind the attribute declares: adding an
  // item is refused on the status line, and so is a committed item.
  AttributeSpec odd = inspected_spec("test.numbers", "numbers", AttributeKind::list_of(KindIndex::String),
                                     AttributeValue::list(KindIndex::Int, {AttributeValue(std::int32_t{1})}));
  auto added = app.document.scene.add_typed_node(page, NodeTypeId("test.odd"), {}, Box3i{{0, 0, 0}, {1, 1, 1}}, {odd});
  ASSERT_TRUE(added);
  // From here on the fixture's helpers read the odd node and not the one made in SetUp.
  node = *added;
  app.document.select_node(node);
  sync();
  const auto steps = app.document.history.undo_stack.size();
  use_field(field_for("test.numbers"), SceneEventKind::Action{"inspector.field", -1});
  // The message names the declared kind and the kind of the value offered. The added item does not
  // change the list's own item kind, Int, so the whole list is refused.
  EXPECT_EQ(app.status, "test.numbers expected List(String), got List(Int)");
  const InspectorField item = field_for("test.numbers", 0);
  EXPECT_EQ(inspector_text_of(app, item.widget), "1");
  app.set_node_string(item.widget, qartore::gui::attr_gui_text(), "one");
  // The edit counts as finished although the document refused it; the field goes back to the "1"
  // that the list still holds.
  EXPECT_TRUE(app.commit_inspector_text(item, "one"));
  EXPECT_EQ(app.status, "test.numbers expected List(String), got List(Int)");
  EXPECT_EQ(inspector_text_of(app, item.widget), "1");
  EXPECT_EQ(app.document.history.undo_stack.size(), steps);

  // Without a selection a toggle changes nothing.
  InspectorField toggle = field_for("test.numbers");
  // The copied add button is turned into a toggle of an attribute that nodes do have, so the
  // missing node is all that can stop it.
  toggle.attribute = AttributeId("node.render_flip_x");
  toggle.editor = InspectorEditor{InspectorEditor::Toggle{}};
  app.document.select_node(NodeId{999999});
  use_field(toggle, SceneEventKind::Action{"inspector.field", -1});
  EXPECT_EQ(app.document.history.undo_stack.size(), steps);
}

// ---- through the editor's event batches ----

TEST(InspectorInTheBatch, EditsCommitBeforeOtherWorkAndSectionsFold) {
  // Runs events through the editor's own dispatch, where the order of work is decided: a pending
  // edit is finished first, and the event that follows acts if that succeeded.
  editor_dispatch_test::DispatchWorld world;
  EditorApp& app = world.app;
  qartore::gui::GuiState gui;
  // Sends a list of events as one runtime outcome. An error is recorded and answered with true, so
  // the EXPECT_FALSE around the calls fails as well.
  const auto batch = [&](std::vector<SceneEvent> events) {
    qartore::scene::RuntimeOutcome outcome;
    outcome.events = std::move(events);
    auto handled = app.handle_runtime_outcome(world.types, world.store, gui, outcome);
    EXPECT_TRUE(handled) << handled.error().debug();
    return handled.value_or(true);
  };
  const NodeId b = world.doc("b");
  app.document.select_node(b);
  ASSERT_TRUE(app.sync_inspector_widget(world.types));
  // Returns a copy of the first field with this attribute, so it stays usable after the batch has
  // rebuilt the panel. The attribute has to be on show: in a folded section it has no field to
  // find.
  const auto field_of = [&](std::string_view id) {
    return *std::ranges::find(app.inspector_fields, AttributeId(id), &InspectorField::attribute);
  };
  const auto name_of = [&] { return app.document.scene.node(b)->attr_str(AttributeId("node.name"), ""); };

  // Typed text waits until a click elsewhere commits it, before that click acts.
  const InspectorField name = field_of("node.name");
  app.set_node_string(name.widget, qartore::gui::attr_gui_text(), "bee");
  EXPECT_FALSE(batch({SceneEvent{SceneEventKind::ValueChanged{"", AttributeValue::string("bee")}, {}, name.widget}}));
  EXPECT_EQ(app.inspector_feedback, "Pending edit: Enter applies; Esc cancels");
  EXPECT_EQ(name_of(), "b");
  // The click is on the tab that is already active, so the commit is the one thing that changes:
  // the name turns from "b" to "bee" and the workspace stays 0.
  EXPECT_FALSE(batch({SceneEvent{SceneEventKind::Action{"", 0}, {}, world.shell("editor.tabs")}}));
  EXPECT_EQ(name_of(), "bee");
  EXPECT_EQ(app.active_workspace, 0u);

  // Text that does not parse holds the click back and keeps the focus on the field.
  const InspectorField layer = field_of("node.layer");
  app.set_node_string(layer.widget, qartore::gui::attr_gui_text(), "up");
  // Both events are in one batch. The first opens the edit, and the second, a click on tab 1, is
  // held back because "up" is not a number; the workspace therefore stays 0.
  EXPECT_FALSE(batch({SceneEvent{SceneEventKind::ValueChanged{"", AttributeValue::string("up")}, {}, layer.widget},
                      SceneEvent{SceneEventKind::Action{"", 1}, {}, world.shell("editor.tabs")}}));
  EXPECT_EQ(app.active_workspace, 0u);
  EXPECT_EQ(gui.focused, layer.widget);
  EXPECT_TRUE(app.inspector_edit);
  // Dropped by hand here (Escape's own cancel is tested above).
  app.inspector_edit.reset();
  app.inspector_feedback.clear();

  // A header folds its section at once; a field's button acts on the document.
  EXPECT_FALSE(batch({SceneEvent{SceneEventKind::Action{"", -1}, {}, world.shell("editor.inspector.section.1")}}));
  EXPECT_TRUE(app.inspector_sections[1]);
  EXPECT_EQ(gui.focused, world.shell("editor.inspector.section.1"));
  // Opens Advanced, which starts folded; the clip children field looked up next does not exist
  // before that.
  EXPECT_FALSE(batch({SceneEvent{SceneEventKind::Action{"", -1}, {}, world.shell("editor.inspector.section.3")}}));
  const InspectorField clip = field_of("node.clip_children");
  EXPECT_FALSE(batch({SceneEvent{SceneEventKind::Action{"inspector.field", -1}, {}, clip.widget}}));
  EXPECT_EQ(app.status, "set clip children to true");

  // On the canvas, "g" and "p"; Escape ends a drag wherever the focus is.
  EXPECT_FALSE(batch({SceneEvent{SceneEventKind::Text{"g"}, {}, world.canvas},
                      SceneEvent{SceneEventKind::Text{"p"}, {}, world.canvas}}));
  EXPECT_TRUE(app.geometry_overlay);
  ASSERT_TRUE(app.open_modal);
  EXPECT_EQ(app.status, "pick preview size");
  // The dialog is closed so that the Escape sent below is answered by the drag and not by the
  // dialog.
  app.close_modal(gui);
  // The drag is put in place by hand, without a mouse press, so the transaction that its
  // cancelling rolls back has to be opened here as well.
  ASSERT_TRUE(app.document.begin_transaction());
  app.canvas_drag = qarto::editor::CanvasDrag{{{b, {0, 0, 0}}}, b, {0, 0}, {0, 0}, {}, {}, 255};
  // Moves the node during the drag. Without this step the position at the end would be (0, 0, 0)
  // whether or not Escape had put it back.
  ASSERT_TRUE(app.update_canvas_drag(world.types, {3, 1}));
  // The key is sent to the tabs, not to the canvas, to show that a drag ends wherever the focus
  // happens to be.
  EXPECT_FALSE(batch({SceneEvent{editor_dispatch_test::named_key("escape"), {}, world.shell("editor.tabs")}}));
  EXPECT_FALSE(app.canvas_drag);
  // Looks the node up by the name committed earlier, so the check does not rely on the old id
  // after the cancel. That "bee" is found also shows that the earlier rename was not rolled back
  // with the drag.
  EXPECT_EQ(app.document.scene.node(app.document.scene.find_by_name("bee").value())->local_position(), (Vec3i{0, 0, 0}));
  EXPECT_EQ(app.status, "canvas edit cancelled");
}

}  // namespace
