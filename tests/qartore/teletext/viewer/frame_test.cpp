// A viewer on a page of widgets drawn through the renderer, as the settings
// screen shows it: the page text, the slider, label and plain area placed
// over their marker fields, at two times (the header's clock and the flash
// phase differ).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qartore/core/utf8.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene_renderer/renderer.hpp"
#include "tests/qartore/render/cell_printing.hpp"
#include "tests/qartore/teletext/viewer/viewer_scene.hpp"

namespace viewer_test {
namespace {

using attributes::AttributeValue;
using namespace teletext::viewer;

std::vector<std::string> frame_at(ViewerScene& s, renderer::Renderer& r, float time) {
  renderer::RenderContext context;
  context.resources = s.resources.get();
  context.time = time;
  const auto frame = r.render_scene(s.scene, s.registry, s.viewer, 80, 25, [&](NodeId) { return context; });
  EXPECT_TRUE(frame);
  return frame ? render::frame_rows(*frame) : std::vector<std::string>{};
}

// 25 rows of 80 columns, blank but for the rows given (padded with spaces;
// "+" marks the right half of a wide glyph).
std::vector<std::string> rows(const std::vector<std::pair<int, std::string>>& given) {
  std::vector<std::string> out(25, std::string(80, ' '));
  for (const auto& [row, text] : given) {
    std::size_t columns = 0;
    for (std::size_t pos = 0; pos < text.size(); ++columns) core::next_code_point_lossy(text, pos);
    out[row] = text + std::string(80 - columns, ' ');
  }
  return out;
}

TEST(TeletextViewerFrame, WidgetsOverThePageAtTwoTimes) {
  ViewerScene s;
  s.set(s.viewer, attr_teletext_page(), AttributeValue(801));
  ASSERT_TRUE(scene::sync_composites(s.scene, s.registry));
  renderer::Renderer r;
  // The slider over "_VOL...", the label 60 two columns into "_SPEED_", the
  // area's own label at the area's place; "now" flashing.
  EXPECT_EQ(frame_at(s, r, 0.25F),
            rows({
                {0, "      Ｐ+８+０+１+    Ｑ+Ａ+Ｒ+Ｔ+Ｏ+    ８+０+１+  Ｓ+ｕ+ｎ+０+６+  Ｄ+ｅ+ｃ+      １+４+：+０+５+：+０+９+"},
                {3, "Ｖ+ｏ+ｌ+ｕ+ｍ+ｅ+    ────────────────────█───────────────────"},
                {5, "Ｓ+ｐ+ｅ+ｅ+ｄ+        60"},
                {8, "inside"},
                {12, "  ｓ+ａ+ｖ+ｅ+ｄ+    ｎ+ｏ+ｗ+"},
            }));
  s.set(s.viewer, attr_teletext_header_time(), AttributeValue::string("+3661"));
  EXPECT_EQ(frame_at(s, r, 0.75F),
            rows({
                {0, "      Ｐ+８+０+１+    Ｑ+Ａ+Ｒ+Ｔ+Ｏ+    ８+０+１+  Ｔ+ｈ+ｕ+０+１+  Ｊ+ａ+ｎ+      ０+１+：+０+１+：+０+１+"},
                {3, "Ｖ+ｏ+ｌ+ｕ+ｍ+ｅ+    ────────────────────█───────────────────"},
                {5, "Ｓ+ｐ+ｅ+ｅ+ｄ+        60"},
                {8, "inside"},
                {12, "  ｓ+ａ+ｖ+ｅ+ｄ+"},
            }));
}

}  // namespace
}  // namespace viewer_test
