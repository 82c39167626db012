// Render capture: the exact text of a pass's files for a small scene, the
// file-name label of node descriptions, and a pass that cannot make its
// folder or its layer list.
#include "qartore/scene/capture.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "qartore/scene/graph.hpp"
#include "tests/qartore/assets/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace qartore::scene;
using asset_test::TempFolder;
using qartore::attributes::AttributeValue;
using qartore::core::Box3i;
using qartore::core::Depth;
using qartore::core::NodeId;
using qartore::core::Rect2i;
using qartore::render::Buffer;
using qartore::render::Cell;
using qartore::render::Color;
using qartore::render::Modifier;
using qartore::renderer::ResolvedLayer;

// Binary mode keeps the bytes just as they were written, so the exact text comparisons also cover
// line ends. A file that cannot be opened reads as an empty string and then shows up as a mismatch
// against the expected text.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Directory iteration has no fixed order, so the names are sorted before they are compared.
// Subfolders are listed by name but not entered, and a missing folder throws.
std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// root 1; "title bar.v2" 2; unnamed 3; 4 added and removed.
struct CaptureFixture {
  Scene scene;
  NodeId titled, plain, removed;
  // The order of the three adds fixes the ids 2, 3 and 4 that the expected texts spell out. The
  // last node is removed again so that its id is known but has no node behind it.
  CaptureFixture() {
    titled = scene.add_node(scene.root(), {}, Box3i{}).value();
    plain = scene.add_node(scene.root(), {}, Box3i{}).value();
    removed = scene.add_node(scene.root(), {}, Box3i{}).value();
    // EXPECT is used because the ASSERT macros return from the function and do not compile in a
    // constructor.
    EXPECT_TRUE(scene.node_mut(titled)->set_attribute(attr_node_name(), AttributeValue::string("title bar.v2")));
    EXPECT_TRUE(scene.remove_node_subtree(removed));
  }
};

std::shared_ptr<const Buffer> shared(Buffer b) { return std::make_shared<const Buffer>(std::move(b)); }

TEST(Capture, NodeDescriptionsAndTheirFileLabels) {
  CaptureFixture f;
  // The name attribute is set but empty, and the description must then leave no extra space
  // between id and type.
  ASSERT_TRUE(f.scene.node_mut(f.plain)->set_attribute(attr_node_name(), AttributeValue::string("")));
  EXPECT_EQ(node_description(f.scene, f.titled), "NodeId(2) title bar.v2 <scene.node>");
  EXPECT_EQ(node_description(f.scene, f.plain), "NodeId(3) <scene.node>");
  EXPECT_EQ(node_description(f.scene, f.removed), "NodeId(4) (gone)");
  EXPECT_EQ(node_description(f.scene, f.scene.root()), "NodeId(1) <scene.root>");

  // Each replaced character gives its own underscore and runs are not merged: ") " and " <" become
  // two each, while the dot in the type name stays.
  EXPECT_EQ(capture_file_label("NodeId(7) title <gui.text>"), "NodeId_7__title__gui.text_");
  EXPECT_EQ(capture_file_label("NodeId(4) (gone)"), "NodeId_4___gone_");
  // Letters and digits of every script stay; symbols and broken bytes do not.
  EXPECT_EQ(capture_file_label("Zürich ٣ 中/\xff€"), "Zürich_٣_中___");
}

TEST(Capture, PassWritesTheLayerListAndEveryPicture) {
  CaptureFixture f;
  TempFolder tmp;
  constexpr Color white{255, 255, 255}, blue{0, 0, 255}, red{255, 0, 0};

  Buffer first = Buffer::make(4, 1).value();
  // The wide glyph takes columns 0 and 1, so the next write starts at column 2. The second column
  // is written out as an empty glyph with the same colours and depth.
  ASSERT_TRUE(first.write_cell(0, 0, Cell::wide("中", white, blue, 2)));
  // Missing colours come out as "-", and the quote must be escaped because quotes enclose the
  // glyph.
  ASSERT_TRUE(first.write_cell(2, 0, Cell::narrow("\"", std::nullopt, std::nullopt, -1)));
  // A raw tab would read as the separator between two cells, so the glyph has to appear as a
  // backslash and a "t".
  ASSERT_TRUE(first.write_cell(3, 0, Cell::narrow("\t", red, std::nullopt, 0)));
  Buffer second = Buffer::make(2, 2).value();
  // Depth alone is written out; modifiers never are.
  qartore::render::CellWrite depth_only, flags_only;
  depth_only.depth = 5;
  flags_only.modifier = Modifier::BOLD | Modifier::REVERSE;
  ASSERT_TRUE(second.apply_write(0, 0, depth_only));
  ASSERT_TRUE(second.apply_write(1, 1, flags_only));
  Buffer composed = Buffer::make(3, 1).value();
  ASSERT_TRUE(composed.write_cell(1, 0, Cell::narrow("A", white, blue, 2)));
  // A background alone is enough to have a cell written out in full, although it has no glyph and
  // its depth is -1.
  ASSERT_TRUE(composed.write_cell(2, 0, Cell{{}, std::nullopt, red, -1, {}}));

  qartore::render::Material distort;
  distort.kind = qartore::render::MaterialKind::Invert;
  const std::vector<ResolvedLayer> layers = {
      {f.titled, shared(std::move(first)), Rect2i{{0, 0}, {4, 1}}, {1, -2}, Depth{3}, {}, std::nullopt},
      {f.removed, shared(std::move(second)), Rect2i{{1, 0}, {1, 2}}, {0, 0}, Depth{-7}, distort,
       Rect2i{{0, 0}, {3, 1}}},
  };
  // Neither "deep" nor "captures" exists yet, so the call has to make the whole chain of folders.
  // Pass 7 is padded to "07" in the folder name.
  capture_pass(tmp.root() / "deep" / "captures", "shot", 7, f.scene, f.scene.root(), layers, composed);

  const fs::path pass = tmp.root() / "deep" / "captures" / "shot-pass-07";
  EXPECT_EQ(files_in(pass), (std::vector<std::string>{"composed.cells", "layer-000-NodeId_2__title_bar.v2__scene.node_.cells",
                                                      "layer-001-NodeId_4___gone_.cells", "layers.txt"}));
  // Layers keep the order of the list they came in: key 3 stands before key -7, so nothing is
  // sorted here. The removed node still gets its entry, with "(gone)" in place of name and type.
  EXPECT_EQ(read_file(pass / "layers.txt"),
            "root: NodeId(1) <scene.root>\n"
            "composed: 3x1\n"
            "layers in paint order: 2\n"
            "\n"
            "#000 key=3 dest=Vec2i { x: 1, y: -2 } src=Rect2i { origin: Vec2i { x: 0, y: 0 }, size: Size2i { width: 4, "
            "height: 1 } } clip=None\n"
            "     node: NodeId(2) title bar.v2 <scene.node>\n"
            "     material: Material { kind: Normal, depth_mode: Always, write_depth: true, displace: None }\n"
            "#001 key=-7 dest=Vec2i { x: 0, y: 0 } src=Rect2i { origin: Vec2i { x: 1, y: 0 }, size: Size2i { width: 1, "
            "height: 2 } } clip=Some(Rect2i { origin: Vec2i { x: 0, y: 0 }, size: Size2i { width: 3, height: 1 } })\n"
            "     node: NodeId(4) (gone)\n"
            "     material: Material { kind: Invert, depth_mode: Always, write_depth: true, displace: None }\n");
  EXPECT_EQ(read_file(pass / "layer-000-NodeId_2__title_bar.v2__scene.node_.cells"),
            "\"中\"|ffffff|0000ff|2\t\"\"|ffffff|0000ff|2\t\"\\\"\"|-|-|-1\t\"\\t\"|ff0000|-|0\n");
  // The whole 2x2 buffer is written, although the layer's source rectangle covers only its right
  // column. The cell that got nothing but modifiers prints as "~", like the untouched ones.
  EXPECT_EQ(read_file(pass / "layer-001-NodeId_4___gone_.cells"), "\"\"|-|-|5\t~\n~\t~\n");
  EXPECT_EQ(read_file(pass / "composed.cells"), "~\t\"A\"|ffffff|0000ff|2\t\"\"|-|ff0000|-1\n");

  // Numbers past two digits are written whole; an empty pass lists no layers.
  capture_pass(tmp.root(), "shot", 123, f.scene, f.plain, {}, composed);
  EXPECT_EQ(files_in(tmp.root() / "shot-pass-123"), (std::vector<std::string>{"composed.cells", "layers.txt"}));
  EXPECT_EQ(read_file(tmp.root() / "shot-pass-123" / "layers.txt"),
            "root: NodeId(3) <scene.node>\ncomposed: 3x1\nlayers in paint order: 0\n\n");
}

TEST(Capture, ControlCharactersInGlyphsAreEscaped) {
  TempFolder tmp;
  Buffer b = Buffer::make(4, 1).value();
  // The explicit length of 3 keeps the zero byte and the "b" after it; a plain literal would end
  // at the zero.
  ASSERT_TRUE(b.write_cell(0, 0, Cell::narrow(std::string_view("a\0b", 3), std::nullopt, std::nullopt, 0)));
  ASSERT_TRUE(b.write_cell(1, 0, Cell::narrow("\r\n\\", std::nullopt, std::nullopt, 0)));
  ASSERT_TRUE(b.write_cell(2, 0, Cell::narrow("\x1b[\x7f", std::nullopt, std::nullopt, 0)));
  // U+0085 is a control character outside ASCII and is escaped too, while the printable "é" stays
  // readable.
  ASSERT_TRUE(b.write_cell(3, 0, Cell::narrow("\u0085é", std::nullopt, std::nullopt, 0)));
  capture_buffer(tmp.root() / "x.cells", b);
  EXPECT_EQ(read_file(tmp.root() / "x.cells"),
            "\"a\\0b\"|-|-|0\t\"\\r\\n\\\\\"|-|-|0\t\"\\u{1b}[\\u{7f}\"|-|-|0\t\"\\u{85}é\"|-|-|0\n");
}

TEST(Capture, NothingIsWrittenWhereTheFolderCannotBeMade) {
  CaptureFixture f;
  TempFolder tmp;
  const Buffer composed = Buffer::make(2, 1).value();
  const std::vector<ResolvedLayer> layers = {
      {f.titled, std::make_shared<const Buffer>(composed), Rect2i{{0, 0}, {2, 1}}, {}, Depth{}, {}, std::nullopt}};

  // A plain file stands where a parent folder should be made.
  tmp.write("blocked", "");
  // The call has to come back without throwing, and the listing after it shows that nothing was
  // left beside the plain file.
  capture_pass(tmp.root() / "blocked" / "captures", "shot", 0, f.scene, f.scene.root(), layers, composed);
  EXPECT_EQ(files_in(tmp.root()), std::vector<std::string>{"blocked"});

  // A folder the writer may not write into (root may: the check runs as an
  // unprivileged user then).
  fs::create_directories(tmp.root() / "locked");
  fs::permissions(tmp.root() / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // The lambda reports by its returned text, where an empty string means that no pass folder
  // appeared.
  const std::string failure = asset_test::run_unprivileged([&]() -> std::string {
    capture_pass(tmp.root() / "locked", "shot", 0, f.scene, f.scene.root(), layers, composed);
    return fs::exists(tmp.root() / "locked" / "shot-pass-00") ? "a pass folder was made" : "";
  });
  EXPECT_EQ(failure, "");
  EXPECT_TRUE(fs::is_empty(tmp.root() / "locked"));
}

TEST(Capture, AnUnwritableLayerListStillLeavesThePictures) {
  CaptureFixture f;
  TempFolder tmp;
  const Buffer composed = Buffer::make(1, 1).value();
  // A folder with the list's own name makes opening that file for writing fail. It also means the
  // pass folder already exists, which must not stop the capture.
  fs::create_directories(tmp.root() / "shot-pass-01" / "layers.txt");
  capture_pass(tmp.root(), "shot", 1, f.scene, f.scene.root(), {}, composed);
  // One untouched cell is written as a single "~" and a line end.
  EXPECT_EQ(read_file(tmp.root() / "shot-pass-01" / "composed.cells"), "~\n");
  EXPECT_TRUE(fs::is_directory(tmp.root() / "shot-pass-01" / "layers.txt"));
}

}  // namespace
