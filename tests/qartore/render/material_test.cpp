#include "qartore/render/material.hpp"

#include <gtest/gtest.h>

#include "qartore/json/read.hpp"
#include "qartore/json/write.hpp"

namespace qartore::render {
namespace {

TEST(MaterialKeys, KeysAndVariantsInTableOrder) {
  std::vector<std::string_view> keys;
  for (auto k : all_material_kinds) keys.push_back(key(k));
  EXPECT_EQ(keys, (std::vector<std::string_view>{"normal", "desaturate", "brightness", "invert", "distort"}));
  keys.clear();
  for (auto m : all_depth_modes) keys.push_back(key(m));
  EXPECT_EQ(keys, (std::vector<std::string_view>{"always", "less_or_equal", "equal", "greater_or_equal"}));
  EXPECT_EQ(static_cast<int>(MaterialKind::Distort), 4);
  EXPECT_EQ(static_cast<int>(DepthMode::GreaterOrEqual), 3);
}

TEST(MaterialKeys, FromKeyTrimsFoldsCaseAndTakesAliases) {
  struct MaterialCase {
    const char* text;
    std::optional<MaterialKind> expected;
  };
  const MaterialCase materials[] = {
      {"normal", MaterialKind::Normal},         {"Desaturise", MaterialKind::Desaturate},
      {"BRIGHTEN", MaterialKind::Brightness},   {"inverted", MaterialKind::Invert},
      {"negate", MaterialKind::Invert},         {"TV", MaterialKind::Distort},
      {"warp", MaterialKind::Distort},          {" displace\t", MaterialKind::Distort},
      {"\u3000invert\u00a0", MaterialKind::Invert},
      {"grey", std::nullopt},                   {"", std::nullopt},
      {"   ", std::nullopt},                    {"nor mal", std::nullopt},
      {"NORMAL\u0130", std::nullopt},  // only ASCII letters fold
  };
  for (const auto& c : materials) EXPECT_EQ(material_kind_from_key(c.text), c.expected) << '"' << c.text << '"';

  struct DepthCase {
    const char* text;
    std::optional<DepthMode> expected;
  };
  const DepthCase modes[] = {
      {" Greater_Or_Equal ", DepthMode::GreaterOrEqual}, {"LE", DepthMode::LessOrEqual},
      {"lessorequal", DepthMode::LessOrEqual},           {"eq", DepthMode::Equal},
      {"ge", DepthMode::GreaterOrEqual},                 {"always", DepthMode::Always},
      {"never", std::nullopt},                           {"", std::nullopt},
  };
  for (const auto& c : modes) EXPECT_EQ(depth_mode_from_key(c.text), c.expected) << '"' << c.text << '"';
}

TEST(MaterialKeys, DepthTest) {
  EXPECT_TRUE(depth_test(DepthMode::Always, 5, -5));
  EXPECT_TRUE(depth_test(DepthMode::LessOrEqual, 3, 3));
  EXPECT_FALSE(depth_test(DepthMode::LessOrEqual, 4, 3));
  EXPECT_TRUE(depth_test(DepthMode::Equal, -2, -2));
  EXPECT_FALSE(depth_test(DepthMode::Equal, 1, 2));
  EXPECT_TRUE(depth_test(DepthMode::GreaterOrEqual, 4, 3));
  EXPECT_FALSE(depth_test(DepthMode::GreaterOrEqual, 2, 3));
}

TEST(MaterialText, PrintsRecordsAndVariantNames) {
  EXPECT_EQ(core::debug(Material{}),
            "Material { kind: Normal, depth_mode: Always, write_depth: true, displace: None }");
  EXPECT_EQ(core::debug(Material{MaterialKind::Distort, DepthMode::Always, false, std::nullopt}),
            "Material { kind: Distort, depth_mode: Always, write_depth: false, displace: None }");
  EXPECT_EQ(core::debug(Displace{}), "Displace { mid: 127, scale: 1, wrap_x: Wrap, wrap_y: Wrap }");
  EXPECT_EQ(core::debug(Material{MaterialKind::Invert, DepthMode::LessOrEqual, true,
                                 Displace{3, -2, WrapMode::Clamp, WrapMode::Transparent}}),
            "Material { kind: Invert, depth_mode: LessOrEqual, write_depth: true, displace: Some(Displace { mid: 3, "
            "scale: -2, wrap_x: Clamp, wrap_y: Transparent }) }");
}

TEST(MaterialArithmetic, ChannelRules) {
  EXPECT_EQ(luminance({200, 100, 0}), 119);
  EXPECT_EQ(desaturated({200, 100, 0}, 255), (Color{119, 119, 119}));
  EXPECT_EQ(desaturated({200, 100, 0}, 0), (Color{200, 100, 0}));
  EXPECT_EQ(luminance({255, 255, 255}), 255);
  struct Case {
    std::uint8_t c, k, out;
  };
  const Case brightness[] = {{200, 64, 100}, {100, 192, 178}, {100, 128, 100}, {77, 0, 0},
                             {77, 255, 255}, {0, 255, 255},   {255, 127, 253}, {255, 129, 255}};
  for (const auto& b : brightness)
    EXPECT_EQ(brightness_channel(b.c, b.k), b.out) << int(b.c) << " by " << int(b.k);
}

constexpr json::Route all_routes[] = {json::Route::Text, json::Route::Value, json::Route::Buffered};

template <typename F>
auto read_via(std::string_view text, json::Route route, F reader) -> decltype(reader(std::declval<json::Node>())) {
  auto doc = json::parse(text);
  if (!doc) return std::unexpected(doc.error());
  return reader(json::Node(*doc, route));
}

TEST(MaterialJson, ExactKeysOrSingleNullMember) {
  for (auto route : all_routes) {
    EXPECT_EQ(read_via(R"("normal")", route, read_material_kind).value(), MaterialKind::Normal);
    EXPECT_EQ(read_via(R"({"distort": null})", route, read_material_kind).value(), MaterialKind::Distort);
    EXPECT_EQ(read_via(R"("greater_or_equal")", route, read_depth_mode).value(), DepthMode::GreaterOrEqual);
    EXPECT_EQ(read_via(R"({"equal": null})", route, read_depth_mode).value(), DepthMode::Equal);
  }
  for (auto k : all_material_kinds) {
    const std::string text = json::write_compact(write_material_kind(k));
    EXPECT_EQ(text, "\"" + std::string(key(k)) + "\"");
    EXPECT_EQ(read_via(text, json::Route::Text, read_material_kind).value(), k);
  }
  for (auto m : all_depth_modes) EXPECT_EQ(read_via(json::write_compact(write_depth_mode(m)), json::Route::Text,
                                                    read_depth_mode).value(), m);
}

TEST(MaterialJson, RefusesEverythingElse) {
  const std::string material_keys = "one of `normal`, `desaturate`, `brightness`, `invert`, `distort`";
  const std::string depth_keys = "one of `always`, `less_or_equal`, `equal`, `greater_or_equal`";
  struct Case {
    const char* text;
    bool depth_mode;
    std::string message;
  };
  const Case cases[] = {
      {R"("Normal")", false, "unknown variant `Normal`, expected " + material_keys},
      {R"("tv")", false, "unknown variant `tv`, expected " + material_keys},
      {R"(" normal")", false, "unknown variant ` normal`, expected " + material_keys},
      {R"("LE")", true, "unknown variant `LE`, expected " + depth_keys},
      {R"("le")", true, "unknown variant `le`, expected " + depth_keys},
      {R"({"grey": null})", false, "unknown variant `grey`, expected " + material_keys},
      {R"({})", false, "invalid value: map, expected map with a single key"},
      {R"({"normal": null, "invert": null})", false, "invalid value: map, expected map with a single key"},
      {R"({"normal": 1})", false, "invalid type: integer `1`, expected unit variant"},
      {R"({"always": {}})", true, "invalid type: map, expected unit variant"},
      {"0", false, "invalid type: integer `0`, expected enum MaterialKind"},
      {"true", true, "invalid type: boolean `true`, expected enum DepthMode"},
      {"null", false, "invalid type: null, expected enum MaterialKind"},
      {R"(["normal"])", false, "invalid type: sequence, expected enum MaterialKind"},
  };
  for (auto route : all_routes) {
    for (const auto& c : cases) {
      const auto error = c.depth_mode ? read_via(c.text, route, read_depth_mode).error()
                                      : read_via(c.text, route, read_material_kind).error();
      EXPECT_EQ(error.text, c.message) << c.text;
      EXPECT_EQ(error.position.has_value(), route == json::Route::Text) << c.text;
    }
  }
}

}  // namespace
}  // namespace qartore::render
