// The Assets workspace on screen: the actions row for the selected asset,
// the preview pane below the panel's text or the import sheet, and the
// preview, cellarize and details panels as whole frames.
#include <gtest/gtest.h>

#include <fmt/core.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qarto/editor/host/app.hpp"
#include "qarto/editor/draw.hpp"
#include "qarto/editor/widgets.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/scene/layout.hpp"
#include "tests/qarto/editor/app_fixture.hpp"
#include "tests/qartore/render/golden_frames.hpp"

namespace {

using namespace editor_app_test;
using qarto::editor::OverrideMap;

// Golden frames are compared under this folder, so a deliberate change to how a panel draws also
// needs its frame there renewed.
const std::filesystem::path assets_golden = std::filesystem::path(QARTO_SOURCE_DIR) / "tests/qarto/editor/golden";

// A page of five labels that show "sprites/logo" and one that shows something else.
std::string labels_document() {
  // The names are out of alphabetical order, so a list that sorts them looks different from one
  // that keeps document order. The text carries a trailing slash, "sprites/logo/", while the asset
  // itself is "sprites/logo.ans".
  std::vector<SerializedNode> labels;
  for (const char* name : {"e", "a", "d", "b", "c"}) {
    SerializedNode label = named_node("gui.label", name);
    label.set(qartore::gui::attr_gui_text(), AttributeValue::string("sprites/logo/"));
    labels.push_back(std::move(label));
  }
  labels.push_back(named_node("gui.label", "other"));
  return SerializedScene{named_node("scene.root", "", {named_node("scene.page", "main", std::move(labels))})}
      .to_json_text()
      .value();
}

// A 2 × 1 sprite: a red block and a transparent cell.
constexpr std::string_view half_block_sprite = "\x1b[38;2;255;0;0m█\x1b[0m ";

// Members are initialised in the order they are declared: the store is filled first, then the app
// loads from it. Moving app above store would make it read an object that does not exist yet.
struct AssetWidgetsTest : ::testing::Test {
  // The lambda is called on the spot, so the files are in place before the initialiser of app
  // runs. There is one file for each kind of asset that the actions row test goes through.
  TestStore store = [] {
    TestStore made;
    made.files["scenes/doc.json"] = labels_document();
    made.files["sprites/logo.ans"] = std::string(half_block_sprite);
    made.files["fonts/small.flf"] = "flf2a";
    made.files["t/news.tti"] = "PN,10000\nOL,1,Hello\n";
    return made;
  }();
  EditorApp app = load_editor(store);
  qartore::gui::GuiState gui;

  // The constructor body runs after all members are built, so the rescan sees the filled store.
  AssetWidgetsTest() { app.rescan_assets(store); }

  // A gtest ASSERT returns from the function it stands in, which is why this helper returns void.
  // A failed render is recorded, but the calling test goes on.
  void frame() {
    const auto drawn = app.sync_and_render(editor_types(), 100, 30);
    ASSERT_TRUE(drawn) << drawn.error().debug();
  }
  // This sets both fields directly and loads the preview at once, so no preview job has to be
  // waited for. A test that changes selected_asset alone keeps the preview of the asset before it.
  void select(std::string_view asset) {
    app.selected_asset = std::string(asset);
    app.asset_preview = qarto::editor::load_asset_preview(store, path(asset));
  }
  // Reads the row's children from the shell tree in their order, so it shows what the last frame
  // built and not what the current selection would give. A child without a text attribute yields
  // an empty string.
  std::vector<std::string> action_texts() const {
    std::vector<std::string> texts;
    for (const NodeId child : app.shell.node(shell_node(app, "editor.asset_actions"))->children()) {
      texts.emplace_back(app.shell.node(child)->attr_str(qartore::gui::attr_gui_text(), ""));
    }
    return texts;
  }
  // The reference points into the caller's map and must not be used after that map is gone.
  const qartore::render::Buffer& drawn(OverrideMap& map, std::string_view widget) {
    const auto found = map.find(shell_node(app, widget));
    EXPECT_NE(found, map.end()) << widget;
    return found->second;
  }
};

TEST_F(AssetWidgetsTest, TheActionsRowFollowsTheSelectedAssetsKind) {
  frame();
  EXPECT_EQ(action_texts(), (std::vector<std::string>{" select an asset to see its actions"}));
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
      {"t/news.tti", {"Open in Teletext"}},
      {"scenes/doc.json", {"📄 open"}},
      {"sprites/logo.ans", {"🧩 edit texture"}},
      {"fonts/small.flf", {" no actions for this asset"}},
  };
  // The frame between the selection and the check is needed: the row in the shell is brought up to
  // date by sync_and_render.
  for (const auto& [asset, texts] : cases) {
    select(asset);
    frame();
    EXPECT_EQ(action_texts(), texts) << asset;
  }
  // The last case leaves the font selected, so this child is the "no actions" text. Comparing its
  // node id as well as the content version catches a rebuild that would produce the same text in
  // new nodes.
  const NodeId button = app.shell.node(shell_node(app, "editor.asset_actions"))->children().front();
  const auto version = app.shell.content_version();
  frame();
  EXPECT_EQ(app.shell.node(shell_node(app, "editor.asset_actions"))->children().front(), button)
      << "an unchanged row is not rebuilt";
  EXPECT_EQ(app.shell.content_version(), version);
}

TEST_F(AssetWidgetsTest, ThePreviewPanelAndItsPicture) {
  select("sprites/logo.ans");
  frame();
  // The canvas sits inside a pane, and it is the pane that is moved below the panel's text, so the
  // position is read from the parent.
  const auto pane = app.shell.node(shell_node(app, "editor.asset_preview_canvas"))->parent().value();
  EXPECT_EQ(app.shell.node(pane)->local_position(), (qartore::core::Vec3i{1, 5, 0}));
  OverrideMap map;
  ASSERT_TRUE(app.render_asset_preview(editor_types(), {}, map));
  qartore::render::expect_golden_coloured_frame(assets_golden, "asset_preview_panel", drawn(map, "editor.asset_preview"));

  // The picture's own size, its transparent cell over the backdrop.
  qartore::renderer::RenderContext at_one_second;
  at_one_second.time = 1.0f;
  ASSERT_TRUE(app.render_asset_preview_canvas(editor_types(), at_one_second, map));
  const auto& picture = drawn(map, "editor.asset_preview_canvas");
  EXPECT_EQ(qartore::render::frame_rows(picture), (std::vector<std::string>{"█ "}));
  // Column 1 is the sprite's transparent cell. Its background must equal the pulse colour for the
  // same time that was passed in the render context, 1.0.
  EXPECT_EQ(picture.get(1, 0)->bg, qarto::editor::pulsing_backdrop_color(1.0f));

  // With nothing selected there is no picture: its one cell is the panel's
  // blank at every moment, no backdrop flickering in the panel.
  app.selected_asset.reset();
  app.asset_preview.reset();
  // The backdrop colour depends on the time, so several moments are tried; at a single one a stray
  // backdrop might happen to match the panel.
  for (const float time : {0.0f, 0.5f, 1.0f}) {
    qartore::renderer::RenderContext at;
    at.time = time;
    ASSERT_TRUE(app.render_asset_preview_canvas(editor_types(), at, map));
    const auto& empty = drawn(map, "editor.asset_preview_canvas");
    ASSERT_EQ(empty.width() * empty.height(), 1);
    EXPECT_EQ(*empty.get(0, 0), qartore::render::Cell::narrow(" ", qarto::editor::panel_white, qarto::editor::panel_black, 0))
        << time;
  }
}

TEST_F(AssetWidgetsTest, TheCellarizePanel) {
  select("sprites/logo.ans");
  // Only the selection changes to a PNG, which the request requires. The store has no such file,
  // and the sheet mounts all the same.
  app.selected_asset = "images/logo.png";
  app.request_import_sprite();
  ASSERT_TRUE(app.flush_pending_import_sheet(editor_types(), gui));
  frame();
  const auto pane = app.shell.node(shell_node(app, "editor.asset_preview_canvas"))->parent().value();
  // That is six rows lower than the 5 in the preview test, and six is the height the import sheet
  // tests expect of the sheet's frame.
  EXPECT_EQ(app.shell.node(pane)->local_position(), (qartore::core::Vec3i{1, 11, 0})) << "below the sheet";
  OverrideMap map;
  ASSERT_TRUE(app.render_asset_preview(editor_types(), {}, map));
  qartore::render::expect_golden_coloured_frame(assets_golden, "asset_cellarize_panel", drawn(map, "editor.asset_preview"));

  // Without an error the panel shows the cells the width gives.
  app.import_sheet->error.reset();
  // The blanks around the number are dropped. With no source size known the image counts as square
  // and a cell as twice as tall as wide, so 20 columns give 20 / 2 = 10 rows.
  app.set_node_string(app.import_sheet->width_input, qartore::gui::attr_gui_text(), " 20 ");
  ASSERT_TRUE(app.render_asset_preview(editor_types(), {}, map));
  EXPECT_NE(qartore::render::frame_rows(drawn(map, "editor.asset_preview"))[10].find("│→ 20 x 10 cells "),
            std::string::npos);
  // The sheet has no picture yet: the canvas is one backdrop cell.
  ASSERT_TRUE(app.render_asset_preview_canvas(editor_types(), {}, map));
  EXPECT_EQ(drawn(map, "editor.asset_preview_canvas").width(), 1);
}

TEST_F(AssetWidgetsTest, TheDetailsPanelNamesWhereTheAssetIsUsed) {
  frame();
  OverrideMap map;
  ASSERT_TRUE(app.render_asset_details(editor_types(), {}, map));
  // With nothing selected the second row shows the total. The expected number comes from
  // app.assets, so adding a file to the fixture's store does not break this check.
  EXPECT_NE(qartore::render::frame_rows(drawn(map, "editor.asset_details"))[1].find(
                fmt::format("│assets: {} ", app.assets.size())),
            std::string::npos);

  select("sprites/logo.ans");
  frame();
  ASSERT_TRUE(app.render_asset_details(editor_types(), {}, map));
  qartore::render::expect_golden_coloured_frame(assets_golden, "asset_details_panel", drawn(map, "editor.asset_details"));
}

}  // namespace
