// The game's shared helpers: slugs, wall-clock seconds and error conversion.
#include <gtest/gtest.h>

#include <chrono>

#include "qarto/core/core.hpp"
#include "qartore/assets/path.hpp"
#include "qartore/scene/command.hpp"
#include "qartore/scene/scene_error.hpp"

namespace qarto::core {
namespace {

// Fixed inputs with exact expected results pin three stateless conversions. The slug lowercases
// ASCII letters, keeps digits and puts one filler in place of each other character, counting
// characters and not bytes. Times are cut to whole seconds, with zero for anything before the
// epoch, and errors of three layers become one I/O error that carries their debug text.
TEST(AsciiSlug, OneCharacterForEachCharacter) {
  struct Case {
    std::string_view text;
    // A whole code point, so the filler itself may take several bytes in the UTF-8 result.
    char32_t filler;
    std::string slug;
  };
  const Case cases[] = {
      {"Hello, World!", U'-', "hello--world-"},
      {"Zoë 2", U'_', "zo__2"},                    // ë is one character, one filler
      {"  x  ", U'-', "--x--"},                     // nothing trimmed or collapsed
      {"AZaz09", U'-', "azaz09"},
      {"", U'-', ""},
      {"a\xFF\xFE" "b", U'-', "a--b"},              // each stray byte one character
      {"a b", U'é', "aéb"},                         // any filler
      {"日本", U'.', ".."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ascii_slug(c.text, c.filler), c.slug);
  }
}

TEST(UnixSeconds, WholeSecondsAndZeroBefore1970) {
  using std::chrono::system_clock;
  EXPECT_EQ(unix_seconds_at(system_clock::time_point{}), 0u);
  // The trailing 999 milliseconds are dropped, not rounded up.
  EXPECT_EQ(unix_seconds_at(system_clock::time_point{std::chrono::milliseconds(1'700'000'000'999)}), 1'700'000'000u);
  EXPECT_EQ(unix_seconds_at(system_clock::time_point{std::chrono::seconds(-86400)}), 0u);
  // One millisecond before the epoch is the edge case: rounding down would give -1, which would
  // wrap to a huge unsigned value if it were not held at zero.
  EXPECT_EQ(unix_seconds_at(system_clock::time_point{std::chrono::milliseconds(-1)}), 0u);
  const auto now = unix_seconds();
  EXPECT_GT(now, 1'700'000'000u);
}

TEST(ToIo, TheDiagnosticFormBecomesTheMessageOfTheCatchAllKind) {
  using qartore::assets::AssetError;
  using qartore::scene::CommandError;
  using qartore::scene::SceneError;
  const AssetError missing{AssetError::Missing{qartore::assets::AssetPath::unchecked("game/main.json")}};
  const SceneError scene = SceneError::missing_node(qartore::core::NodeId{5});
  // The last row wraps the same scene error once more, and its text gains the outer Scene( )
  // layer, so the nesting stays readable in the message.
  const std::pair<qartore::core::IoError, std::string> cases[] = {
      {to_io(missing), "Missing(AssetPath(\"game/main.json\"))"},
      {to_io(scene), "MissingNode(NodeId(5))"},
      {to_io(CommandError::from(scene)), "Scene(MissingNode(NodeId(5)))"},
  };
  for (const auto& [error, debug] : cases) {
    EXPECT_EQ(error.kind, qartore::core::IoErrorKind::Other);
    EXPECT_EQ(error.message(), debug);
  }
}

}  // namespace
}  // namespace qarto::core
