/*
 * Runs EditorDocument::save against real files in a temporary folder and checks the text, the
 * permissions and the document's own flags afterwards. Each test loads a document, gives it a
 * writable path except where its absence is the subject, edits it through commands where a change
 * is needed, and saves. A successful save moves saved_scene to the live scene and clears dirty. A
 * failed one must leave both, and any file already there, as they were.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "editor_fixture.hpp"
#include "qartore/scene/document.hpp"

using namespace editor_test;
using qarto::editor::EditorDocumentError;
using qartore::scene::SceneCommand;
using qartore::scene::SceneRuntime;
namespace fs = std::filesystem;

namespace {

// A path that cannot be read gives 0, so a missing file fails a comparison instead of stopping the
// test. The mask drops the file type bits that st_mode also holds.
unsigned permissions_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

// The umask can only be read by setting it, so it is cleared for a moment and put back. The umask
// belongs to the whole process: a file made by another thread in between would get no mask.
unsigned current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

using DocumentSaving = DocumentTest;

}  // namespace

// The whole life of a document: opened, edited, undone, redone and saved;
// the file is the writer's exact text and reads back equal.
TEST_F(DocumentSaving, OpenEditUndoRedoSave) {
  EditorDocument document = open();
  const fs::path target = temp / "written" / "scenes" / "doc.json";
  document.set_writable_path(target);
  SceneRuntime events;
  const NodeId start = find(document, "start");
  // Two commands on one node make two undo steps, which the stack size of 2 relies on further
  // down.
  ASSERT_TRUE(document.apply_command(SceneCommand::SetAttribute{start, box_scale, AttributeValue(0.3f)}, events));
  ASSERT_TRUE(document.apply_command(SceneCommand::SetAttribute{start, box_size, AttributeValue(std::int32_t{-4})},
                                     events));
  ASSERT_EQ(document.undo(registry), true);
  ASSERT_EQ(document.redo(registry), true);
  ASSERT_TRUE(document.dirty);

  ASSERT_TRUE(document.save()) << "the parent folders are made";
  EXPECT_FALSE(document.dirty);
  const SerializedScene expected = qartore::scene::to_serialized(document.scene).value();
  ASSERT_EQ(document.saved_scene, expected);
  const std::string text = read_file(target);
  EXPECT_EQ(text, expected.to_json_text().value());
  // The 14 characters are the opening brace and its line break, two spaces, the quoted key (6),
  // colon, space, brace and line break.
  EXPECT_EQ(text.substr(0, 14), "{\n  \"root\": {\n");
  EXPECT_EQ(text.back(), '}') << "no line break after the last brace";
  EXPECT_EQ(SerializedScene::from_json_text(text).value(), expected);
  EXPECT_NE(text.find("\"box.scale\""), std::string::npos);
  EXPECT_NE(text.find("0.3"), std::string::npos);

  // The history stays; undoing to the saved state is clean, past it dirty.
  EXPECT_EQ(document.history.undo_stack.size(), 2u);
  ASSERT_EQ(document.undo(registry), true);
  EXPECT_TRUE(document.dirty);
  ASSERT_EQ(document.redo(registry), true);
  EXPECT_FALSE(document.dirty);
}

TEST_F(DocumentSaving, WithoutAWritablePathTheDocumentIsReadOnly) {
  EditorDocument document = open();
  EXPECT_EQ(document.save().error(), EditorDocumentError{EditorDocumentError::ReadOnly{}});
}

// A replaced file keeps its permissions; a new one gets 0644 less the umask.
TEST_F(DocumentSaving, PermissionsOfTheWrittenFile) {
  EditorDocument document = open();
  const fs::path kept = temp / "kept.json";
  // The file must exist before the save for its mode to count. Under a umask of 022 a new file
  // would get 0644, so 0640 can only come from the old one.
  qarto::testing::write_file(kept, "old");
  ::chmod(kept.c_str(), 0640);
  document.set_writable_path(kept);
  ASSERT_TRUE(document.save());
  EXPECT_EQ(permissions_of(kept), 0640u);

  const fs::path fresh = temp / "fresh.json";
  document.set_writable_path(fresh);
  ASSERT_TRUE(document.save());
  // With a umask of 022 this is 0644, with 077 it is 0600.
  EXPECT_EQ(permissions_of(fresh), 0644u & ~current_umask());
  EXPECT_EQ(qarto::testing::folder_names(temp.path()),
            (std::vector<std::string>{"assets", "fresh.json", "kept.json"}))
      << "no temporary file is left";
}

// A failed save leaves the old file whole and the document's flags as they were.
TEST(DocumentSaveFailures, AnUnwritableFolderGivesIoAndKeepsTheOldFile) {
  // Permission bits do not hold root back, so the body runs through this helper and makes its
  // folder and files inside the callback.
  qarto::testing::run_as_ordinary_user([] {
    qarto::testing::TempDir dir;
    const TypeRegistry registry = test_registry();
    qarto::testing::write_file(dir / "assets/doc.json", sample_document().to_json_text().value());
    const qartore::assets::FileAssetStore store(dir / "assets");
    auto document = EditorDocument::load_asset(registry, store, qartore::assets::AssetPath::make("doc.json").value());
    ASSERT_TRUE(document);
    const fs::path target = dir / "locked" / "doc.json";
    // Written while the folder still allows it. Afterwards the folder is locked, not the file, so
    // the save fails because it needs a new entry in that folder.
    qarto::testing::write_file(target, "the old text");
    ::chmod((dir / "locked").c_str(), 0555);
    document->set_writable_path(target);
    SceneRuntime events;
    ASSERT_TRUE(document->apply_command(
        SceneCommand::SetAttribute{*document->scene.find_by_name("start"), box_size, AttributeValue(std::int32_t{1})},
        events));
    // The result is kept and the folder unlocked before the first ASSERT, which could leave the
    // callback with a folder that cannot be emptied.
    const auto saved = document->save();
    ::chmod((dir / "locked").c_str(), 0755);
    ASSERT_FALSE(saved);
    const auto* io = saved.error().get_if<EditorDocumentError::Io>();
    ASSERT_NE(io, nullptr) << saved.error().debug();
    EXPECT_EQ(io->error.kind, qartore::core::IoErrorKind::PermissionDenied);
    EXPECT_EQ(read_file(target), "the old text");
    EXPECT_TRUE(document->dirty);
    EXPECT_EQ(document->saved_scene, sample_document());

    // A folder that cannot be made fails the same way.
    document->set_writable_path(dir / "assets/doc.json/below/doc.json");
    const auto not_a_folder = document->save();
    ASSERT_FALSE(not_a_folder);
    EXPECT_TRUE(not_a_folder.error().is<EditorDocumentError::Io>()) << not_a_folder.error().debug();
  });
}

// A document too deep for the reader to take back is refused before any file is touched.
TEST_F(DocumentSaving, ATooDeepDocumentIsRefusedAndTheFileUntouched) {
  EditorDocument document = open();
  const fs::path target = temp / "deep.json";
  qarto::testing::write_file(target, "the old text");
  document.set_writable_path(target);
  SerializedNode chain = box("bottom");
  // The loop wraps the bottom box max_node_depth + 1 times, so the chain alone is max_node_depth +
  // 2 nodes deep, before the root is counted.
  for (std::size_t level = 0; level < SerializedScene::max_node_depth + 1; ++level) chain = box("", {std::move(chain)});
  SceneRuntime events;
  ASSERT_TRUE(
      document.apply_command_with_registry(SceneCommand::AddSerializedChild{document.scene.root(), chain}, registry, events));
  const auto saved = document.save();
  ASSERT_FALSE(saved);
  // Json rather than Io: the refusal comes from making the text, not from writing it.
  const auto* json = saved.error().get_if<EditorDocumentError::Json>();
  ASSERT_NE(json, nullptr) << saved.error().debug();
  EXPECT_FALSE(json->text.empty());
  EXPECT_EQ(read_file(target), "the old text");
  EXPECT_TRUE(document.dirty);
  EXPECT_EQ(document.saved_scene, sample_document());
}
