// The game's platform utilities: environment variables as text, query
// strings, the trace decided once, and the session seed's bytes and refusal.
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "qarto/platform/platform.hpp"
#include "tests/qartore/core/process_support.hpp"

namespace qarto::platform {
namespace {

TEST(Environment, VarIsTheValueWhenItIsText) {
  ::setenv("QARTO_TEST_VAR", "snake", 1);
  EXPECT_EQ(environment::var("QARTO_TEST_VAR"), "snake");
  ::setenv("QARTO_TEST_VAR", "", 1);
  EXPECT_EQ(environment::var("QARTO_TEST_VAR"), "");
  ::setenv("QARTO_TEST_VAR", "caf\xC3", 1);  // cut inside a character
  EXPECT_EQ(environment::var("QARTO_TEST_VAR"), std::nullopt);
  ::unsetenv("QARTO_TEST_VAR");
  EXPECT_EQ(environment::var("QARTO_TEST_VAR"), std::nullopt);
  EXPECT_EQ(environment::var(""), std::nullopt);
  EXPECT_EQ(environment::var("A=B"), std::nullopt);
}

TEST(Environment, VarFromQuery) {
  struct Case {
    std::string_view query, name;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {"?a=1&b=x=y&c", "a", "1"},
      {"?a=1&b=x=y&c", "b", "x=y"},
      {"?a=1&b=x=y&c", "c", ""},
      {"?a=1&b=x=y&c", "d", std::nullopt},
      {"?a=1&b=x=y&c", "B", std::nullopt},
      {"a=1&a=2", "a", "1"},            // the first pair wins; the "?" is optional
      {"??a=1", "?a", "1"},             // only one "?" is skipped
      {"?x=%41", "x", "%41"},           // no percent-decoding
      {"", "", ""},                      // the empty text is one pair with an empty name
      {"?a=1&&b=2", "", ""},
      {"?a=1&&b=2", "b", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.query) + " " + std::string(c.name));
    EXPECT_EQ(environment::var_from_query(c.query, c.name), c.value);
  }
}

TEST(Diagnostics, TracingIsDecidedOnceAndTheLogAlwaysWrites) {
  EXPECT_TRUE(trace::tracing_for(std::string("")));
  EXPECT_TRUE(trace::tracing_for(std::string("1")));
  EXPECT_FALSE(trace::tracing_for(std::nullopt));

  // The decision is made at the first call in the process: each case runs in a child.
  EXPECT_EXIT(
      {
        ::unsetenv("QARTO_TRACE");
        const std::string printed = test_support::standard_error_of([] {
          trace::trace("first");
          ::setenv("QARTO_TRACE", "", 1);
          trace::trace("second");
          log::info("logged");
        });
        std::exit(printed == "logged\n" ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        ::setenv("QARTO_TRACE", "", 1);
        const std::string printed = test_support::standard_error_of([] {
          trace::trace("first");
          ::unsetenv("QARTO_TRACE");
          trace::trace("second");
        });
        std::exit(printed == "first\nsecond\n" ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(RandomSeed, EightBytesLittleEndianOrTheRefusal) {
  static int calls = 0;
  calls = 0;
  // Gives the bytes 1..8 in two reads, after an interruption.
  auto counting = [](void* buffer, std::size_t length, unsigned int) -> ssize_t {
    if (calls++ == 0) {
      errno = EINTR;
      return -1;
    }
    static const unsigned char bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::size_t n = std::min<std::size_t>(length, 5);
    std::memcpy(buffer, bytes + (8 - length), n);
    return static_cast<ssize_t>(n);
  };
  EXPECT_EQ(random_seed_from(counting), 0x0807060504030201u);

  auto refusing = [](void*, std::size_t, unsigned int) -> ssize_t {
    errno = ENOSYS;
    return -1;
  };
  const auto refused = random_seed_from(refusing);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "cannot generate session seed: " + std::string(std::strerror(ENOSYS)));

  auto first = random_seed();
  auto second = random_seed();
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_NE(*first, *second);  // equal once in 2^64
}

}  // namespace
}  // namespace qarto::platform
