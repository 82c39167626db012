// The teletext document: opening a service, committing edits as undo steps,
// the page list, the overwrite question, the status line, and saving as TTI
// text with its manifest under the writable root.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qarto/editor/host/app.hpp"
#include "qartore/json/write.hpp"
#include "qartore/teletext/tti.hpp"
#include "qartore/teletext/viewer/ids.hpp"
#include "tests/qarto/editor/app_fixture.hpp"
#include "tests/qarto/persist/fixtures.hpp"

namespace {

using namespace editor_app_test;
using qartore::authoring::TeletextOperation;
using Raw = TeletextOperation::Raw;

// Page 100 with "Hello" on row 1 and a second line of its own format kept.
constexpr std::string_view news_tti = "DE,news of the day\nPN,10000\nOL,1,Hello\nPN,10100\nOL,2,World\n";

// Gives -1 alike for a null node, an attribute that isn't stored and a value of another type, so a
// failed lookup shows up as a mismatch in the test rather than a crash.
std::int32_t teletext_int_attr(const qartore::scene::SceneNode* node, const qartore::attributes::AttributeId& id) {
  const auto* value = node != nullptr ? node->stored_attribute(id) : nullptr;
  const auto* number = value != nullptr ? value->get_if<std::int32_t>() : nullptr;
  return number != nullptr ? *number : -1;
}

// gtest builds a new fixture for each test, so edits to the store or the app never carry over. The
// store must stay declared before the app, because members are initialized in declaration order
// and load_editor reads the store.
struct TeletextDocumentTest : ::testing::Test {
  TestStore store = [] {
    TestStore made;
    made.files["t/news.tti"] = std::string(news_tti);
    // Home page 101 and cycle 500 differ on purpose from the 100 and 2000 that a directly opened
    // TTI file gets, so a test can tell whether the manifest was really used.
    made.files["t/news.json"] = R"({"source": "t/news.tti", "home_page": 101, "broadcast_cycle_ms": 500})";
    made.files["t/other.tti"] = "PN,20000\n";
    made.files["t/empty.tti"] = "DE,nothing\n";
    return made;
  }();
  EditorApp app = load_editor(store);

  // A failed ASSERT here returns only from this helper. The calling test records the failure but
  // runs on.
  void open(std::string_view asset) {
    auto opened = app.load_teletext_asset(store, asset);
    ASSERT_TRUE(opened) << opened.error();
  }
  // The index counts in storage order, which can differ from number order. A document must be
  // open; at() throws for an index past the last page.
  const qartore::teletext::PageRecord& page(std::size_t index = 0) const {
    return app.teletext.model->service.pages.at(index);
  }
  // Lists the page numbers in storage order, with 0 for a page that has none. The digits are held
  // as hex, so "PN,10100" appears as 0x101.
  std::vector<std::uint16_t> codes() const {
    std::vector<std::uint16_t> out;
    for (const auto& p : app.teletext.model->service.pages) out.push_back(p.code.value_or(0));
    return out;
  }
  // Sends one raw write per byte in a single commit with coalescing off, so the text forms one
  // undo step of its own. Cells after the last byte keep what they held.
  void write_row(std::size_t row, std::string_view bytes) {
    std::vector<TeletextOperation> operations;
    for (std::size_t x = 0; x < bytes.size(); ++x) {
      operations.push_back({Raw{x, row, static_cast<std::uint8_t>(bytes[x])}});
    }
    ASSERT_TRUE(app.teletext_commit(operations, "row", false));
  }
};

TEST(TeletextNames, MnemonicsLabelsAndDescriptions) {
  using qarto::editor::control_label;
  using qarto::editor::control_mnemonic;
  using qarto::editor::describe_cell;
  // Codes without a mnemonic of their own fall back to "RM", the same text 0x1F gets, so only the
  // label and description tell them apart. From 0x20 up the label is the decimal code, 0x41 giving
  // "code 65", and the description shows the character, with "blank" and "block" for the two ends.
  const std::vector<std::tuple<std::uint8_t, std::string, std::string, std::string>> cases{
      {0x00, "AK", "text black", "AK (text black)"},
      {0x01, "AR", "text red", "AR (text red)"},
      {0x08, "FL", "flash", "FL (flash)"},
      {0x0F, "DS", "double size", "DS (double size)"},
      {0x16, "GC", "graphics cyan", "GC (graphics cyan)"},
      {0x1C, "BK", "black bg", "BK (black bg)"},
      {0x1D, "NB", "bg = fg", "NB (bg = fg)"},
      {0x1F, "RM", "release", "RM (release)"},
      {0x20, "RM", "code 32", "blank"},
      {0x41, "RM", "code 65", "'A'"},
      {0x7F, "RM", "code 127", "block"},
  };
  for (const auto& [byte, mnemonic, label, description] : cases) {
    // The cast makes a failure print the byte as a number; a std::uint8_t would be streamed as a
    // character.
    EXPECT_EQ(control_mnemonic(byte), mnemonic) << int(byte);
    EXPECT_EQ(control_label(byte), label) << int(byte);
    EXPECT_EQ(describe_cell(byte), description) << int(byte);
  }
}

TEST_F(TeletextDocumentTest, OpeningAFileByItsOwnPath) {
  open("t/news.tti");
  // With no manifest file involved, the manifest is filled from the opened path and default
  // values, and manifest_path stays empty. Saving later writes no manifest for such a document.
  const auto& manifest = app.teletext.model->manifest;
  EXPECT_EQ(manifest.source, "t/news.tti");
  EXPECT_EQ(manifest.home_page, 100);
  EXPECT_EQ(manifest.broadcast_cycle_ms, 2000u);
  EXPECT_TRUE(manifest.templates.empty());
  EXPECT_EQ(app.teletext.manifest_path, std::nullopt);
  EXPECT_EQ(app.teletext.source_path, "t/news.tti");
  EXPECT_EQ(app.teletext.version, 0u);
  EXPECT_EQ(app.status, "ready") << "opening writes no status";
  app.teletext_status();
  EXPECT_EQ(app.status, "teletext 100/0000 Visual cell 0,0: blank");

  // Every open takes a new document id, even of the same file.
  const std::uint64_t first = app.teletext.document_id;
  open("t/news.tti");
  EXPECT_GT(app.teletext.document_id, first);
}

TEST_F(TeletextDocumentTest, OpeningIsRefusedWhileEditsAreUnsavedAndForBadServices) {
  open("t/news.tti");
  // The clipboard and cursor get values that differ from the defaults, to show below which of them
  // a successful open resets.
  app.teletext.clipboard = std::vector<std::vector<std::uint8_t>>{{0x41}};
  app.teletext.cursor = {5, 5};
  write_row(3, "x");
  auto refused = app.load_teletext_asset(store, "t/other.tti");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "save or undo unsaved teletext edits before opening another document");
  EXPECT_EQ(app.teletext.source_path, "t/news.tti");

  // Undoing the only edit brings the history back to its clean state, which is enough for the next
  // open to be accepted without a save.
  app.teletext_undo();
  open("t/other.tti");
  EXPECT_EQ(app.teletext.source_path, "t/other.tti");
  EXPECT_EQ(app.teletext.cursor, (std::pair{0, 0}));
  EXPECT_EQ(app.teletext.clipboard, (std::vector<std::vector<std::uint8_t>>{{0x41}})) << "the clipboard stays";
  EXPECT_FALSE(app.teletext.history.is_dirty());

  // Both failures happen while t/other.tti is open, so the last check proves that a load replaces
  // the document only once it has succeeded.
  auto empty = app.load_teletext_asset(store, "t/empty.tti");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "input contains no teletext pages");
  auto missing = app.load_teletext_asset(store, "t/none.tti");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "missing asset: t/none.tti");
  EXPECT_EQ(app.teletext.source_path, "t/other.tti") << "refusals change nothing";
}

TEST_F(TeletextDocumentTest, CommitsAreUndoStepsOnlyWhenCellsChange) {
  open("t/news.tti");
  // Cell 0 of row 1 already holds the 'H' of "Hello", so the commit succeeds with no changed cells
  // and adds neither an undo step nor a version.
  const std::vector<TeletextOperation> same{{Raw{0, 1, 'H'}}};
  auto unchanged = app.teletext_commit(same, "teletext cell", false);
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(qartore::json::write_compact(*unchanged), R"({"changed_cells":[],"undo_label":"teletext cell"})");
  EXPECT_EQ(app.status, "teletext cell: 0 cells changed");
  EXPECT_TRUE(app.teletext.history.undo_stack.empty());
  EXPECT_EQ(app.teletext.version, 0u);

  const std::vector<TeletextOperation> two{{Raw{0, 2, 'A'}}, {Raw{1, 2, 'B'}}};
  auto changed = app.teletext_commit(two, "stroke", true);
  ASSERT_TRUE(changed);
  EXPECT_EQ(qartore::json::write_compact(*changed), R"({"changed_cells":[[0,2],[1,2]],"undo_label":"stroke"})");
  // The third argument asks for coalescing. It joins this commit to the previous step although the
  // labels differ, and the step keeps the first label, as the undo status shows. Each commit still
  // raises the version, here to 2.
  const std::vector<TeletextOperation> more{{Raw{2, 2, 'C'}}};
  ASSERT_TRUE(app.teletext_commit(more, "stroke again", true));
  EXPECT_EQ(app.teletext.version, 2u);
  EXPECT_EQ(app.teletext.history.undo_stack.size(), 1u) << "coalesced commits are one step";

  app.teletext_undo();
  EXPECT_EQ(app.status, "undo stroke");
  EXPECT_EQ(page().rows[2][0], 0x20);
  EXPECT_EQ(page().rows[2][2], 0x20);
  // The version counts changes and doesn't go back with the content: undoing takes it from 2 to 3.
  // An undo with nothing to undo leaves it alone.
  EXPECT_EQ(app.teletext.version, 3u);
  app.teletext_undo();
  EXPECT_EQ(app.status, "nothing to undo");
  EXPECT_EQ(app.teletext.version, 3u);
  app.teletext_redo();
  EXPECT_EQ(app.status, "redo stroke");
  EXPECT_EQ(page().rows[2][2], 'C');

  // Columns run from 0 to 39, so 40 is the first one refused. The error names the position of the
  // bad operation in the list.
  const std::vector<TeletextOperation> bad{{Raw{40, 0, 'A'}}};
  auto refused = app.teletext_commit(bad, "bad", false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "operation 0: raw byte/cell out of range");

  EditorApp empty = load_editor(store);
  EXPECT_EQ(empty.teletext_commit(same, "x", false).error(), "no teletext document open");
  empty.teletext_undo();
  EXPECT_EQ(empty.status, "ready") << "harmless without a document";
}

TEST_F(TeletextDocumentTest, WritingMovesTheCursorButNotPastTheRow) {
  open("t/news.tti");
  // 'a' lands in column 38 and moves the cursor to 39. 'b' lands in 39, where the cursor stays, so
  // 'c' overwrites it; nothing wraps to row 5.
  app.teletext.cursor = {38, 4};
  EXPECT_TRUE(app.teletext_write('a'));
  EXPECT_TRUE(app.teletext_write('b'));
  EXPECT_TRUE(app.teletext_write('c'));
  EXPECT_EQ(app.teletext.cursor, (std::pair{39, 4}));
  EXPECT_EQ(page().rows[4][38], 'a');
  EXPECT_EQ(page().rows[4][39], 'c');
  // Cells take seven-bit values, so 0x80 is one too high. The caller gets only false; the reason
  // goes to the status line.
  EXPECT_FALSE(app.teletext_write(0x80));
  EXPECT_EQ(app.status, "operation 0: raw byte/cell out of range");
}

TEST_F(TeletextDocumentTest, PagesAreAddedDeletedAndSteppedInNumberOrder) {
  open("t/news.tti");
  // The new page takes the number after the highest, 0x101 + 1 = 0x102, and becomes the current
  // page.
  app.teletext_add_page();
  EXPECT_EQ(codes(), (std::vector<std::uint16_t>{0x100, 0x101, 0x102}));
  EXPECT_EQ(app.teletext.page_index, 2u);
  EXPECT_EQ(app.status, "teletext 102/0000 Visual cell 0,0: blank");
  const std::string header(page(2).rows[0].begin(), page(2).rows[0].end());
  // The header fills the 40 cells exactly: 8 blanks, 7 for the name with its two control codes, 16
  // up to the last control code, that code, and 8 for the time. A hex escape takes in every hex
  // digit after it, so a name starting with A to F would need a split literal.
  EXPECT_EQ(header, "        \x05QARTO\x07 _PN _DATE____  \x03_TIME___");

  app.teletext_move_page(-1);
  EXPECT_EQ(app.teletext.page_index, 1u);
  // Steps beyond either end are clamped: from position 1, moving by -5 stops at 0.
  app.teletext_move_page(-5);
  EXPECT_EQ(app.teletext.page_index, 0u);
  app.teletext_move_page(-1);
  EXPECT_EQ(app.teletext.page_index, 0u) << "the first page stays";

  app.teletext_delete_page();
  EXPECT_EQ(codes(), (std::vector<std::uint16_t>{0x101, 0x102}));
  app.teletext_undo();
  EXPECT_EQ(app.status, "undo delete teletext page");
  EXPECT_EQ(codes(), (std::vector<std::uint16_t>{0x100, 0x101, 0x102}));

  // The undo took back only the deletion, so the added page is still an unsaved edit and would
  // make open refuse. A new app starts without one.
  app = load_editor(store);
  open("t/other.tti");
  app.teletext_delete_page();
  EXPECT_EQ(app.status, "a service needs at least one page");
  EXPECT_EQ(codes(), (std::vector<std::uint16_t>{0x200}));
}

TEST_F(TeletextDocumentTest, NewPagesStopAt8FFAndEqualKeysKeepTheirOrder) {
  // The file can be added after the app was loaded because each open reads from the store passed
  // to it.
  store.files["t/full.tti"] = "PN,8FF00\nOL,1,first\n";
  open("t/full.tti");
  // 8FF is the highest number, so the new page repeats it instead of wrapping. Selection then
  // looks for the number and finds the older page first, not the one just added.
  app.teletext_add_page();
  EXPECT_EQ(codes(), (std::vector<std::uint16_t>{0x8FF, 0x8FF}));
  EXPECT_EQ(app.teletext.page_index, 0u) << "the first page numbered 8FF";
  EXPECT_EQ(page(0).rows[1][0], 'f') << "the new page lands after the old";
  app.teletext_move_page(1);
  EXPECT_EQ(app.teletext.page_index, 1u);
  EXPECT_EQ(app.teletext_page_order(), (std::vector<std::size_t>{0, 1}));

  store.files["t/unsorted.tti"] = "PN,30000\nPN,10000\nPN,30000\n";
  app = load_editor(store);
  open("t/unsorted.tti");
  // Sorting the stored numbers 300, 100, 300 gives indices 1, 0, 2; the two equal pages keep their
  // stored order.
  EXPECT_EQ(app.teletext_page_order(), (std::vector<std::size_t>{1, 0, 2}));
  app.teletext_move_page(1);
  EXPECT_EQ(app.teletext.page_index, 2u) << "from page 0 (second in order) to its twin";
}

TEST_F(TeletextDocumentTest, PageLabelsAndThePreviewPage) {
  store.files["t/hex.tti"] = "PN,1A005\n";
  const auto* preview = app.shell.node(teletext_viewer_preview(app));
  open("t/hex.tti");
  app.teletext.layer = qarto::editor::TeletextLayer::Raw;
  app.teletext.reveal = true;
  app.teletext_status();
  // The status shows the page digits as they are, but the preview's page attribute is a decimal
  // number. 1A0 has no decimal reading, so the preview falls back to 100 while the subpage 5 still
  // gets through.
  EXPECT_EQ(app.status, "teletext 1A0/0005 Raw cell 0,0: blank reveal");
  EXPECT_EQ(teletext_int_attr(preview, qartore::teletext::viewer::attr_teletext_page()), 100);
  EXPECT_EQ(teletext_int_attr(preview, qartore::teletext::viewer::attr_teletext_subpage()), 5);

  open("t/news.tti");
  app.teletext.page_index = 1;
  app.teletext_status();
  // The hex digits are read as decimal digits: 0x101 becomes 101, not 257.
  EXPECT_EQ(teletext_int_attr(preview, qartore::teletext::viewer::attr_teletext_page()), 101);

  EditorApp empty = load_editor(store);
  empty.teletext_status();
  EXPECT_EQ(empty.status, "teletext ---/---- Visual cell 0,0");
}

TEST_F(TeletextDocumentTest, OverwritingVisibleTextIsAskedTwice) {
  open("t/news.tti");
  app.teletext.cursor = {3, 2};
  // The second argument is the number of cells from the cursor that would be replaced. Row 2 of
  // this page is empty, so no question is needed.
  EXPECT_TRUE(app.teletext_confirm_replace(7, 10, "paste")) << "spaces only";
  // The control code sits in column 0 and the 'A' in column 4. A span of 3 stops short of the
  // letter, one of 40 reaches it. The question names the cursor's cell, 0,2, though the letter it
  // quotes is further right.
  write_row(2, "\x01   A");
  app.teletext.cursor = {0, 2};
  EXPECT_TRUE(app.teletext_confirm_replace(7, 3, "paste")) << "a control code and spaces";
  EXPECT_FALSE(app.teletext_confirm_replace(7, 40, "paste"));
  EXPECT_EQ(app.status, "cell 0,2 holds 'A'; click paste again to replace it (affects the rest of the row)");
  EXPECT_FALSE(app.teletext_confirm_replace(8, 40, "paste")) << "another key asks anew";
  // Only a repeat with the same key as the pending question counts as consent. It also clears the
  // question, so the next request starts over.
  EXPECT_TRUE(app.teletext_confirm_replace(8, 40, "paste"));
  EXPECT_EQ(app.teletext.pending_replace, std::nullopt);

  EXPECT_FALSE(app.teletext_confirm_replace(8, 40, "paste"));
  // The edit is in row 3, outside the cells in question, yet it voids the pending answer: consent
  // holds only for an unchanged document.
  write_row(3, "z");
  EXPECT_FALSE(app.teletext_confirm_replace(8, 40, "paste")) << "an edit between asks again";
  EXPECT_TRUE(app.teletext_confirm_replace(8, 40, "paste"));
}

// Adds a temporary folder as the writable root. Documents are still read from the in-memory store,
// while saves go to this folder.
struct TeletextSavingTest : TeletextDocumentTest {
  qarto::testing::TempDir root;
  TeletextSavingTest() { app.writable_root = root.path(); }
};

TEST_F(TeletextSavingTest, AnEditedServiceReadsBackEqualButForTheEdit) {
  open("t/news.tti");
  app.teletext.cursor = {0, 3};
  ASSERT_TRUE(app.teletext_write('Z'));
  ASSERT_TRUE(app.save_teletext());
  EXPECT_EQ(app.status, "saved t/news.tti");
  EXPECT_FALSE(app.teletext.history.is_dirty());
  EXPECT_EQ(qarto::testing::folder_names(root / "t"), (std::vector<std::string>{"news.tti"})) << "no manifest";

  const std::string written = qarto::testing::file_text(root / "t/news.tti");
  // Only the edited row is new, placed in row order within its page. Nothing else in the text
  // changes, the description line included.
  EXPECT_EQ(written, "DE,news of the day\nPN,10000\nOL,1,Hello\nOL,3,Z\nPN,10100\nOL,2,World\n");
  auto read_back = qartore::teletext::parse_tti(written);
  ASSERT_TRUE(read_back);
  auto expected = qartore::teletext::parse_tti(news_tti).value();
  expected.pages[0].rows[3][0] = 'Z';
  for (std::size_t i = 0; i < expected.pages.size(); ++i) {
    EXPECT_EQ(read_back->pages[i].rows, expected.pages[i].rows) << i;
    EXPECT_EQ(read_back->pages[i].code, expected.pages[i].code) << i;
  }
}

TEST_F(TeletextSavingTest, AServiceOpenedThroughItsManifestWritesBoth) {
  std::filesystem::create_directories(root / "t");
  open("t/news.json");
  ASSERT_TRUE(app.teletext_write('Q'));
  ASSERT_TRUE(app.save_teletext());
  EXPECT_EQ(qarto::testing::folder_names(root / "t"), (std::vector<std::string>{"news.json", "news.tti"}));
  // The manifest's own 101 and 500 come back, not the defaults, so saving keeps settings the edit
  // never touched.
  EXPECT_EQ(qarto::testing::file_text(root / "t/news.json"),
            "{\n  \"source\": \"t/news.tti\",\n  \"home_page\": 101,\n  \"broadcast_cycle_ms\": 500\n}");
}

TEST_F(TeletextSavingTest, RefusalsLeaveTheEditsUnsaved) {
  // A T42 service cannot be written back.
  open("t/news.tti");
  // Changing the path alone is enough to reach the refusal, as the format to save is judged from
  // it and not from how the service was loaded.
  app.teletext.source_path = "t/news.t42";
  ASSERT_TRUE(app.teletext_write('Q'));
  auto t42 = app.save_teletext();
  ASSERT_FALSE(t42);
  EXPECT_EQ(t42.error().debug(),
            "Io(IoError { kind: Other, text: \"T42 saving is not implemented; open a TTI document for writable editing\" })");
  EXPECT_TRUE(app.teletext.history.is_dirty());

  // A folder where the file should be: the write fails and nothing is left half written.
  app.teletext.source_path = "t/news.tti";
  // A folder can't be replaced by a file, so the write fails. The listing afterwards shows that no
  // temporary file stays beside it.
  std::filesystem::create_directories(root / "t/news.tti");
  auto blocked = app.save_teletext();
  ASSERT_FALSE(blocked);
  EXPECT_NE(blocked.error().get_if<qarto::editor::EditorDocumentError::Io>(), nullptr);
  EXPECT_TRUE(app.teletext.history.is_dirty());
  EXPECT_EQ(qarto::testing::folder_names(root / "t"), (std::vector<std::string>{"news.tti"}));

  // Without a writable root nothing is written and that is no failure.
  app.writable_root.reset();
  // Success here doesn't mean the edits are stored: the history stays dirty, so callers must not
  // take a true result as proof of a save.
  ASSERT_TRUE(app.save_teletext());
  EXPECT_EQ(app.status, "teletext is read-only");
  EXPECT_TRUE(app.teletext.history.is_dirty());
}

}  // namespace

namespace {

using namespace editor_app_test;

TEST_F(TeletextSavingTest, TheEditCommandsActOnTheServiceInItsWorkspace) {
  open("t/news.tti");
  ASSERT_TRUE(app.teletext_write('Q'));
  // The lambda returns void because gtest's ASSERT macros leave the function with a plain return.
  const auto command = [&](qarto::editor::EditorCommand which) {
    auto done = app.apply_editor_command(editor_types(), store, which);
    ASSERT_TRUE(done);
    EXPECT_FALSE(*done);
  };
  // The selected workspace decides which history Undo, Redo and Save act on, so it has to be set
  // before the commands.
  app.select_workspace(static_cast<std::int32_t>(qarto::editor::Workspace::Teletext));
  command(qarto::editor::EditorCommand::Undo);
  EXPECT_EQ(app.status, "undo teletext cell");
  command(qarto::editor::EditorCommand::Redo);
  EXPECT_EQ(app.status, "redo teletext cell");
  command(qarto::editor::EditorCommand::Save);
  EXPECT_EQ(app.status, "saved t/news.tti");
  EXPECT_TRUE(std::filesystem::exists(root / "t/news.tti"));

  // Elsewhere the same commands leave the service alone.
  ASSERT_TRUE(app.teletext_write('R'));
  app.select_workspace(static_cast<std::int32_t>(qarto::editor::Workspace::Page));
  // The page workspace has its own history, which is empty here, so the command finds nothing
  // while the teletext edit stays unsaved.
  command(qarto::editor::EditorCommand::Undo);
  EXPECT_EQ(app.status, "nothing to undo");
  EXPECT_TRUE(app.teletext.history.is_dirty());
}

TEST_F(TeletextSavingTest, SavingBeforeQuittingSavesTheService) {
  open("t/news.tti");
  ASSERT_TRUE(app.teletext_write('S'));
  qartore::gui::GuiState gui;
  app.pending_modal = qarto::editor::ModalRequest{qarto::editor::ModalRequest::Choice{qarto::editor::ChoicePickerRequest{
      qarto::editor::ChoiceTarget{qarto::editor::ChoiceTarget::Confirmation{qarto::editor::ChoiceTarget::Confirmation::Quit{}}},
      "t", qarto::editor::string_options_for({"save"})}}};
  // The request is only pending until it is flushed. Flushing opens the dialog, and only then can
  // an option be committed by its index.
  ASSERT_TRUE(app.flush_pending_modal(editor_types(), gui));
  // Index 0 is "save", the only option given. Choosing it writes the teletext service and confirms
  // quitting in one go.
  ASSERT_TRUE(app.commit_choice_modal_index(editor_types(), store, 0));
  EXPECT_TRUE(app.quit_confirmed);
  EXPECT_FALSE(app.teletext.history.is_dirty());
  EXPECT_TRUE(std::filesystem::exists(root / "t/news.tti"));
}

}  // namespace
