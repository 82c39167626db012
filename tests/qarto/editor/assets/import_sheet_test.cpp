// The import sheet: the width, the proposed stem and the computed size; the
// sheet mounted in the asset preview panel, its inputs validated in order,
// its widget events, and an import with the built-in conversion that writes
// a sprite set under a temporary root.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qarto/editor/host/app.hpp"
#include "qarto/scene/page.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/image/image.hpp"
#include "qartore/render/sprite.hpp"
#include "tests/qarto/editor/app_fixture.hpp"
#include "tests/qarto/persist/fixtures.hpp"

namespace {

using namespace editor_app_test;
using qarto::editor::CellSize;
using qarto::editor::ImportSheet;
using qartore::scene::SceneEvent;
using qartore::scene::SceneEventKind;

TEST(ImportSheetPieces, WidthsStemsAndSizes) {
  using qarto::editor::parse_import_width;
  // Blanks around the number and one leading plus are accepted. The range runs from 1 to
  // 2147483647, the largest 32-bit signed value; one more is refused and does not wrap around.
  const std::vector<std::pair<std::string, std::optional<std::int32_t>>> widths{
      {" 40\t", 40}, {"+7", 7},          {"1", 1},           {"2147483647", 2147483647}, {"0", std::nullopt},
      {"-3", std::nullopt}, {"4.5", std::nullopt}, {"", std::nullopt}, {"+-3", std::nullopt}, {"++3", std::nullopt},
      {"2147483648", std::nullopt}, {"3 3", std::nullopt},
  };
  for (const auto& [text, width] : widths) EXPECT_EQ(parse_import_width(text), width) << "'" << text << "'";

  using qarto::editor::default_import_stem;
  // The name is the file name without its final ".png", so "a.b.png" keeps "a.b". When nothing is
  // left, or the path has no such ending, "imported" stands in.
  const std::vector<std::pair<std::string, std::string>> stems{
      {"images/logo.png", "sprites/logo/idle/right/0"},
      {"images/.png", "sprites/imported/idle/right/0"},
      {"images/logo", "sprites/imported/idle/right/0"},
      {"a.b.png", "sprites/a.b/idle/right/0"},
  };
  for (const auto& [source, stem] : stems) EXPECT_EQ(default_import_stem(source), stem) << source;

  using qarto::editor::computed_import_size;
  using Size = std::optional<qarto::editor::ImageSizePx>;
  // Height is width × source height / source width, halved because a cell is twice as tall as
  // wide: 32 × 100 / 200 / 2 = 8. An unknown size or a zero source width counts as square, giving
  // 16. For 3 columns the half, 1.5, becomes 2. The result is kept between 1 and 2147483647: 1000
  // × 10 at width 1 would come to 0.005 and gives 1, and the last case would overflow without the
  // upper limit.
  const std::vector<std::tuple<std::int32_t, Size, CellSize>> sizes{
      {32, Size{{200, 100}}, {32, 8}},
      {32, std::nullopt, {32, 16}},
      {32, Size{{0, 100}}, {32, 16}},
      {1, Size{{1000, 10}}, {1, 1}},
      {3, std::nullopt, {3, 2}},
      {2147483647, Size{{1, 16384}}, {2147483647, 2147483647}},
  };
  for (const auto& [width, source, size] : sizes) EXPECT_EQ(computed_import_size(width, source), size) << width;
}

// A 16 × 8 picture: a red left half and a transparent right half.
void write_logo(const std::filesystem::path& file) {
  qartore::image::RgbaImage image{16, 8, {}};
  // Pixels are appended row after row as red, green, blue and alpha, so y has to be the outer
  // loop. The right half has alpha 0.
  for (std::uint32_t y = 0; y < 8; ++y) {
    for (std::uint32_t x = 0; x < 16; ++x) {
      const bool red = x < 8;
      image.pixels.insert(image.pixels.end(), {static_cast<std::uint8_t>(red ? 220 : 0), 30, 30,
                                               static_cast<std::uint8_t>(red ? 255 : 0)});
    }
  }
  // The images folder may not exist yet under the temporary root; a folder that is already there
  // is no error.
  std::filesystem::create_directories(file.parent_path());
  ASSERT_TRUE(qartore::image::write_png(image, file));
}

// The app starts without a writable root. Tests that read the source image or write sprites set
// app.writable_root to the temporary folder, and they do so before mounting, because mounting
// reads the image's size.
struct ImportSheetTest : ::testing::Test {
  TestStore store;
  EditorApp app = load_editor(store);
  qartore::gui::GuiState gui;
  qarto::testing::TempDir root;

  // Mounting takes two steps: the request records what is wanted, and the flush builds the form in
  // the panel. The source is checked by its name, so the image need not exist.
  void mount(std::string source = "images/logo.png") {
    app.selected_asset = source;
    app.request_import_sprite();
    ASSERT_TRUE(app.flush_pending_import_sheet(editor_types(), gui));
    ASSERT_TRUE(app.import_sheet);
  }
  // This changes the node's text without sending an event, so the sheet's error and its import
  // button stay as they were until something validates the sheet.
  void type(qartore::core::NodeId input, std::string text) {
    app.set_node_string(input, qartore::gui::attr_gui_text(), text);
  }
  std::string text_of(qartore::core::NodeId node) const { return app.shell_input_text(node); }
  // Reads the attribute stored on the button itself; a missing value or one that is not a bool
  // counts as disabled.
  bool import_enabled() const {
    const auto* value = app.shell.node(app.import_sheet->import_button)->stored_attribute(qartore::gui::attr_gui_enabled());
    return value != nullptr && value->get_if<bool>() != nullptr && *value->get_if<bool>();
  }
};

TEST_F(ImportSheetTest, RequestsNeedAPng) {
  app.request_import_sprite();
  EXPECT_EQ(app.status, "no asset selected");
  // The ending is compared with its case, so ".PNG" is refused. The refusal leaves no request for
  // a later flush to pick up.
  app.selected_asset = "images/logo.PNG";
  app.request_import_sprite();
  EXPECT_EQ(app.status, "select a source image (.png) to cellarize");
  EXPECT_EQ(app.import_request, std::nullopt);

  // Without the preview panel the request is dropped without a word.
  ASSERT_TRUE(app.shell.remove_node_subtree(shell_node(app, "editor.asset_preview")));
  app.selected_asset = "images/logo.png";
  // A marker text: if it is still there at the end, neither the request nor the flush wrote a
  // status.
  app.status = "before";
  app.request_import_sprite();
  ASSERT_TRUE(app.flush_pending_import_sheet(editor_types(), gui));
  EXPECT_FALSE(app.import_sheet);
  EXPECT_EQ(app.import_request, std::nullopt);
  EXPECT_EQ(app.status, "before");
}

TEST_F(ImportSheetTest, MountingBuildsTheFormInThePreviewPanel) {
  const auto panel = shell_node(app, "editor.asset_preview");
  // A panel of 30 gives a sheet of 26, four less. A panel of 10 still gives 20, wider than the
  // panel, so a lower limit applies.
  for (const auto& [panel_width, sheet_width] : std::vector<std::pair<int, int>>{{30, 26}, {10, 20}}) {
    // The width must be set before mounting, as the sheet takes its size from the panel at that
    // moment.
    app.shell.node_mut(panel)->set_bounds({{0, 0, 0}, {panel_width, 12, 1}});
    mount();
    const ImportSheet& sheet = *app.import_sheet;
    const auto* frame = app.shell.node(sheet.frame);
    EXPECT_EQ(frame->parent(), panel);
    EXPECT_EQ(frame->bounds().size, (qartore::core::Size3i{sheet_width, 6, 1})) << panel_width;
    EXPECT_EQ(frame->children().size(), 6u);
    EXPECT_EQ(app.shell.node(sheet.import_button)->bounds().size.width, sheet_width / 2);
    EXPECT_EQ(app.shell.node(sheet.import_button)->attr_str(qartore::gui::attr_gui_text(), ""), "✔ import");
    EXPECT_EQ(app.shell.node(sheet.cancel_button)->attr_str(qartore::gui::attr_gui_text(), ""), "✕ cancel");
  }
  // The second mount replaced the first: one sheet in the panel.
  std::size_t columns = 0;
  // Each comparison adds 0 or 1, so this counts the column nodes directly under the panel. A
  // second mount that left the old form in place would give 2.
  for (const auto child : app.shell.node(panel)->children()) {
    columns += app.shell.node(child)->node_type() == NodeTypeId("layout.column");
  }
  EXPECT_EQ(columns, 1u);

  const ImportSheet& sheet = *app.import_sheet;
  EXPECT_EQ(text_of(sheet.stem_input), "sprites/logo/idle/right/0");
  EXPECT_EQ(text_of(sheet.width_input), "32");
  // Focus moves to the stem field on mounting, so typing edits the proposed stem straight away.
  EXPECT_EQ(gui.focused, sheet.stem_input);
  EXPECT_EQ(sheet.source_size, std::nullopt) << "no root to read the image from";
  EXPECT_EQ(sheet.error, "no writable asset root");
  EXPECT_EQ(app.status, "cellarize: adjust and import");
}

TEST_F(ImportSheetTest, AFailedMountLeavesNoNodesBehind) {
  // This registry holds core types and page attributes without the editor's own, which makes
  // building the form fail. The child count taken beforehand shows whether a half-built form was
  // left in the panel.
  auto bare = TypeRegistry::with_core_types_and_page_attributes(qarto::scene::page_attributes());
  ASSERT_TRUE(bare);
  const auto panel = shell_node(app, "editor.asset_preview");
  const std::size_t before = app.shell.node(panel)->children().size();
  app.selected_asset = "images/logo.png";
  app.request_import_sprite();
  auto failed = app.flush_pending_import_sheet(*bare, gui);
  ASSERT_FALSE(failed);
  EXPECT_EQ(app.shell.node(panel)->children().size(), before);
  EXPECT_FALSE(app.import_sheet);
}

TEST_F(ImportSheetTest, ValidationChecksTheStemBeforeTheWidth) {
  mount();
  // A copy of the sheet keeps the node ids at hand whatever happens to app.import_sheet.
  const ImportSheet ids = *app.import_sheet;
  struct Case {
    std::string stem, width;
    std::optional<std::string> error;
  };
  // The first case has both fields wrong and must report the stem. The last shows the clean-up:
  // blanks and outer slashes are dropped from the stem, and blanks from the width.
  const std::vector<Case> cases{
      {"bad/../x", "nope", "invalid target stem"},
      {"  ", "32", "invalid target stem"},
      {"sprites/../x", "32", "invalid target stem"},
      {"sprites/x", "0", "width must be a positive number"},
      {" /sprites/x/ ", " 12 ", std::nullopt},
  };
  for (const Case& c : cases) {
    type(ids.stem_input, c.stem);
    type(ids.width_input, c.width);
    app.validate_import_sheet();
    // Validation looks at the two fields and not at the writable root, so the good case ends with
    // no error although this app has no root.
    EXPECT_EQ(app.import_sheet->error, c.error) << c.stem << " " << c.width;
    // The import button is enabled exactly when the sheet has no error.
    EXPECT_EQ(import_enabled(), !c.error) << c.stem;
  }
  const auto values = app.import_sheet_values();
  ASSERT_TRUE(values);
  EXPECT_EQ(values->stem, "sprites/x");
  // The source size is unknown here, so the height is half the width, 12 / 2 = 6.
  EXPECT_EQ(values->size, (CellSize{12, 6}));
  EXPECT_EQ(values->converter, qartore::sprite_import::ImportConverter::Chafa);
  // The selected tab decides the converter: 0 is Chafa, 1 is Ascii.
  app.set_node_int(ids.mode_tabs, qartore::gui::attr_gui_selected(), 1);
  EXPECT_EQ(app.import_sheet_values()->converter, qartore::sprite_import::ImportConverter::Ascii);

  // The fields still hold the last, valid case, so the commit gets as far as the missing root.
  // With the stem emptied, the stem is reported instead, so the fields are checked before the
  // root.
  app.commit_import_sheet(store, gui);
  EXPECT_EQ(app.status, "cellarize: no writable asset root");
  type(ids.stem_input, "");
  app.commit_import_sheet(store, gui);
  EXPECT_EQ(app.status, "cellarize: invalid target stem");
  EXPECT_TRUE(app.import_sheet) << "failures keep the sheet";
}

TEST_F(ImportSheetTest, TheSheetsWidgetEvents) {
  mount();
  // The copy outlives the sheet: its ids are used after the cancel to check that the nodes are
  // gone and that a late event is no longer taken.
  const ImportSheet ids = *app.import_sheet;
  // The handler is called directly with hand-made events; what differs between them is the kind
  // and the target node.
  const auto event = [](SceneEventKind kind, qartore::core::NodeId target) {
    return SceneEvent{std::move(kind), qartore::core::EventId{1}, target};
  };
  // The text is put in the node as well, because validation reads the field itself and no widget
  // is there to store the value.
  type(ids.width_input, "x");
  EXPECT_TRUE(app.handle_import_sheet_event(
      store, gui, event(SceneEventKind::ValueChanged{"", qartore::attributes::AttributeValue::string("x")}, ids.width_input)));
  EXPECT_EQ(app.import_sheet->error, "width must be a positive number");
  EXPECT_FALSE(import_enabled());

  // Enter in the width field only refreshes; Enter in the stem field imports.
  app.status = "typing";
  EXPECT_TRUE(app.handle_import_sheet_event(store, gui, event(SceneEventKind::Submit{"x"}, ids.width_input)));
  EXPECT_EQ(app.status, "typing");
  EXPECT_TRUE(app.handle_import_sheet_event(store, gui, event(SceneEventKind::Submit{"s"}, ids.stem_input)));
  // Submitting the stem field runs the import, which fails here on the width "x" typed above.
  EXPECT_EQ(app.status, "cellarize: width must be a positive number");
  EXPECT_TRUE(app.handle_import_sheet_event(store, gui, event(SceneEventKind::Action{"", 1}, ids.mode_tabs)));
  EXPECT_TRUE(app.handle_import_sheet_event(store, gui, event(SceneEventKind::Text{"q"}, ids.stem_input)))
      << "every event on the sheet's widgets is its own";
  // The frame around the widgets is not one of them, so its events are left for others to handle.
  EXPECT_FALSE(app.handle_import_sheet_event(store, gui, event(SceneEventKind::Action{"", -1}, ids.frame)));

  EXPECT_TRUE(app.handle_import_sheet_event(store, gui, event(SceneEventKind::Action{"", -1}, ids.cancel_button)));
  EXPECT_EQ(app.status, "cellarize cancelled");
  EXPECT_FALSE(app.import_sheet);
  EXPECT_EQ(app.shell.node(ids.frame), nullptr);
  EXPECT_EQ(gui.focused, std::nullopt);
  // With no sheet open the same event is not taken, even though it names the old cancel button.
  EXPECT_FALSE(app.handle_import_sheet_event(store, gui, event(SceneEventKind::Action{"", -1}, ids.cancel_button)));

  // Escape cancels an open sheet before it clears the asset filter.
  mount();
  app.asset_search = "logo";
  const auto back = app.handle_back(editor_types(), gui);
  ASSERT_TRUE(back);
  // The call succeeds and holds false: closing the sheet used up this Escape, so the asset filter
  // is still set afterwards.
  EXPECT_FALSE(*back);
  EXPECT_EQ(app.status, "cellarize cancelled");
  EXPECT_FALSE(app.import_sheet);
  EXPECT_EQ(app.asset_search, "logo");
}

TEST_F(ImportSheetTest, ImportingWithTheBuiltInConversionWritesASpriteSet) {
  write_logo(root / "images/logo.png");
  app.writable_root = root.path();
  mount();
  // Now that there is a root, mounting reads the size from the image file, and the computed height
  // follows its shape.
  EXPECT_EQ(app.import_sheet->source_size, (qarto::editor::ImageSizePx{16, 8}));
  app.set_node_int(app.import_sheet->mode_tabs, qartore::gui::attr_gui_selected(), 1);
  type(app.import_sheet->width_input, "4");
  // This starts the conversion in a job. Waiting both lets it finish and hands its result to the
  // sheet; without the wait the preview below might not be there yet.
  app.regenerate_import_preview();
  app.wait_for_import_job(store, gui);
  ASSERT_EQ(app.import_sheet->error, std::nullopt);
  ASSERT_TRUE(app.import_sheet->preview);
  EXPECT_EQ(app.import_sheet->preview->width(), 4);
  // 4 columns of a 16 × 8 image give 4 × 8 / 16 / 2 = 1 row.
  EXPECT_EQ(app.import_sheet->preview->height(), 1);

  // The id is kept because a successful import removes the sheet, and the check below needs to
  // look the frame up afterwards.
  const auto frame = app.import_sheet->frame;
  app.commit_import_sheet(store, gui);
  // The commit only starts the work; the files and the final status come once the job has been
  // waited for.
  EXPECT_EQ(app.status, "cellarize: reading images/logo.png (Escape stops)");
  app.wait_for_import_job(store, gui);
  EXPECT_EQ(app.status, "cellarized images/logo.png → 3 files at sprites/logo/idle/right/0");
  EXPECT_EQ(qarto::testing::folder_names(root / "sprites/logo/idle/right"),
            (std::vector<std::string>{"0.16.ans", "0.256.ans", "0.ans"}));
  // The selection moves from the source image to the new sprite, the plain file of the three.
  EXPECT_EQ(app.selected_asset, "sprites/logo/idle/right/0.ans");
  EXPECT_FALSE(app.import_sheet);
  EXPECT_EQ(app.shell.node(frame), nullptr);
  EXPECT_EQ(gui.focused, std::nullopt);
}

// A sprite already at the stem (the game's own, with layers drawn to its
// size) is replaced only once the person says so.
TEST_F(ImportSheetTest, ImportingOverAnExistingSpriteAsksFirst) {
  write_logo(root / "images/logo.png");
  // One file of the set, in the store and not on disk, is enough to bring up the question. The
  // folder under the root stays absent, so its appearance would mean something was written too
  // early.
  store.files["sprites/logo/idle/right/0.256.ans"] = "[]\n";
  app.writable_root = root.path();
  mount();
  app.set_node_int(app.import_sheet->mode_tabs, qartore::gui::attr_gui_selected(), 1);
  type(app.import_sheet->width_input, "4");
  // Runs the commit up to the open question. The commit leaves a pending request, and flushing it
  // opens the dialog that commit_choice_modal_index then answers.
  const auto ask = [&] {
    app.commit_import_sheet(store, gui);
    EXPECT_EQ(app.status, "sprites/logo/idle/right/0.256.ans exists: replace it?");
    EXPECT_FALSE(std::filesystem::exists(root / "sprites")) << "nothing written before the answer";
    ASSERT_TRUE(app.import_sheet);
    ASSERT_TRUE(app.pending_modal);
    const auto* choice = std::get_if<qarto::editor::ModalRequest::Choice>(&app.pending_modal->value);
    ASSERT_NE(choice, nullptr);
    // The question carries the stem it was asked for, so the answer applies to that stem.
    EXPECT_EQ(choice->picker.target,
              qarto::editor::ChoiceTarget{qarto::editor::ChoiceTarget::ImportOver{"sprites/logo/idle/right/0"}});
    ASSERT_TRUE(app.flush_pending_modal(editor_types(), gui));
  };
  ask();
  // Index 1 declines and index 0 replaces.
  ASSERT_TRUE(app.commit_choice_modal_index(editor_types(), store, 1));
  EXPECT_EQ(app.status, "cellarize: nothing replaced");
  EXPECT_FALSE(std::filesystem::exists(root / "sprites"));
  ASSERT_TRUE(app.import_sheet) << "the sheet stays for another stem";

  // Asking again shows that the earlier refusal left the sheet usable and that the answer was not
  // remembered.
  ask();
  ASSERT_TRUE(app.commit_choice_modal_index(editor_types(), store, 0));
  // Accepting starts the same kind of job as a commit without a question, so it has to be waited
  // for as well.
  app.wait_for_import_job(store, gui);
  EXPECT_EQ(app.status, "cellarized images/logo.png → 3 files at sprites/logo/idle/right/0");
  EXPECT_EQ(qarto::testing::folder_names(root / "sprites/logo/idle/right"),
            (std::vector<std::string>{"0.16.ans", "0.256.ans", "0.ans"}));
  // What was saved is the size the sheet showed.
  const auto saved = qartore::render::Sprite::from_ansi(qarto::testing::file_text(root / "sprites/logo/idle/right/0.ans"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->width(), 4);
  EXPECT_EQ(saved->height(), 1);
  EXPECT_FALSE(app.import_sheet);
}

// The conversion runs off the frame thread. Escape stops it first and keeps
// the sheet (a second Escape closes it); nothing the stopped work made is
// kept. While a whole set converts, another import or preview is refused; a
// sheet for another image replaces the running one's work.
TEST_F(ImportSheetTest, EscapeStopsTheConversionBeforeTheSheet) {
  write_logo(root / "images/logo.png");
  write_logo(root / "images/other.png");
  app.writable_root = root.path();
  mount();
  // Mounting alone starts this preview, with no call to regenerate it.
  ASSERT_TRUE(app.import_job) << "the preview converts off the frame";
  EXPECT_EQ(app.import_job->kind, qarto::editor::ImportJob::Kind::Preview);
  ASSERT_TRUE(app.handle_back(editor_types(), gui));
  EXPECT_FALSE(app.import_job);
  EXPECT_EQ(app.status, "cellarize: preview stopped");
  ASSERT_TRUE(app.import_sheet);
  EXPECT_FALSE(app.import_sheet->preview) << "the stopped preview is not shown";
  // Polling after the stop must not deliver the result of the stopped job or change the status.
  app.poll_import_job(store, gui);
  EXPECT_EQ(app.status, "cellarize: preview stopped");

  app.set_node_int(app.import_sheet->mode_tabs, qartore::gui::attr_gui_selected(), 1);
  type(app.import_sheet->width_input, "4");
  app.commit_import_sheet(store, gui);
  ASSERT_TRUE(app.importing());
  // While the import runs, a second commit and a new preview are both turned away, each with its
  // own status, and the running job goes on.
  app.commit_import_sheet(store, gui);
  EXPECT_EQ(app.status, "cellarize: already importing (Escape stops it)");
  app.regenerate_import_preview();
  EXPECT_EQ(app.status, "cellarize: still importing (Escape stops it)");
  ASSERT_TRUE(app.handle_back(editor_types(), gui));
  EXPECT_EQ(app.status, "cellarize stopped: nothing written");
  EXPECT_FALSE(std::filesystem::exists(root / "sprites"));
  ASSERT_TRUE(app.import_sheet);

  // The import is started again so that the next mount meets a running job.
  app.commit_import_sheet(store, gui);
  ASSERT_TRUE(app.importing());
  mount("images/other.png");
  EXPECT_EQ(app.import_sheet->source, "images/other.png");
  ASSERT_TRUE(app.import_job);
  EXPECT_EQ(app.import_job->kind, qarto::editor::ImportJob::Kind::Preview) << "the other image's own preview";
  // The import that was replaced must not have written its sprite set.
  EXPECT_FALSE(std::filesystem::exists(root / "sprites"));

  // Two steps again: the first Escape stops the other image's preview, the second closes the
  // sheet.
  ASSERT_TRUE(app.handle_back(editor_types(), gui));
  ASSERT_TRUE(app.handle_back(editor_types(), gui));
  EXPECT_FALSE(app.import_sheet);
  EXPECT_EQ(app.status, "cellarize cancelled");
}

// Selecting an image makes its preview off the frame: none until a frame
// finds it made, and the preview of an image no longer selected is dropped.
TEST_F(ImportSheetTest, AnImagesPreviewIsMadeOffTheFrame) {
  write_logo(root / "images/logo.png");
  // The file on disk only serves to produce PNG bytes; select_asset reads the image from the
  // store.
  store.files["images/logo.png"] = qarto::testing::file_text(root / "images/logo.png");
  app.select_asset(store, "images/logo.png");
  EXPECT_EQ(app.asset_preview, std::nullopt);
  ASSERT_TRUE(app.asset_preview_job);
  // Waiting for the job first means the poll below, which stands for a frame, finds it finished
  // whatever the machine's speed.
  app.asset_preview_job->second.wait();
  app.poll_asset_preview();
  ASSERT_TRUE(app.asset_preview);
  const auto* image = app.asset_preview->get_if<qarto::editor::AssetPreview::Image>();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 16u);
  EXPECT_FALSE(app.asset_preview_job);

  app.select_asset(store, "images/logo.png");
  ASSERT_TRUE(app.asset_preview_job);
  app.asset_preview_job->second.wait();
  // The job is finished but not yet collected when the selection moves on, so the poll has to
  // compare the image it was made for with the current selection. The empty result also shows that
  // selecting cleared the earlier preview.
  app.selected_asset = "images/other.png";
  app.poll_asset_preview();
  EXPECT_EQ(app.asset_preview, std::nullopt) << "made for an image no longer selected";
}

TEST_F(ImportSheetTest, AFailedConversionWritesNothing) {
  // The name passes the ".png" check and the content does not decode, so the failure comes from
  // the conversion and not from the request.
  qarto::testing::write_file(root / "images/logo.png", "not a png");
  app.writable_root = root.path();
  mount();
  app.set_node_int(app.import_sheet->mode_tabs, qartore::gui::attr_gui_selected(), 1);
  app.commit_import_sheet(store, gui);
  app.wait_for_import_job(store, gui);
  // The sheet stays open after the failure, and the status line repeats the sheet's own error.
  ASSERT_TRUE(app.import_sheet);
  ASSERT_TRUE(app.import_sheet->error);
  EXPECT_EQ(app.status, "cellarize failed: " + *app.import_sheet->error);
  EXPECT_FALSE(std::filesystem::exists(root / "sprites"));
}

}  // namespace

namespace {

using namespace editor_app_test;

// Reopening the unnamed namespace in the same file continues the one above, so the fixture is
// still visible here. The events go through handle_runtime_outcome, the way a frame delivers them,
// with no direct call to mount or flush.
TEST_F(ImportSheetTest, ABatchMountsTheRequestedSheetAndRoutesItsEvents) {
  app.selected_asset = "images/logo.png";
  const auto batch = [&](std::vector<SceneEvent> events) {
    qartore::scene::RuntimeOutcome outcome;
    outcome.events = std::move(events);
    // The result holds whether to quit; opening or cancelling a sheet must leave it false.
    auto quit = app.handle_runtime_outcome(editor_types(), store, gui, outcome);
    ASSERT_TRUE(quit) << quit.error().debug();
    EXPECT_FALSE(*quit);
  };
  const NodeId row = shell_node(app, "editor.asset_actions");
  // The action's name makes the request, and the same call also mounts the sheet once its events
  // are handled.
  batch({SceneEvent{SceneEventKind::Action{"editor.import_sprite", -1}, qartore::core::EventId{1}, row}});
  ASSERT_TRUE(app.import_sheet) << "mounted at the end of the batch; " << app.status;
  EXPECT_EQ(app.import_request, std::nullopt);

  // Read before the batch, since cancelling removes the sheet that holds this id.
  const NodeId cancel = app.import_sheet->cancel_button;
  // The action's name is empty: the sheet knows the event by its target node.
  batch({SceneEvent{SceneEventKind::Action{"", -1}, qartore::core::EventId{2}, cancel}});
  EXPECT_FALSE(app.import_sheet);
  EXPECT_EQ(app.status, "cellarize cancelled");
}

}  // namespace
