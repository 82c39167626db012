// The asset tree's rows: the folder tree opening level by level, the flat
// list of a search or a kind tab, texture layers folded into one row, and
// the texts the rows and the details panel are made of.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qarto/editor/host/app.hpp"
#include "tests/qarto/editor/app_fixture.hpp"

namespace {

using namespace editor_app_test;
using qarto::editor::TreeEntryKind;
using qarto::editor::TreeRow;

// Tests the rows as text, with the asset list set directly so that the store's own files play no
// part.
struct AssetRowsTest : ::testing::Test {
  TestStore store;
  EditorApp app = load_editor(store);

  // Replaces the scanned list; rows follow from these paths alone.
  void list(std::initializer_list<std::string_view> paths) {
    app.assets.clear();
    for (const std::string_view p : paths) app.assets.push_back(path(p));
  }
  // Each row as "label@depth", a folder's fold state after it.
  std::vector<std::string> shown() const {
    // "b/@1 +" reads as a folder b at depth 1 that is folded; an open one ends in " -", and a file
    // has no mark.
    std::vector<std::string> out;
    for (const TreeRow& row : app.asset_rows()) {
      std::string text = row.label + "@" + std::to_string(row.depth);
      if (row.has_children) text += row.collapsed ? " +" : " -";
      out.push_back(text);
    }
    return out;
  }
};

TEST_F(AssetRowsTest, FolderTreeOpensLevelByLevel) {
  list({"a/b/c.json", "top.json"});
  EXPECT_EQ(shown(), (std::vector<std::string>{"a/@0 +", "📄 top.json@0"}));
  // The argument is an index into the rows shown at that moment. Row 1 is b/ only once a/ is open;
  // before that it is top.json.
  app.set_asset_directory_expanded(0, true);
  EXPECT_EQ(shown(), (std::vector<std::string>{"a/@0 -", "b/@1 +", "📄 top.json@0"}));
  app.set_asset_directory_expanded(1, true);
  EXPECT_EQ(shown(), (std::vector<std::string>{"a/@0 -", "b/@1 -", "📄 c.json@2", "📄 top.json@0"}));
  // The label shows the last part of the path, while the entry keeps the full path, so equal
  // folder names at different places stay apart.
  EXPECT_EQ(app.asset_rows()[1].entry, TreeEntryKind{TreeEntryKind::AssetDirectory{"a/b"}});
  EXPECT_EQ(app.asset_rows()[2].entry, TreeEntryKind{TreeEntryKind::AssetFile{"a/b/c.json"}});
  EXPECT_EQ(app.status, "ready") << "expanding is not reported";

  // Collapsing the outer folder hides everything below it but remembers
  // the inner one, which comes back open.
  app.set_asset_directory_expanded(0, false);
  EXPECT_EQ(shown(), (std::vector<std::string>{"a/@0 +", "📄 top.json@0"}));
  app.set_asset_directory_expanded(0, true);
  EXPECT_EQ(shown(), (std::vector<std::string>{"a/@0 -", "b/@1 -", "📄 c.json@2", "📄 top.json@0"}));

  // File rows and indexes past the end are not folders.
  app.set_asset_directory_expanded(3, false);
  app.set_asset_directory_expanded(9, false);
  app.set_asset_directory_expanded(-1, false);
  EXPECT_EQ(app.expanded_dirs, (std::set<std::string>{"a", "a/b"}));
}

TEST_F(AssetRowsTest, FlatListBySearchIgnoresCaseAndSurroundingBlanks) {
  list({"audio/Été.ogg", "scenes/menu.json", "sprites/snake/idle.ans"});
  app.asset_search = "  SNAKE ";
  // A hit from the search is listed without its folders, at depth 0, and the label drops the
  // leading "sprites".
  EXPECT_EQ(shown(), (std::vector<std::string>{"🧩 snake · idle.ans@0"}));
  // Capitals beyond ASCII lower-case too.
  app.asset_search = "éTÉ";
  EXPECT_EQ(shown(), (std::vector<std::string>{"🔊 audio · Été.ogg@0"}));
  app.asset_search = "nothing like it";
  EXPECT_TRUE(app.asset_rows().empty());
  // Blanks alone are no search: the folder tree again.
  app.asset_search = " \t ";
  EXPECT_EQ(shown(), (std::vector<std::string>{"audio/@0 +", "scenes/@0 +", "sprites/@0 +"}));
}

TEST_F(AssetRowsTest, KindTabsFilterIntoFlatLists) {
  list({"a.flf", "b.png", "c.wav", "d.ogg", "e.ans", "f.tti", "g.json"});
  // Tabs 1 to 3 pick images, sprites and audio, and 4 takes what is left over. A number without a
  // meaning, here 9, filters nothing out.
  const std::vector<std::pair<std::int32_t, std::vector<std::string>>> cases{
      {1, {"🖼️ b.png@0"}},
      {2, {"🧩 e.ans@0"}},
      {3, {"🔊 c.wav@0", "🔊 d.ogg@0"}},
      {4, {"📄 a.flf@0", "📄 f.tti@0", "📄 g.json@0"}},
      {9, {"📄 a.flf@0", "🖼️ b.png@0", "🔊 c.wav@0", "🔊 d.ogg@0", "🧩 e.ans@0", "📄 f.tti@0", "📄 g.json@0"}},
  };
  for (const auto& [tab, rows] : cases) {
    app.asset_kind_tab = tab;
    EXPECT_EQ(shown(), rows) << "tab " << tab;
  }
  app.asset_kind_tab = 3;
  // Both conditions have to hold: the tab leaves c.wav and d.ogg, and the search then removes
  // c.wav.
  app.asset_search = "OGG";
  EXPECT_EQ(shown(), (std::vector<std::string>{"🔊 d.ogg@0"})) << "tab and search together";
}

TEST_F(AssetRowsTest, TextureLayersFoldIntoOneRowNamedAfterTheStem) {
  // The base x.ans stands behind two of its layers in the list, so folding cannot count on meeting
  // it first. y.256.ans has no y.ans to fold into and keeps its own row and full name.
  list({"t/x.16.ans", "t/x.256.ans", "t/x.ans", "t/x.hits.ans", "t/x.overlay.ans", "u/y.256.ans"});
  app.expanded_dirs = {"t", "u"};
  EXPECT_EQ(shown(), (std::vector<std::string>{"t/@0 -", "🧩 x@1", "u/@0 -", "🧩 y.256.ans@1"}));
  // The folded row stands for the base file, so acting on it reaches x.ans and not a layer.
  EXPECT_EQ(app.asset_rows()[1].entry, TreeEntryKind{TreeEntryKind::AssetFile{"t/x.ans"}});
  app.asset_search = "x";
  EXPECT_EQ(shown(), (std::vector<std::string>{"🧩 t · x.ans@0"})) << "the flat list names the base file";
}

TEST(AssetBrowserTexts, KindsLabelsAndReferences) {
  using qarto::editor::asset_kind;
  using qarto::editor::asset_search_label;
  using qarto::editor::string_refers_to_asset;
  // The kind comes from the text after the last dot, compared with case: "a.PNG" is a plain asset,
  // while "json" without a dot is taken whole and matches.
  const std::vector<std::pair<std::string, std::string>> kinds{
      {"a.ans", "ansi sprite"}, {"a.png", "source image"}, {"a.wav", "audio"},      {"a.ogg", "audio"},
      {"a.tti", "teletext"},    {"a.t42", "teletext"},     {"a.json", "scene/json"}, {"a.PNG", "asset"},
      {"json", "scene/json"},   {"fonts/a.flf", "asset"},
  };
  for (const auto& [p, kind] : kinds) EXPECT_EQ(asset_kind(p), kind) << p;

  // A frame label needs an .ans file whose stem is a number: "3.256" gives frame 3 with its colour
  // count, and "+7" passes with its sign. "-1" and 4294967296, one past the largest 32-bit
  // unsigned value, keep their file names.
  const std::vector<std::pair<std::string, std::string>> labels{
      {"sprites/snake/idle/right/3.256.ans", "snake · idle · right · frame 3 (256)"},
      {"sprites/snake/idle/right/0.16.ans", "snake · idle · right · frame 0 (16)"},
      {"sprites/snake/idle/right/+7.ans", "snake · idle · right · frame +7"},
      {"sprites/a/-1.ans", "a · -1.ans"},
      {"sprites/a/4294967296.ans", "a · 4294967296.ans"},
      {"sprites/logo.ans", "logo.ans"},
      {"sprites/a/3.png", "a · 3.png"},
      {"audio/sfx/hiss.ogg", "audio/sfx · hiss.ogg"},
      {"top.json", "top.json"},
  };
  for (const auto& [p, label] : labels) EXPECT_EQ(asset_search_label(p), label) << p;

  // A text refers to an asset when it is its path, its path without the extension, or a folder
  // above it. "idle" does not reach "idler" because the match has to end at a dot or slash.
  // Trailing slashes are dropped before the length is judged: "ab//" leaves two characters, too
  // few to count, and "abc//" leaves three.
  const std::vector<std::tuple<std::string, std::string, bool>> references{
      {"sprites/snake/idle", "sprites/snake/idle.ans", true},
      {"sprites/snake/idle", "sprites/snake/idle/right/0.ans", true},
      {"sprites/snake/idle", "sprites/snake/idler.ans", false},
      {"sprites/", "sprites/a.ans", true},
      {"sprites/a.ans", "sprites/a.ans", true},
      {"sp", "sp", false},
      {"ab//", "ab.ans", false},
      {"abc//", "abc.ans", true},
      {"sprites/a.ans/", "sprites/a", false},
  };
  for (const auto& [text, p, refers] : references) EXPECT_EQ(string_refers_to_asset(text, p), refers) << text << " " << p;
}

}  // namespace
