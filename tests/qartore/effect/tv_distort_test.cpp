// The tv distort's map: colours per cell for the declared defaults and for a
// pinched, drifting case (worked out apart from the code), and the roll rows.
#include <gtest/gtest.h>

#include <limits>

#include "qartore/effect/tv_distort.hpp"
#include "tests/qartore/effect/effect_scene.hpp"

namespace effect_test {
namespace {

using effect::render_tv_distort;

// The roll channel (the green of the foreground) of each row of a one-column map.
std::vector<int> roll_rows(const render::Buffer& buffer) {
  std::vector<int> out;
  // Only column 0 is read, which is enough for a map one cell wide. The foreground is optional and
  // has to be set on every row.
  for (std::int32_t y = 0; y < buffer.height(); ++y) out.push_back(buffer.index({0, y}).fg->g);
  return out;
}

// A channel value of 127 means no offset. Outside rows 6 to 8 the foreground is exactly that,
// while the background's blue still moves between 111 and 141. In the band the foreground's blue
// leaves 127 too, by the same amount across each row.
TEST(EffectTvDistort, DefaultsLeaveRowsOutsideTheBandStillButNoisy) {
  EffectScene s;
  const NodeId id = s.add(effect::effect_tv_distort_type(), box(0, 0, 6, 10));
  // The tables below were worked out for this id. If the scene numbers its nodes differently, the
  // test stops here and not in a table of wrong colours.
  ASSERT_EQ(id.value, 2u);
  const auto layer = render_tv_distort(s.node(id), at_time(0.0f));
  ASSERT_TRUE(layer);
  const std::string still = "127,127,127 127,127,127 127,127,127 127,127,127 127,127,127 127,127,127";
  EXPECT_EQ(fg_rows(*layer->buffer), (std::vector<std::string>{
                                         still,
                                         still,
                                         still,
                                         still,
                                         still,
                                         still,
                                         "127,127,173 127,127,173 127,127,173 127,127,173 127,127,173 127,127,173",
                                         "127,127,183 127,127,183 127,127,183 127,127,183 127,127,183 127,127,183",
                                         "127,127,132 127,127,132 127,127,132 127,127,132 127,127,132 127,127,132",
                                         still,
                                     }));
  EXPECT_EQ(bg_rows(*layer->buffer), (std::vector<std::string>{
                                         "127,127,136 127,127,113 127,127,136 127,127,123 127,127,134 127,127,133",
                                         "127,127,120 127,127,136 127,127,135 127,127,141 127,127,122 127,127,141",
                                         "127,127,122 127,127,125 127,127,132 127,127,137 127,127,138 127,127,121",
                                         "127,127,121 127,127,123 127,127,121 127,127,115 127,127,118 127,127,129",
                                         "127,127,131 127,127,136 127,127,116 127,127,117 127,127,126 127,127,134",
                                         "127,127,118 127,127,114 127,127,111 127,127,138 127,127,136 127,127,118",
                                         "127,127,163 127,127,163 127,127,147 127,127,164 127,127,146 127,127,140",
                                         "127,127,149 127,127,141 127,127,142 127,127,152 127,127,146 127,127,169",
                                         "127,127,135 127,127,144 127,127,118 127,127,134 127,127,143 127,127,115",
                                         "127,127,133 127,127,124 127,127,131 127,127,121 127,127,139 127,127,125",
                                     }));
  // The map is carried by the colours alone; the cells themselves are blank.
  EXPECT_EQ(render::frame_rows(*layer->buffer)[0], "......");
  // The material marks the layer as a distortion that passes every depth test and writes no depth.
  const render::Material distort{render::MaterialKind::Distort, render::DepthMode::Always, false, std::nullopt};
  EXPECT_EQ(layer->material, distort);
}

// The pinch shows in the red channel of the bottom row, where the foreground goes one above 127 at
// the left edge and one below at the right. The background's red differs from it by one in columns
// 0 and 2, so mixing up the two colours would be caught.
TEST(EffectTvDistort, PinchAberrationAndDriftingNoise) {
  EffectScene s;
  const NodeId id = s.add(effect::effect_tv_distort_type(), box(0, 0, 4, 4));
  s.set(id, effect::attr_effect_pinch(), AttributeValue(0.5f));
  s.set(id, effect::attr_effect_aberration(), AttributeValue(0.25f));
  s.set(id, effect::attr_effect_noise_velocity(), AttributeValue(core::Vec2f{3.0f, -2.0f}));
  // The time must not be 0, or the noise velocity would have moved nothing yet.
  const auto layer = render_tv_distort(s.node(id), at_time(0.25f));
  ASSERT_TRUE(layer);
  const std::string still = "127,127,127 127,127,127 127,127,127 127,127,127";
  EXPECT_EQ(fg_rows(*layer->buffer),
            (std::vector<std::string>{still, still, still, "128,127,157 127,127,157 127,127,157 126,127,157"}));
  EXPECT_EQ(bg_rows(*layer->buffer), (std::vector<std::string>{
                                         "127,127,124 127,127,114 127,127,137 127,127,134",
                                         "127,127,136 127,127,116 127,127,123 127,127,120",
                                         "127,127,130 127,127,111 127,127,126 127,127,119",
                                         "127,127,148 127,127,147 126,127,147 126,127,157",
                                     }));
}

// Roll and amplitude are fractions of the picture's height, and speed is in wobbles a second.
struct RollCase {
  const char* name;
  std::int32_t height;
  float roll;
  float amplitude;
  float speed;
  float time;
  int top_row;  // the roll channel, the same on every row
};

// The channel holds 127 plus the rows of roll, wrapped into the height. Half of 36 is 18, giving
// 145; a quarter back is -9, which wraps to 27 and gives 154; a full turn wraps to 0. On 200 rows
// a roll of 0.7 is 140, and 127 + 140 = 267 stops at 255. The wobble is a sine: at speed 1 a
// quarter second is its crest, so an amplitude of 0.25 adds 9 rows, and a negative amplitude gives
// the same 136.
TEST(EffectTvDistort, RollInRowsWrapsRoundThePicture) {
  const RollCase cases[] = {
      {"half a picture on 36 rows", 36, 0.5f, 0.0f, 0.0f, 0.0f, 145},
      {"a full turn", 36, 1.0f, 0.0f, 0.0f, 0.0f, 127},
      {"a quarter back", 36, -0.25f, 0.0f, 0.0f, 0.0f, 154},
      {"past 128 rows saturates", 200, 0.7f, 0.0f, 0.0f, 0.0f, 255},
      {"a NaN roll is none", 36, std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 0.0f, 127},
      {"the wobble at its crest", 36, 0.0f, 0.25f, 1.0f, 0.25f, 136},
      {"a negative amplitude acts as its size", 36, 0.0f, -0.25f, 1.0f, 0.25f, 136},
      {"no wobble without speed", 36, 0.0f, 0.25f, 0.0f, 0.25f, 127},
      {"no wobble with negative speed", 36, 0.0f, 0.25f, -1.0f, 0.25f, 127},
  };
  for (const RollCase& c : cases) {
    SCOPED_TRACE(c.name);
    EffectScene s;
    const NodeId id = s.add(effect::effect_tv_distort_type(), box(0, 0, 1, c.height));
    s.set(id, effect::attr_effect_roll(), AttributeValue(c.roll));
    s.set(id, effect::attr_effect_roll_amplitude(), AttributeValue(c.amplitude));
    s.set(id, effect::attr_effect_roll_speed(), AttributeValue(c.speed));
    const auto layer = render_tv_distort(s.node(id), at_time(c.time));
    ASSERT_TRUE(layer);
    // The roll moves the picture as a whole, so each of the rows must carry the same value.
    EXPECT_EQ(roll_rows(*layer->buffer), std::vector<int>(static_cast<std::size_t>(c.height), c.top_row));
  }
}

// Times 0 and 0.3 both fall in the first third of a second and must give the same jump; 0.4 is in
// the second third and gives another. The first node goes from 11 rows to 4, the second from 29 to
// 13. Their boxes and settings are equal, so only the id can set them apart.
TEST(EffectTvDistort, JumpsChangeThreeTimesASecondAndDifferPerNode) {
  EffectScene s;
  const NodeId first = s.add(effect::effect_tv_distort_type(), box(0, 0, 1, 36));
  const NodeId second = s.add(effect::effect_tv_distort_type(), box(0, 0, 1, 36));
  const std::pair<NodeId, std::vector<int>> cases[] = {{first, {138, 138, 131}}, {second, {156, 156, 140}}};
  for (const auto& [id, rows] : cases) {
    // Roll and wobble are left at their defaults, which give no offset outside a jump, so what is
    // read here is the jump alone.
    s.set(id, effect::attr_effect_roll_jump(), AttributeValue(0.5f));
    std::vector<int> seen;
    for (float t : {0.0f, 0.3f, 0.4f}) seen.push_back(roll_rows(*render_tv_distort(s.node(id), at_time(t))->buffer)[0]);
    EXPECT_EQ(seen, rows) << id.value;
  }
}

// With so strong a pinch the offsets at the two sides go far past what a byte can hold. They must
// stop at 255 and 0; a plain cast would wrap them round to some unrelated offset. The middle
// column lies on the focus and stays at 127.
TEST(EffectTvDistort, OffsetsPastAColourChannelSaturate) {
  EffectScene s;
  const NodeId id = s.add(effect::effect_tv_distort_type(), box(0, 0, 3, 1));
  s.set(id, effect::attr_effect_focal_y(), AttributeValue(0.0f));
  s.set(id, effect::attr_effect_pinch(), AttributeValue(1000.0f));
  const auto layer = render_tv_distort(s.node(id), at_time(0.0f));
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->buffer->index({0, 0}).fg->r, 255);
  EXPECT_EQ(layer->buffer->index({1, 0}).fg->r, 127);
  EXPECT_EQ(layer->buffer->index({2, 0}).fg->r, 0);
  // The background is converted apart from the foreground, so its limit is checked too.
  EXPECT_EQ(layer->buffer->index({2, 0}).bg->r, 0);
}

// A width of zero and a negative height are both taken as no area, and the answer is no layer and
// not an empty buffer.
TEST(EffectTvDistort, NodesWithoutAreaDrawNothing) {
  EffectScene s;
  EXPECT_FALSE(render_tv_distort(s.node(s.add(effect::effect_tv_distort_type(), box(0, 0, 0, 4))), at_time(0.0f)));
  EXPECT_FALSE(render_tv_distort(s.node(s.add(effect::effect_tv_distort_type(), box(0, 0, 4, -1))), at_time(0.0f)));
}

}  // namespace
}  // namespace effect_test
