// The inspector's tests share this: a document node with one attribute of
// each way the inspector shows one, the editor built over it, and readers of
// the inspector's widgets.
#pragma once

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <string>
#include <vector>

#include "qarto/editor/host/app.hpp"
#include "qarto/editor/page/inspector.hpp"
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
inline void PrintTo(const InspectorField& field, std::ostream* out) {
  *out << field.attribute.as_str() << " kind " << qartore::core::debug(field.kind) << " editor "
       << field.editor.value.index() << " widget " << field.widget.value << " component "
       << (field.component ? std::to_string(*field.component) : "-") << " item "
       << (field.list_index ? std::to_string(*field.list_index) : "-");
  // A choice is the only editor whose contents are printed, since the variant index above already
  // tells the kinds apart. Two choices with different options would otherwise print alike.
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

// "wild" is second on purpose for the tests: it selects index 1, while a text that matches nothing
// selects 0. Static storage keeps the texts alive for any hint that refers to them.
constexpr std::array<std::string_view, 2> inspected_moods{"calm", "wild"};

AttributeSpec inspected_spec(const char* id, std::string_view label, AttributeKind kind, AttributeValue value,
                             qartore::attributes::EditorHint hint = {}) {
  return AttributeSpec{AttributeId(id), label, kind, std::move(value), hint, 0};
}

// One attribute of each way the inspector shows one.
std::vector<AttributeSpec> inspected_specs() {
  // Makes a list whose element kind is String, so the three texts "a", "b" and "c" become three
  // item rows in the panel.
  const auto strings = [](std::vector<std::string> texts) {
    std::vector<AttributeValue> items;
    for (auto& text : texts) items.push_back(AttributeValue::string(std::move(text)));
    return AttributeValue::list(KindIndex::String, std::move(items));
  };
  // The order here is the order of the rows, and the tests address cells by row number. After the
  // title, the feedback line and the name, test.count is row 3 and test.scale row 16; an attribute
  // added in between shifts every later row in the expectations.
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
  // Built on the first call and shared by the whole test process. The reference is mutable, so a
  // type registered through it stays registered for later tests.
  static TypeRegistry registry = [] {
    auto made = qarto::editor::editor_registry();
    if (!made) ADD_FAILURE() << made.error().message();
    auto added = made->register_type(
        qartore::scene::NodeTypeRegistration(NodeTypeId("test.inspected"), "inspected").with_attributes(inspected_specs()));
    if (!added) ADD_FAILURE() << added.error().message();
    return std::move(*made);
  }();
  return registry;
}

// Gives three results: "<missing>" when the shell has no such node, the text when gui.text holds a
// string, and an empty string when the attribute is absent or of another kind.
std::string inspector_text_of(const EditorApp& app, NodeId node) {
  const auto* found = app.shell.node(node);
  if (found == nullptr) return "<missing>";
  const auto value = found->get_attribute(qartore::gui::attr_gui_text());
  const auto* text = value ? value->get_if<std::string>() : nullptr;
  return text != nullptr ? *text : std::string();
}

// A missing node and a missing attribute both give nullopt, so a comparison with an expected value
// fails as a normal expectation in either case.
std::optional<AttributeValue> inspector_attr(const EditorApp& app, NodeId node, std::string_view id) {
  const auto* found = app.shell.node(node);
  if (found == nullptr) return std::nullopt;
  auto value = found->get_attribute(AttributeId(id));
  return value ? std::optional<AttributeValue>(*value) : std::nullopt;
}

// A widget's gui.bg holds an optional colour, while gui.fg is compared with a plain Color.
// Expected backgrounds therefore need this wrapping to have the same kind.
AttributeValue background(Color color) { return AttributeValue(OptionalColor(color)); }

class InspectorPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    // The position {2, 1, 0} and the 4 x 3 x 1 box are the numbers that the local position and
    // bounds rows show.
    auto added = app.document.scene.add_typed_node(page, NodeTypeId("test.inspected"), {2, 1, 0},
                                                   Box3i{{0, 0, 0}, {4, 3, 1}}, inspected_specs());
    // A failed assertion leaves SetUp before node is assigned, and gtest then does not run the
    // test body.
    ASSERT_TRUE(added);
    node = *added;
    (void)app.document.scene.node_mut(node)->set_attribute(AttributeId("node.name"), AttributeValue::string("box"));
    // The selection must be made before sync(), because the panel is built for the selected node.
    app.document.select_node(node);
    sync();
  }

  // Brings the panel up to date with the selection, the document and the canvas layout. It may
  // replace the rows, so widget ids read before it can be stale afterwards.
  void sync() {
    auto synced = app.sync_inspector_widget(editor_types());
    ASSERT_TRUE(synced) << synced.error().debug();
  }

  // Walks from the named panel to its first child, the scrolling pane, and on to that pane's first
  // child, whose children are the rows. The path is walked anew on each call, so it follows
  // rebuilds.
  NodeId content() const {
    const auto* panel = app.shell.node(shell_node(app, "editor.inspector"));
    const auto* pane = app.shell.node(panel->children().front());
    return pane->children().front();
  }
  std::vector<NodeId> rows() const { return app.shell.node(content())->children(); }
  // Column 0 is usually the caption and the editor is column 1. Item rows of a list have no
  // caption, so there the text is column 0 and the remove button column 1.
  NodeId cell(std::size_t row, std::size_t column) const {
    return app.shell.node(rows().at(row))->children().at(column);
  }

  // One line per row: each widget as its short type, its fixed width in
  // brackets when it has one, and its text.
  std::vector<std::string> panel_lines() const {
    const auto describe = [&](NodeId id) {
      const auto* widget = app.shell.node(id);
      std::string type(widget->node_type().as_str());
      // Drops the part up to the first dot: "gui.text_input" becomes "text_input". Without a dot,
      // npos + 1 wraps to 0 and the whole name stays.
      type = type.substr(type.find('.') + 1);
      const auto fixed = inspector_attr(app, id, "layout.fixed_main");
      const std::int32_t* width = fixed ? fixed->get_if<std::int32_t>() : nullptr;
      std::string text = type;
      // A width of 0 is treated like no width, so only a real fixed size appears in brackets.
      if (width != nullptr && *width != 0) text += fmt::format("[{}]", *width);
      if (type == "select") {
        // A select keeps its shown text in gui.value, not in gui.text.
        text += fmt::format(" '{}'", inspector_attr(app, id, "gui.value")->get_if<std::string>()->c_str());
      } else if (type != "row" && type != "column") {
        text += fmt::format(" '{}'", inspector_text_of(app, id));
      }
      return text;
    };
    std::vector<std::string> lines;
    for (const NodeId row : rows()) {
      std::string line = describe(row);
      // Only direct children are described; anything nested deeper would not show in the line.
      for (const NodeId child : app.shell.node(row)->children()) line += " | " + describe(child);
      lines.push_back(line);
    }
    return lines;
  }

  SceneEvent event_on(NodeId target, SceneEventKind kind) const { return SceneEvent{std::move(kind), {}, target}; }
  // Sends the event to the widget that the field names, as if the user had acted on it, and
  // requires the handler to succeed.
  void use_field(const InspectorField& field, SceneEventKind kind) {
    auto handled = app.handle_inspector_field_event(editor_types(), gui, event_on(field.widget, std::move(kind)), field);
    ASSERT_TRUE(handled) << handled.error().debug();
  }
  // Finds a field by attribute and list item. The text and the remove button of one item share
  // both, so remove tells them apart: ("test.tags", 1) is the text "b" and ("test.tags", 1, true)
  // its button. Without an index the add button is found. Components are not compared, so
  // "test.offset" gives x. The reference points into inspector_fields and must not be kept across
  // a rebuild.
  const InspectorField& field_for(std::string_view attribute, std::optional<std::size_t> list_index = std::nullopt,
                                  bool remove = false) const {
    for (const auto& field : app.inspector_fields) {
      const bool is_remove = std::holds_alternative<InspectorEditor::ListRemove>(field.editor.value);
      if (field.attribute == attribute && field.list_index == list_index && is_remove == remove) return field;
    }
    ADD_FAILURE() << "no field for " << attribute;
    return app.inspector_fields.front();
  }
  // Reads the document itself, not the widget, so it shows whether an edit arrived there. The
  // attribute must exist.
  AttributeValue document_value(std::string_view id) const {
    return app.document.scene.node(node)->get_attribute(AttributeId(id)).value();
  }
  // A value that is not a list gives the same empty result as an empty list.
  std::vector<AttributeValue> document_items(std::string_view id) const {
    const AttributeValue value = document_value(id);
    const auto* list = value.get_if<qartore::attributes::AttributeList>();
    return list != nullptr ? list->items : std::vector<AttributeValue>{};
  }

  // Members are initialised in this order: the app is loaded from the store, and page is looked up
  // in the app's document. The store is also destroyed last of these, after the app that was
  // loaded from it.
  TestStore store;
  EditorApp app = load_editor(store);
  qartore::gui::GuiState gui;
  NodeId page = shell_node_in_document();
  NodeId node;

 private:
  NodeId shell_node_in_document() const { return app.document.scene.find_by_name("main").value(); }
};

}  // namespace
