// Snapshots through the request interface: the PNG written, read back
// through the image module, has the grid's or the crop's pixel size and the
// page's colours; refusals write nothing.
#include <gtest/gtest.h>

#include <fmt/core.h>

#include <filesystem>
#include <string>

#include "qarto/editor/host/app.hpp"
#include "qartore/image/image.hpp"
#include "tests/qarto/editor/app_fixture.hpp"
#include "tests/qarto/persist/fixtures.hpp"

namespace {

using namespace editor_app_test;

// Each test sends JSON request lines to an editor with a one-page service in memory, and the
// images go to a temporary folder of its own. A test calls open() before snap() unless it wants
// the refusal for a missing document; to() supplies the path part of a request.
struct TeletextSnapshotTest : ::testing::Test {
  // Keep this ahead of app: members are initialised in the order of declaration, and app loads the
  // editor from this store.
  TestStore store = [] {
    // An escape byte and a letter stand for the control code 0x40 below the letter, so A gives
    // 0x01, red text. The literal is split because the hex escape would otherwise take in the A.
    TestStore made;
    // Row 1: red text on black, "RED".
    made.files["t/shot.tti"] = "PN,10000\nOL,1,\x1b" "ARED\n";
    return made;
  }();
  EditorApp app = load_editor(store);
  qarto::testing::TempDir folder;

  std::string snap(std::string_view keys) {
    // The keys are put in right behind the command, so they must be empty or begin with a comma.
    // The counter numbers the snapshots from 1, and open() leaves it alone.
    return app.answer_teletext_line(editor_types(), store,
                                    fmt::format(R"({{"request_id":"{}","command":"snapshot"{}}})", ++sent, keys));
  }
  std::string to(std::string_view name) const { return fmt::format(R"(,"path":"{}")", (folder / name).string()); }
  void open() {
    const std::string answer =
        app.answer_teletext_line(editor_types(), store, R"({"request_id":"open","command":"open","path":"t/shot.tti"})");
    // A failed ASSERT ends only open() itself; the calling test carries on.
    ASSERT_NE(answer.find(R"("ok":true)"), std::string::npos) << answer;
  }
  int sent = 0;
};

TEST_F(TeletextSnapshotTest, ThePagePreviewBecomesAnImageOfTenByTwentyFourPixelCells) {
  open();
  const std::string answer = snap(to("page.png"));
  // The whole line is compared, so the order of the keys counts too. A page cell covers two view
  // cells, 20 by 24 pixels, and holds 2 by 3 mosaic pixels, which makes each 10 by 8.
  EXPECT_EQ(answer, fmt::format(R"({{"data":{{"cell_pixels":[10,24],"coordinate_space":"overlay","crop_cells":[0,0,80,25],)"
                                R"("flash_seconds":0,"focus":null,"normal_mosaic_pixel_pixels":[10,8],"overlay":true,)"
                                R"("page":"100","path":"{}","subpage":"0000"}},"document_id":{},"ok":true,)"
                                R"("request_id":"1","version":0}})",
                                (folder / "page.png").string(), app.teletext.document_id));
  auto image = qartore::image::read_png(folder / "page.png");
  ASSERT_TRUE(image) << image.error().message();
  // 80 view columns of 10 pixels and 25 rows of 24.
  EXPECT_EQ(image->width, 800u);
  EXPECT_EQ(image->height, 600u);
  // Somewhere in row 1's "R" (cells 2 and 3) a pixel is the teletext red.
  bool red = false;
  // The red code takes column 0, so the R stands in page column 1: pixels 20 to 39 across and, for
  // row 1, 24 to 47 down. One matching pixel is enough, which keeps the test free of the letter's
  // exact shape.
  for (std::uint32_t y = 24; y < 48; ++y) {
    for (std::uint32_t x = 20; x < 40; ++x) {
      const std::uint8_t* p = &image->pixels[(std::size_t{y} * image->width + x) * 4];
      red = red || (p[0] > 200 && p[1] < 60 && p[2] < 60 && p[3] == 255);
    }
  }
  EXPECT_TRUE(red);
  EXPECT_EQ(qarto::testing::folder_names(folder.path()), (std::vector<std::string>{"page.png"})) << "no temporary left";
}

TEST_F(TeletextSnapshotTest, CropsAndSizes) {
  open();
  struct Case {
    std::string keys;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> pixels;
    std::string error;
  };
  // A crop is column, row, width and height. From column 79 a width of 1 ends at 80 and fits,
  // while 2 would end at 81. With a workspace size the crop is measured against that size instead,
  // so 41 columns are too many for 40. The limit of 320 by 120 is itself allowed.
  const std::vector<Case> cases{
      {R"(,"crop_cells":[79,24,1,1])", std::pair{10u, 24u}, ""},
      {R"(,"crop_cells":[2,1,6,2],"overlay":false)", std::pair{60u, 48u}, ""},
      {R"(,"workspace_size":[120,40],"crop_cells":[0,39,120,1])", std::pair{1200u, 24u}, ""},
      {R"(,"workspace_size":[320,120])", std::pair{3200u, 2880u}, ""},
      {R"(,"crop_cells":[79,24,2,1])", std::nullopt, "crop outside page"},
      {R"(,"crop_cells":[0,0,0,1])", std::nullopt, "crop outside page"},
      {R"(,"workspace_size":[40,10],"crop_cells":[0,0,41,1])", std::nullopt, "crop outside page"},
      {R"(,"workspace_size":[321,120])", std::nullopt, "workspace snapshot size must be within 320x120 cells"},
      {R"(,"workspace_size":[320,121])", std::nullopt, "workspace snapshot size must be within 320x120 cells"},
      {R"(,"workspace_size":[0,25])", std::nullopt, "workspace snapshot size must be within 320x120 cells"},
  };
  for (const Case& c : cases) {
    const auto target = folder / "cut.png";
    // The cases share one file name, so an image left by an earlier case would pass for the output
    // of this one.
    std::filesystem::remove(target);
    const std::string answer = snap(c.keys + to("cut.png"));
    if (!c.pixels) {
      EXPECT_NE(answer.find(fmt::format(R"("error":"{}")", c.error)), std::string::npos) << c.keys << ": " << answer;
      EXPECT_FALSE(std::filesystem::exists(target)) << c.keys;
      continue;
    }
    auto image = qartore::image::read_png(target);
    ASSERT_TRUE(image) << c.keys << ": " << answer;
    EXPECT_EQ(std::pair(image->width, image->height), *c.pixels) << c.keys;
  }
  EXPECT_NE(snap(R"(,"overlay":false)" + to("plain.png")).find(R"("overlay":false)"), std::string::npos);
  // Asking for a workspace size changes the coordinate space from overlay to workspace, even at
  // the preview's own 80 by 25.
  EXPECT_NE(snap(R"(,"workspace_size":[80,25])" + to("w.png")).find(R"("coordinate_space":"workspace")"),
            std::string::npos);
}

// The first two requests must come before open(), as they need the app without a document. The
// later ones have a document and fail on the path alone.
TEST_F(TeletextSnapshotTest, RefusalsWriteNothing) {
  const auto target = folder / "none.png";
  // Without a document neither the preview nor the workspace is written.
  EXPECT_NE(snap(to("none.png")).find(R"("error":"no teletext document open")"), std::string::npos);
  EXPECT_NE(snap(R"(,"workspace_size":[80,25])" + to("none.png")).find(R"("error":"no teletext document open")"),
            std::string::npos);
  open();
  EXPECT_NE(snap("").find(R"("error":"snapshot needs an output PNG path")"), std::string::npos);
  // The folders in the path do not exist, and the snapshot does not create them.
  const std::string missing_folder = snap(to("no/such/folder.png"));
  EXPECT_NE(missing_folder.find(R"("ok":false)"), std::string::npos) << missing_folder;
  // One check at the end covers the refusals together: no image, no folder and no temporary file.
  EXPECT_TRUE(qarto::testing::folder_names(folder.path()).empty());
}

}  // namespace
