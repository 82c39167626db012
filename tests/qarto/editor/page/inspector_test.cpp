// The attribute inspector: the rows built for a node of every kind of
// attribute (compared whole, with the fields that tie widgets to
// attributes), seeding, folding and the information rows.
#include "tests/qarto/editor/page/inspector_fixture.hpp"

namespace {

// ---- the panel ----

TEST(InspectorSections, EachIdFallsIntoOneSection) {
  // Section 0 takes what no other section claims, 1 is Layout and 3 is Advanced. The prefix alone
  // does not decide: node.name is in 0, node.bounds in 1 and node.type in 3, and the animator ids
  // are split between 2 and 3. "nodes.x" checks that an id merely starting with "node" is not
  // taken for one of the node's own.
  const std::vector<std::pair<const char*, std::size_t>> cases{
      {"node.name", 0},         {"test.count", 0},      {"gui.text", 0},           {"layout.grow", 1},
      {"node.bounds", 1},       {"node.layer", 1},      {"node.direction", 1},     {"node.render_flip_x", 1},
      {"node.render_flip_y", 1}, {"node.local_position", 1}, {"animator.duration", 2}, {"animator.kind", 2},
      {"animator.base", 3},     {"animator.base_valid", 3}, {"animator.started_at", 3}, {"node.type", 3},
      {"node.clip_children", 3}, {"nodes.x", 0},
  };
  for (const auto& [id, section] : cases) EXPECT_EQ(qarto::editor::inspector_section_of(AttributeId(id)), section) << id;
}

// An entry's place in the expected lines is the row number given to cell() in the fields below, so
// both lists must change together when a row is added or removed.
TEST_F(InspectorPanel, RowsForEveryKindWithTheirFields) {
  // The title holds the node's id, which is known only at run time, so it is formatted instead of
  // written out.
  const std::string title = fmt::format("label[1] 'box #{}'", node.value);
  // Integer vectors and boxes get a caption row and then one input per component, with the box
  // split into a row for its origin and one for its size. The float pair stays in a single input,
  // '1.5 2'. Layout starts open with a minus sign and Advanced starts folded with a plus sign, so
  // none of the rows under Advanced appear.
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
  // The last two arguments are alternatives: component is for a part of a vector or box, item for
  // an element of a list. A plain field leaves both empty.
  const auto field = [](const char* id, AttributeKind kind, E editor, NodeId widget,
                        std::optional<std::size_t> component = std::nullopt,
                        std::optional<std::size_t> item = std::nullopt) {
    return InspectorField{AttributeId(id), kind, std::move(editor), widget, component, item};
  };
  const std::vector<ChoiceOption> moods{{"calm", AttributeValue::string("calm")},
                                        {"wild", AttributeValue::string("wild")}};
  // The options keep this order in the select, and 'right', the value the new node shows, is the
  // first.
  const std::vector<ChoiceOption> directions{{"right", AttributeValue::string("right")},
                                             {"down", AttributeValue::string("down")},
                                             {"left", AttributeValue::string("left")},
                                             {"up", AttributeValue::string("up")}};
  // The order follows the rows from top to bottom, and the comparison depends on it. Captions take
  // the even columns of a component row, so the inputs are at 1, 3 and 5. Box components are
  // numbered on through both rows: x, y, z are 0 to 2 and w, h, d are 3 to 5. List fields carry
  // the element kind String, not the list kind. Headers and information labels have no field.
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
  // Widget ids are part of the comparison, so this also proves that each field points at the
  // widget in its own row.
  EXPECT_EQ(app.inspector_fields, fields);

  // The feedback line is named, the compound and list captions are cyan,
  // component fields carry their caret and the field tint, a select its
  // options, and the section headers their names.
  EXPECT_EQ(app.shell.find_by_name("editor.inspector.feedback"), rows()[1]);
  EXPECT_EQ(inspector_attr(app, cell(10, 0), "gui.fg"), AttributeValue(Color{0, 255, 255}));
  EXPECT_EQ(inspector_attr(app, cell(12, 0), "gui.fg"), AttributeValue(Color{0, 255, 255}));
  // The caret stands after the last character: the y input holds "-4", which is two characters
  // long.
  EXPECT_EQ(inspector_attr(app, cell(11, 3), "gui.caret"), AttributeValue(std::int32_t{2}));
  EXPECT_EQ(inspector_attr(app, cell(11, 3), "gui.bg"), background({32, 32, 48}));
  // "wild" is the second mood, hence index 1.
  EXPECT_EQ(inspector_attr(app, cell(8, 1), "gui.selected"), AttributeValue(std::int32_t{1}));
  EXPECT_EQ(inspector_attr(app, cell(8, 1), "gui.items"), qarto::editor::choice_items(moods));
  EXPECT_EQ(app.shell.find_by_name("editor.inspector.section.1"), rows()[17]);
  // Advanced is folded, so its header is the last row of the panel.
  EXPECT_EQ(app.shell.find_by_name("editor.inspector.section.3"), rows().back());
  // The pane scrolls over every row.
  const NodeId pane = *app.shell.node(content())->parent();
  // Each row is one cell high, so the height of the content equals the number of rows, 28 for this
  // node. A wrong number would let the pane scroll too far or not far enough.
  EXPECT_EQ(inspector_attr(app, pane, "layout.content_main"), AttributeValue(static_cast<std::int32_t>(rows().size())));
}

// The pane and the node that holds the rows remain when the rows go; rows() can still walk to them
// and finds no children. The key of the last build is cleared too, so no node counts as built.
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
  // Material and DepthMode have a choice as their editor but still sit on a button. The editor
  // says how a value is picked and the widget type how it is shown, so both halves of the pair are
  // checked.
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
  // Vectors and boxes count as text here as well. Splitting them into one input per component is
  // done when the rows are built, not by the editor of the kind.
  for (const KindIndex kind : {KindIndex::Float, KindIndex::Int, KindIndex::String, KindIndex::Vec2i, KindIndex::Vec3i,
                               KindIndex::Vec2f, KindIndex::Vec3f, KindIndex::Size2i, KindIndex::Rect2i,
                               KindIndex::Box3i, KindIndex::Depth, KindIndex::NodeName, KindIndex::NodeId,
                               KindIndex::AssetId}) {
    EXPECT_EQ(editor_for_kind(kind), std::pair(NodeTypeId("gui.text_input"), E{E::Text{}})) << static_cast<int>(kind);
  }
  // For a list this is the widget of one item; only the widget type is compared.
  EXPECT_EQ(editor_for_kind(AttributeKind::list_of(KindIndex::Int)).first, NodeTypeId("gui.text_input"));
  // A string gets a select only when its spec names the texts.
  EXPECT_EQ(qarto::editor::editor_for_spec(qartore::attributes::spec::string_attr(AttributeId("a.b"), "b", "")).first,
            NodeTypeId("gui.text_input"));

  // Both kinds go into one list, so the first five labels are the materials and the last four the
  // depth modes.
  std::vector<std::string> labels;
  for (const auto& option : qarto::editor::enum_options_for(KindIndex::Material)) labels.push_back(option.label);
  for (const auto& option : qarto::editor::enum_options_for(KindIndex::DepthMode)) labels.push_back(option.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"normal", "desaturate", "brightness", "invert", "distort", "always",
                                               "less_or_equal", "equal", "greater_or_equal"}));
  // Index 2 counts within the depth modes alone. The option must carry the enum value itself, not
  // the label "equal", because the value is what gets stored.
  EXPECT_EQ(qarto::editor::enum_options_for(KindIndex::DepthMode)[2].value,
            qarto::editor::ChoiceValue(AttributeValue(qartore::render::DepthMode::Equal)));
  // A kind that is no enum yields no options rather than an error.
  EXPECT_TRUE(qarto::editor::enum_options_for(KindIndex::Int).empty());

  // Strings match by value, anything else by label; no match is 0.
  const std::vector<ChoiceOption> options{{"shown a", AttributeValue::string("a")},
                                          {"b", AttributeValue(std::int32_t{7})},
                                          {"twice", AttributeValue::string("a")}};
  // Options 0 and 2 both hold the string "a"; the first match wins.
  EXPECT_EQ(qarto::editor::selected_index(options, "a"), 0u);
  // Option 1 holds the integer 7, so it can be found only by its label.
  EXPECT_EQ(qarto::editor::selected_index(options, "b"), 1u);
  EXPECT_EQ(qarto::editor::selected_index(options, "shown a"), 0u);
  // Zero means either the first option or no match, so the result alone does not tell a caller
  // whether the text was found.
  EXPECT_EQ(qarto::editor::selected_index(options, "zzz"), 0u);

  // The width is the caption's plus 2, kept between 16 and 22. Three characters would give 5 and
  // are raised to 16, 17 give 19, and 30 would give 32 and are cut to 22.
  EXPECT_EQ(qarto::editor::label_column_width("abc"), 16);
  EXPECT_EQ(qarto::editor::label_column_width(std::string(30, 'w')), 22);
  EXPECT_EQ(qarto::editor::label_column_width(std::string(17, 'w')), 19);
  // Ten wide characters fill 20 columns, and 2 more make 22. Counted as characters they would give
  // 12, raised to 16.
  EXPECT_EQ(qarto::editor::label_column_width("漢字漢字漢字漢字漢字"), 22);
}

TEST_F(InspectorPanel, FoldingAHeaderRebuildsAtOnce) {
  // The id is taken before the event on purpose: the fold replaces the widgets, and this id must
  // differ from the focused one afterwards.
  const NodeId header = shell_node(app, "editor.inspector.section.1");
  auto folded = app.handle_inspector_section_event(editor_types(), gui,
                                                   event_on(header, SceneEventKind::Action{"", -1}));
  // The outer check is that the handler did not fail, the inner one that it took the event as its
  // own.
  ASSERT_TRUE(folded && *folded);
  // True means folded, so the flag for Advanced is true from the start and the one for Layout
  // becomes true here.
  EXPECT_TRUE(app.inspector_sections[1]);
  const auto lines = panel_lines();
  // With the Layout rows gone, the two headers follow each other directly at the end of the panel.
  EXPECT_EQ(lines[lines.size() - 2], "button[1] '+ Layout'");
  EXPECT_EQ(lines.back(), "button[1] '+ Advanced'");
  // The focus follows the header into the rebuilt panel.
  EXPECT_EQ(gui.focused, app.shell.find_by_name("editor.inspector.section.1"));
  // The old header went with the old rows. Focus left on its id would point at a widget no longer
  // in the panel.
  EXPECT_NE(gui.focused, std::optional(header));

  // Unfolding Advanced shows its rows; events that are not actions, or on
  // other nodes, are not the headers'.
  const NodeId advanced = shell_node(app, "editor.inspector.section.3");
  // A false result means that the event was not consumed and may go on to other handlers; it is
  // not an error.
  EXPECT_FALSE(*app.handle_inspector_section_event(editor_types(), gui, event_on(advanced, SceneEventKind::Submit{"x"})));
  // Row 0 is the title label, which is no header even though the event is an action.
  EXPECT_FALSE(*app.handle_inspector_section_event(editor_types(), gui,
                                                   event_on(rows()[0], SceneEventKind::Action{"", -1})));
  ASSERT_TRUE(*app.handle_inspector_section_event(editor_types(), gui,
                                                  event_on(advanced, SceneEventKind::Action{"", -1})));
  const auto unfolded = panel_lines();
  // The last six rows are the header and everything Advanced shows for this node. 'animator base
  // valid' is 19 characters long, so its caption column grows to 21 instead of the usual 16.
  EXPECT_EQ(std::vector<std::string>(unfolded.end() - 6, unfolded.end()),
            (std::vector<std::string>{
                "button[1] '\u2212 Advanced'", "row[1] | label[16] 'type:' | button 'test.inspected'",
                "row[1] | label[16] 'clip children:' | button 'false'", "row[1] | label 'animator base:'",
                "row[1] | label[3] ' x' | text_input '0' | label[3] ' y' | text_input '0' | label[3] ' z' | text_input '0'",
                "row[1] | label[21] 'animator base valid:' | button 'false'"}));
}

// The canvas view gets a copy of the document's scene in which the same id names the same node.
// The layout results are set only on that copy, so the document keeps {2, 1, 0} and 4 x 3 x 1, and
// the rows appear because the two differ.
TEST_F(InspectorPanel, ComputedPlaceAndSizeWhenLayoutMovedTheNode) {
  // Layout results are the canvas's: placed in its view of the document.
  app.canvas_view.scene() = app.document.scene;
  auto* placed = app.canvas_view.scene().node_mut(node);
  placed->set_layout_position(Vec3i{7, 1, 0});
  placed->set_layout_bounds(Box3i{{0, 0, 0}, {9, 3, 1}});
  sync();
  const auto lines = panel_lines();
  // The computed rows close the Layout section, so they are found by counting back from the
  // Advanced header. This stays right when rows are added further up.
  const auto at = std::find(lines.begin(), lines.end(), "button[1] '+ Advanced'");
  // The lines below step back from this iterator, so the test must stop here if the header is
  // missing.
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(*(at - 2), "row[1] | label[16] '· computed pos:' | label '7, 1, 0'");
  EXPECT_EQ(*(at - 1), "row[1] | label[16] '· computed size:' | label '9 x 3 x 1'");
  // The row just above the header is the computed size: child 0 is its caption and child 1 the
  // value. Both are grey labels, since a layout result cannot be edited here.
  const auto info = app.shell.node(rows()[static_cast<std::size_t>(at - lines.begin()) - 1])->children();
  EXPECT_EQ(inspector_attr(app, info[0], "gui.fg"), AttributeValue(Color{128, 128, 128}));
  EXPECT_EQ(inspector_attr(app, info[1], "gui.fg"), AttributeValue(Color{128, 128, 128}));

  // Equal to what the node holds: no rows. A folded Layout: no rows either.
  placed->set_layout_position(Vec3i{2, 1, 0});
  placed->set_layout_bounds(Box3i{{0, 0, 0}, {4, 3, 1}});
  // The canvas now agrees with the document, which changes the key again, and the rebuilt panel
  // leaves the two rows out.
  sync();
  for (const auto& line : panel_lines()) EXPECT_EQ(line.find("computed"), std::string::npos) << line;
  placed->set_layout_position(Vec3i{7, 1, 0});
  app.inspector_sections[1] = true;
  // The flag is set directly and not through the header's handler, so the key is cleared to make
  // the next sync build the panel again.
  app.inspector_built_for.reset();
  sync();
  for (const auto& line : panel_lines()) EXPECT_EQ(line.find("computed"), std::string::npos) << line;
}

TEST_F(InspectorPanel, SortRowOfASpriteWithAndWithoutTheLayerPart) {
  // The sprite is made from the specs of its registered type, so it has the attributes that the
  // sort row is worked out from.
  const auto sprite_type = qartore::sprite_node::sprite_node_type();
  const auto& specs = editor_types().node_type(sprite_type)->specs;
  auto added = app.document.scene.add_typed_node(page, sprite_type, {1, 6, 2}, Box3i{{0, 0, 0}, {3, 4, 1}}, specs);
  ASSERT_TRUE(added);
  auto* sprite = app.document.scene.node_mut(*added);
  (void)sprite->set_attribute(qartore::sprite_node::attr_sprite_anchor(), AttributeValue(Vec2i{0, 1}));
  // The sort row is the last one under Advanced, so that section has to be open before the panel
  // is built for the sprite.
  app.inspector_sections[3] = false;
  app.document.select_node(*added);
  // The copy is made after the anchor is set, so the canvas view sees the sprite complete.
  app.canvas_view.scene() = app.document.scene;
  sync();
  // The top edge is asked from the scene instead of being written out, so the expectation does not
  // depend on where the page puts its children.
  const auto top = app.document.scene.rendered_rect_within(page, *added).value().origin.y;
  // The sprite is 4 rows high and its anchor falls on row 2, so the ground is at top + 2. The
  // offset of 2 is then added: with a top of 6 the line would read 10, from ground y 8 and offset
  // 2.
  const std::string expected =
      fmt::format("row[1] | label[16] '· sort row:' | label '{}  (ground y {} + offset 2)'", top + 2 + 2, top + 2);
  EXPECT_EQ(panel_lines().back(), expected);
  EXPECT_EQ(qarto::editor::sprite_sort_anchor_row(*sprite, 4), 2);
  // The plain node has no sprite anchor and falls back to the bottom row, 3 of 0 to 3. The height
  // comes from the argument, not from the node, which is itself only 3 high.
  EXPECT_EQ(qarto::editor::sprite_sort_anchor_row(*app.document.scene.node(node), 4), 3);

  sprite->set_layer(2);
  app.canvas_view.scene() = app.document.scene;
  // The selection is the same as before, so the key is cleared to be certain that the row is built
  // again with the new layer.
  app.inspector_built_for.reset();
  sync();
  // The earlier line ends in ")'". Cutting at two characters before its end leaves just the part
  // that the layer adds, provided that the text before it keeps its length. On layer 0 this part
  // is absent, as the first expectation shows.
  EXPECT_EQ(panel_lines().back().substr(expected.size() - 2), ") + layer 2*1000'");
}

// ---- seeding ----

TEST_F(InspectorPanel, ColourButtonsTakeTheTextThatContrastsMore) {
  // The button is seeded directly in the cases below; the document's own tint stays as it was.
  const NodeId button = field_for("test.tint").widget;
  const InspectorEditor colour{InspectorEditor::ColorButton{false}};
  // Pure blue takes white text and yellow takes black, although both have channels at full
  // strength, so the choice depends on how bright the colour looks. Middle grey is the close case
  // and takes black.
  const std::vector<std::pair<Color, Color>> cases{
      {{255, 255, 255}, {0, 0, 0}}, {{0, 0, 0}, {255, 255, 255}}, {{0, 0, 255}, {255, 255, 255}},
      {{255, 255, 0}, {0, 0, 0}},   {{128, 128, 128}, {0, 0, 0}}, {{100, 0, 0}, {255, 255, 255}}};
  for (const auto& [back, text] : cases) {
    app.seed_inspector_widget(button, colour, AttributeValue(back));
    EXPECT_EQ(inspector_attr(app, button, "gui.bg"), background(back));
    EXPECT_EQ(inspector_attr(app, button, "gui.fg"), AttributeValue(text)) << int(back.r) << " " << int(back.b);
  }
  // An optional colour that is set is handled like a plain one. This also leaves the button blue,
  // which the check after the integer value relies on.
  app.seed_inspector_widget(button, colour, AttributeValue(OptionalColor(Color{0, 0, 255})));
  EXPECT_EQ(inspector_attr(app, button, "gui.fg"), AttributeValue(Color{255, 255, 255}));
  // No colour: the empty background and white text, as the shade button starts.
  const NodeId shade = field_for("test.shade").widget;
  EXPECT_EQ(inspector_attr(app, shade, "gui.bg"), AttributeValue(OptionalColor{}));
  EXPECT_EQ(inspector_attr(app, shade, "gui.fg"), AttributeValue(Color{255, 255, 255}));
  // Another kind of value sets neither.
  app.seed_inspector_widget(button, colour, AttributeValue(std::int32_t{3}));
  // The blue comes from the seeding two steps earlier, so the integer left the background
  // untouched instead of clearing it.
  EXPECT_EQ(inspector_attr(app, button, "gui.bg"), background({0, 0, 255}));

  // Buttons act through the inspector; a choice that matches nothing shows its first option.
  EXPECT_EQ(inspector_attr(app, field_for("test.flag").widget, "gui.action"), AttributeValue::string("inspector.field"));
  // The add button belongs to the list as a whole; field_for finds it because no item index is
  // given.
  EXPECT_EQ(inspector_attr(app, field_for("test.tags").widget, "gui.enabled"), AttributeValue(true));
  const NodeId mood = field_for("test.mood").widget;
  app.seed_inspector_widget(mood, field_for("test.mood").editor, AttributeValue::string("sleepy"));
  // The unknown text selects index 0, yet gui.value below keeps "sleepy", so the value that is
  // really stored is not hidden by the fallback.
  EXPECT_EQ(inspector_attr(app, mood, "gui.selected"), AttributeValue(std::int32_t{0}));
  EXPECT_EQ(inspector_attr(app, mood, "gui.value"), AttributeValue::string("sleepy"));
  // A text field's caret counts characters, not bytes.
  const NodeId name = field_for("node.name").widget;
  app.seed_inspector_widget(name, InspectorEditor{InspectorEditor::Text{}}, AttributeValue::string("héé"));
  // "héé" has three characters but takes five bytes in UTF-8, so a caret counted in bytes would
  // stand past the end.
  EXPECT_EQ(inspector_attr(app, name, "gui.caret"), AttributeValue(std::int32_t{3}));
}

TEST_F(InspectorPanel, SyncRebuildsOnlyWhenTheKeyChangesAndOtherwiseReseedsButtons) {
  // A rebuild makes new widgets with new ids, so comparing the row ids before and after a sync
  // shows whether one took place.
  const auto before = rows();
  (void)app.document.scene.node_mut(node)->set_attribute(AttributeId("test.flag"), AttributeValue(true));
  (void)app.document.scene.node_mut(node)->set_attribute(AttributeId("test.count"), AttributeValue(std::int32_t{9}));
  const NodeId count = field_for("test.count").widget;
  // The widget now says "12" while the document says 9. The two are kept different so that the
  // checks can tell which one survives a sync.
  app.set_node_string(count, qartore::gui::attr_gui_text(), "12");  // being typed
  sync();
  EXPECT_EQ(rows(), before);
  // Buttons cannot hold unfinished input, so they are refreshed from the document even when the
  // panel is kept.
  EXPECT_EQ(inspector_text_of(app, field_for("test.flag").widget), "true");
  // The input keeps what was typed. Seeding it here would overwrite the user's text on every sync.
  EXPECT_EQ(inspector_text_of(app, count), "12");

  // Layout moving the node is a new key: the panel is built again.
  app.canvas_view.scene() = app.document.scene;
  // Only the canvas's copy is moved; the position in the document stays at {2, 1, 0}.
  app.canvas_view.scene().node_mut(node)->set_layout_position(Vec3i{8, 8, 0});
  sync();
  EXPECT_NE(rows(), before);
  // The field is looked up again because its widget is new. It is seeded from the document, so it
  // shows 9 and the unfinished "12" is gone.
  EXPECT_EQ(inspector_text_of(app, field_for("test.count").widget), "9");
  // The layout position is part of the key, which is why moving the node was enough for a rebuild.
  EXPECT_EQ(app.inspector_built_for->override_position, (Vec3i{8, 8, 0}));
  const auto rebuilt = rows();
  // A second sync with the same layout must find the key unchanged. Otherwise the panel would be
  // built on every sync and typing could never be finished.
  sync();
  EXPECT_EQ(rows(), rebuilt);
}

}  // namespace
