// Layer stamps compare as bytes: every painted field must still tell two
// stamps apart, and equal paintings must give equal bytes whatever the
// material and clip they were spelt from held before.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qartore/scene_renderer/cache.hpp"

namespace qartore::renderer {
namespace {

// The base material that both tests start from. It holds a displacement because the table's later
// edits write through `m.displace->`, which needs a value to be present. Its two wrap modes differ
// from each other and from the ones the table switches them to.
render::Material displaced_material() {
  render::Material m;
  m.kind = render::MaterialKind::Distort;
  m.depth_mode = render::DepthMode::LessOrEqual;
  m.write_depth = false;
  m.displace = render::Displace{100, 3, render::WrapMode::Clamp, render::WrapMode::Transparent};
  return m;
}

// A stamp with every field away from its default, so that a change to 0
// shows as well as any other.
LayerStamp full_stamp() {
  LayerStamp s;
  s.picture_id = 11;
  s.picture_revision = 12;
  s.picture_size = {40, 20};
  s.src = {{1, 2}, {30, 15}};
  s.dest = {3, 4};
  s.key = 5;
  // Material and clip go in through setters, unlike the plain fields around them, so the
  // comparisons below also cover how those setters store an optional value.
  s.set_material(displaced_material());
  s.set_clip(core::Rect2i{{6, 7}, {8, 9}});
  s.marked = true;
  s.first_row = 4;
  s.end_row = 16;
  s.first_column = 6;
  s.end_column = 14;
  // Nonzero so that resetting it to 0 at the end of the first test is a real change.
  s.marks_at = 7;
  return s;
}

TEST(LayerStamp, AChangeToAnyPaintedFieldTellsStampsApart) {
  using Change = std::function<void(LayerStamp&)>;
  // Turns an edit of a material into an edit of a stamp. The inner lambda captures `change` by
  // value because the parameter is gone by the time the table's entries are called.
  const auto material = [](std::function<void(render::Material&)> change) {
    return [change](LayerStamp& s) {
      // Starts from the same material that `full_stamp` uses, so the edited field is the only
      // difference. With another starting material, these rows could pass whatever the edit did.
      render::Material m = displaced_material();
      change(m);
      s.set_material(m);
    };
  };
  // One row for each single difference, with the name printed on failure. Some rows flip only a
  // sign, such as key 5 to -5, displace scale 3 to -3 and clip height 9 to -9. A painted field
  // added to the stamp needs a row here, since nothing else would notice it being left out of the
  // comparison.
  const std::vector<std::pair<std::string, Change>> changes = {
      {"picture id", [](LayerStamp& s) { s.picture_id = 0; }},
      {"picture revision", [](LayerStamp& s) { s.picture_revision += 1; }},
      {"marked", [](LayerStamp& s) { s.marked = false; }},
      {"picture width", [](LayerStamp& s) { s.picture_size.width += 1; }},
      {"picture height", [](LayerStamp& s) { s.picture_size.height += 1; }},
      {"src x", [](LayerStamp& s) { s.src.origin.x += 1; }},
      {"src y", [](LayerStamp& s) { s.src.origin.y += 1; }},
      {"src width", [](LayerStamp& s) { s.src.size.width += 1; }},
      {"src height", [](LayerStamp& s) { s.src.size.height += 1; }},
      {"dest x", [](LayerStamp& s) { s.dest.x -= 1; }},
      {"dest y", [](LayerStamp& s) { s.dest.y -= 1; }},
      {"key", [](LayerStamp& s) { s.key = -5; }},
      {"material kind", material([](render::Material& m) { m.kind = render::MaterialKind::Invert; })},
      {"depth mode", material([](render::Material& m) { m.depth_mode = render::DepthMode::Always; })},
      {"write depth", material([](render::Material& m) { m.write_depth = true; })},
      {"no displacement", material([](render::Material& m) { m.displace.reset(); })},
      {"displacement of zeros",
       material([](render::Material& m) { m.displace = render::Displace{0, 0, render::WrapMode::Wrap, render::WrapMode::Wrap}; })},
      {"displace mid", material([](render::Material& m) { m.displace->mid = 127; })},
      {"displace scale", material([](render::Material& m) { m.displace->scale = -3; })},
      {"wrap x", material([](render::Material& m) { m.displace->wrap_x = render::WrapMode::Wrap; })},
      {"wrap y", material([](render::Material& m) { m.displace->wrap_y = render::WrapMode::Clamp; })},
      {"no clip", [](LayerStamp& s) { s.set_clip(std::nullopt); }},
      {"clip x", [](LayerStamp& s) { s.set_clip(core::Rect2i{{5, 7}, {8, 9}}); }},
      {"clip y", [](LayerStamp& s) { s.set_clip(core::Rect2i{{6, 8}, {8, 9}}); }},
      {"clip width", [](LayerStamp& s) { s.set_clip(core::Rect2i{{6, 7}, {0, 9}}); }},
      {"clip height", [](LayerStamp& s) { s.set_clip(core::Rect2i{{6, 7}, {8, -9}}); }},
      {"first row", [](LayerStamp& s) { s.first_row += 1; }},
      {"end row", [](LayerStamp& s) { s.end_row -= 1; }},
      {"first column", [](LayerStamp& s) { s.first_column += 1; }},
      {"end column", [](LayerStamp& s) { s.end_column -= 1; }},
  };
  const LayerStamp base = full_stamp();
  for (const auto& [name, change] : changes) {
    // A new copy for each row keeps the changes from piling up, so a failure points to one field.
    LayerStamp changed = base;
    change(changed);
    // Compared in both orders, so an equality that treats its two sides differently is caught too.
    EXPECT_FALSE(changed == base) << name;
    EXPECT_FALSE(base == changed) << name;
  }
  // Where the picture's marks are kept is not what the layer paints.
  LayerStamp moved_marks = base;
  moved_marks.marks_at = 0;
  EXPECT_TRUE(moved_marks == base);
}

// An absent clip or displacement against a present one of zeros, and
// materials or clips that held other values before: equal paintings are
// equal stamps, unequal ones are not.
TEST(LayerStamp, AbsentClipsAndDisplacementsAreToldFromZeroOnes) {
  // Everything but the material and clip keeps its default, so those two arguments alone decide
  // whether two results match.
  const auto stamp = [](const render::Material& m, std::optional<core::Rect2i> clip) {
    LayerStamp s;
    s.set_material(m);
    s.set_clip(clip);
    return s;
  };
  // Resetting an optional need not wipe its storage, so the old 100 and 3 may still lie in
  // `cleared`. A setter that copied those bytes along could make equal paintings compare unequal.
  render::Material cleared = displaced_material();
  cleared.displace.reset();
  render::Material plain = displaced_material();
  plain.displace = std::nullopt;
  // Held a rectangle once, and is matched below against a `nullopt` that never did.
  std::optional<core::Rect2i> cleared_clip = core::Rect2i{{6, 7}, {8, 9}};
  cleared_clip.reset();
  // Kind, depth mode and depth writing match `plain`, which leaves the presence of the
  // displacement as the sole difference.
  const render::Material zero_displace{render::MaterialKind::Distort, render::DepthMode::LessOrEqual, false,
                                       render::Displace{0, 0, render::WrapMode::Wrap, render::WrapMode::Wrap}};

  EXPECT_TRUE(stamp(cleared, cleared_clip) == stamp(plain, std::nullopt));
  EXPECT_FALSE(stamp(plain, std::nullopt) == stamp(zero_displace, std::nullopt));
  EXPECT_FALSE(stamp(plain, std::nullopt) == stamp(plain, core::Rect2i{}));
  // Two separately built stamps with present zeros must match, which shows that the inequalities
  // above come from presence and not from stray bytes.
  EXPECT_TRUE(stamp(zero_displace, core::Rect2i{}) == stamp(zero_displace, core::Rect2i{}));
}

}  // namespace
}  // namespace qartore::renderer
