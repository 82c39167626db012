/*
 * Checks the text rules for asset paths and the errors that carry them. `AssetPath::make` and
 * `try_from` accept only valid relative paths, whereas reading from JSON takes the text unchecked.
 * Valid paths are then matched against prefixes, ordered, hashed and joined onto folders. The last
 * tests cover the wording of errors, the mapping of platform error codes to a few kinds, and the
 * turning of a folder name into a path an error can hold.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "qartore/assets/path.hpp"
#include "qartore/json/reader.hpp"

using namespace qartore::assets;
using qartore::core::debug;

TEST(AssetPath, ValidityRule) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  // Segments must not be empty, "." or "..", and backslashes are refused anywhere. Dots within a
  // longer name are fine, so "a/../b" fails but "..a" and "a/..." pass. An empty segment also
  // explains the failures of "/a", "a/" and "a//b".
  const Case cases[] = {
      {"", false},           {"/a", false},          {"a/", false},
      {"a//b", false},       {"./a", false},         {"a/./b", false},
      {"a/../b", false},     {"..", false},          {".", false},
      {"a\\b", false},       {"sprites\\a.ans", false}, {"a/b/", false},
      {"..a", true},         {"a/.b", true},         {"A/B", true},
      {"with space/x y.json", true}, {"c:/x", true}, {"a/...", true},
      {"sprites/barn/idle/right/0.ans", true}, {"\xc3\xa9t\xc3\xa9/\xe2\x9c\x93", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(is_valid_asset_path(c.text), c.valid);
    auto made = AssetPath::make(std::string(c.text));
    auto owned = AssetPath::try_from(std::string(c.text));
    // Stops on a mismatch, because the branches below use the value or the error without checking
    // again which one is there.
    ASSERT_EQ(made.has_value(), c.valid);
    ASSERT_EQ(owned.has_value(), c.valid);
    if (c.valid) {
      EXPECT_EQ(made->view(), c.text);
    } else {
      // The whole rejected text is carried.
      EXPECT_EQ(made.error(), (AssetError{AssetError::InvalidPath{std::string(c.text)}}));
      EXPECT_EQ(owned.error().message(), "invalid asset path: " + std::string(c.text));
    }
  }
}

TEST(AssetPath, MatchesPrefix) {
  struct Case {
    // Plain text rather than AssetPath, so that prefixes such as "sprites/", which `make` refuses,
    // can be tried.
    std::string_view path, prefix;
    bool matches;
  };
  // A path matches when it equals the prefix or goes on with "/" right after it. So
  // "sprites2/a.ans" is not under "sprites". "sprites/a" is not under "sprites/" either, since the
  // character after that prefix is "a".
  const Case cases[] = {
      {"sprites", "sprites", true},       {"sprites/a.ans", "sprites", true},
      {"sprites/x/y", "sprites/x", true}, {"sprites2/a.ans", "sprites", false},
      {"spritesa", "sprites", false},     {"sprites", "sprites/a", false},
      {"sprites/a", "sprites/", false},   {"sprites/", "sprites/", true},
      {"fonts/README.md", "fonts/README.md", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " / " + std::string(c.prefix));
    EXPECT_EQ(asset_matches_prefix(c.path, c.prefix), c.matches);
  }
}

TEST(AssetPath, OrdersByBytes) {
  // "/" (0x2f) sorts before digits, digits before letters, ASCII before any
  // multi-byte character, and a prefix before what continues it.
  std::vector<std::string> texts = {"b", "a0", "a/b", "\xc3\xa9", "a", "B", "a/b/c", "ab"};
  std::vector<AssetPath> paths;
  for (const auto& t : texts) paths.push_back(*AssetPath::make(t));
  // Bytes must compare as unsigned: as a signed char, 0xc3 would be negative and put "\xc3\xa9"
  // first instead of last.
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> sorted;
  for (const auto& p : paths) sorted.push_back(p.str());
  EXPECT_EQ(sorted, (std::vector<std::string>{"B", "a", "a/b", "a/b/c", "a0", "ab", "b", "\xc3\xa9"}));
  // Equal hashes for a path and its plain text let either form be used to find the same hash
  // bucket.
  EXPECT_EQ(std::hash<AssetPath>{}(*AssetPath::make("x/y")), std::hash<std::string_view>{}("x/y"));
}

TEST(AssetPath, JoinsOntoAFolder) {
  const auto p = *AssetPath::make("sprites/a.ans");
  EXPECT_EQ(p.join_to("assets"), std::filesystem::path("assets") / "sprites" / "a.ans");
  // An empty folder adds no leading separator, so the result stays relative to the working folder
  // instead of starting at the root.
  EXPECT_EQ(p.join_to(""), std::filesystem::path("sprites") / "a.ans");
  EXPECT_EQ(p.join_to("/abs/x"), std::filesystem::path("/abs/x/sprites/a.ans"));
}

TEST(AssetPath, JsonTakesAnyString) {
  // Documents are read as they stand; only stores refuse invalid paths.
  auto doc = qartore::json::parse("\"../outside\"");
  ASSERT_TRUE(doc);
  auto p = qartore::json::read<AssetPath>(qartore::json::Node(*doc, qartore::json::Route::Text));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->view(), "../outside");
  // Writing gives back the same text, so a document with an invalid path survives a read and a
  // write unchanged.
  EXPECT_EQ(qartore::json::write(*p), qartore::json::Value::string("../outside"));

  auto number = qartore::json::parse("5");
  EXPECT_FALSE(qartore::json::read<AssetPath>(qartore::json::Node(*number, qartore::json::Route::Text)));
}

TEST(AssetError, TextsAndDebugForms) {
  const auto p = *AssetPath::make("sprites/a.ans");
  struct Case {
    AssetError error;
    std::string message;
    std::string debug;
  };
  // The first case holds a backslash and a quote. The message shows them raw, while the debug form
  // escapes each one, so two characters become four.
  const Case cases[] = {
      {{AssetError::InvalidPath{"a\\\"b"}}, "invalid asset path: a\\\"b", R"(InvalidPath("a\\\"b"))"},
      {{AssetError::Missing{p}}, "missing asset: sprites/a.ans", R"(Missing(AssetPath("sprites/a.ans")))"},
      {{AssetError::Io{p, IoErrorKind::NotFound}}, "cannot read asset sprites/a.ans: NotFound",
       R"(Io { path: AssetPath("sprites/a.ans"), source: NotFound })"},
      {{AssetError::Io{p, IoErrorKind::PermissionDenied}}, "cannot read asset sprites/a.ans: PermissionDenied",
       R"(Io { path: AssetPath("sprites/a.ans"), source: PermissionDenied })"},
      {{AssetError::Io{p, IoErrorKind::Other}}, "cannot read asset sprites/a.ans: Other",
       R"(Io { path: AssetPath("sprites/a.ans"), source: Other })"},
      {{AssetError::Utf8{p}}, "asset sprites/a.ans is not UTF-8", R"(Utf8(AssetPath("sprites/a.ans")))"},
      {{AssetError::Json{p, "trailing characters at line 1 column 3"}},
       "invalid JSON in sprites/a.ans: trailing characters at line 1 column 3",
       R"(Json { path: AssetPath("sprites/a.ans"), message: "trailing characters at line 1 column 3" })"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(c.error.debug(), c.debug);
    EXPECT_EQ(debug(c.error), c.debug);
  }
  EXPECT_EQ(debug(p), R"(AssetPath("sprites/a.ans"))");
}

TEST(IoErrorKind, FromPlatformErrors) {
  EXPECT_EQ(io_error_kind(std::make_error_code(std::errc::no_such_file_or_directory)), IoErrorKind::NotFound);
  EXPECT_EQ(io_error_kind(std::make_error_code(std::errc::permission_denied)), IoErrorKind::PermissionDenied);
  // Both permission codes fall into one kind, so callers need not tell them apart.
  EXPECT_EQ(io_error_kind(std::make_error_code(std::errc::operation_not_permitted)), IoErrorKind::PermissionDenied);
  // Kinds without a case of their own end up as Other, which is also what reading a folder through
  // the file store reports.
  EXPECT_EQ(io_error_kind(std::make_error_code(std::errc::is_a_directory)), IoErrorKind::Other);
  EXPECT_EQ(io_error_kind(std::make_error_code(std::errc::not_a_directory)), IoErrorKind::Other);
}

TEST(AssetPath, ForFolderErrors) {
  struct Case {
    std::string folder;
    std::string path;
  };
  // A folder that can't be written as a valid path, being absolute or leading upwards, becomes
  // ".". That is a text `make` would refuse, so it can't be mistaken for a real asset.
  const Case cases[] = {
      {"assets", "assets"},
      {"assets/sprites", "assets/sprites"},
      {"/tmp/assets", "."},          // absolute: not a valid asset path
      {"../assets", "."},
      {"a\\b", "a/b"},               // backslashes become separators
      {"bad\xff/x", "bad\xef\xbf\xbd/x"},  // undecodable bytes become U+FFFD
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(asset_path_for_error(c.folder).str(), c.path);
  }
}

