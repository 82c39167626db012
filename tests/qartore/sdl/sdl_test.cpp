// SDL's subsystems held by count, and its one event queue handed to listeners.
#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <vector>

#include "qartore/sdl/sdl.hpp"

namespace qartore::sdl {
namespace {

// The moved-from holder must give nothing back. If second and moved both released on leaving the
// inner scope, the count would reach zero while first still holds, and the check after the scope
// would fail.
TEST(Subsystems, TheLastHolderStopsThem) {
  // SDL's state belongs to the whole process, so this holds only if earlier tests gave back every
  // hold they took.
  ASSERT_EQ(SDL_WasInit(SDL_INIT_EVENTS), 0u);
  auto first = Subsystems::start(SDL_INIT_EVENTS);
  ASSERT_TRUE(first) << first.error();
  {
    auto second = Subsystems::start(SDL_INIT_EVENTS);
    ASSERT_TRUE(second);
    Subsystems moved = std::move(*second);
    EXPECT_EQ(moved.flags(), static_cast<std::uint32_t>(SDL_INIT_EVENTS));
  }
  EXPECT_NE(SDL_WasInit(SDL_INIT_EVENTS), 0u);
  *first = Subsystems();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_EVENTS), 0u);
}

TEST(Subsystems, AFailedStartHoldsNothingAndSaysWhy) {
  // The variable is unset again before any check on the result, so a failed check cannot leave it
  // behind for later tests.
  ASSERT_EQ(::setenv("SDL_AUDIODRIVER", "no-such-driver", 1), 0);
  // Both subsystems are asked for in one call, so when audio fails, events must not stay running
  // either.
  const auto audio = Subsystems::start(SDL_INIT_AUDIO | SDL_INIT_EVENTS);
  ::unsetenv("SDL_AUDIODRIVER");
  ASSERT_FALSE(audio);
  EXPECT_NE(audio.error().find("no-such-driver"), std::string::npos) << audio.error();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_EVENTS | SDL_INIT_AUDIO), 0u);
}

// The code is the number by which tests recognise an event; all other fields but the type stay
// zero.
SDL_Event user_event(Uint32 type, Sint32 code) {
  SDL_Event e{};
  e.type = type;
  e.user.code = code;
  return e;
}

TEST(Listener, HearsItsRangeInQueueOrderWhileItLives) {
  auto events = Subsystems::start(SDL_INIT_EVENTS);
  ASSERT_TRUE(events);
  std::vector<Sint32> heard_low;
  std::vector<Sint32> heard_all;
  // Both ends of a range belong to it: low below names one type twice and still hears it. The
  // vectors are declared before the listeners that capture them by reference, so they outlive
  // them.
  Listener all(SDL_USEREVENT, SDL_LASTEVENT - 1, [&](const SDL_Event& e) { heard_all.push_back(e.user.code); });
  {
    Listener low(SDL_USEREVENT, SDL_USEREVENT, [&](const SDL_Event& e) { heard_low.push_back(e.user.code); });
    for (Sint32 code : {1, 2, 3}) {
      // Code 2 goes out one type higher, outside low's range but inside all's, which is why low
      // hears 1, 3 and all hears 1, 2, 3.
      SDL_Event e = user_event(code == 2 ? SDL_USEREVENT + 1 : SDL_USEREVENT, code);
      ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    drain_events();
    EXPECT_EQ(heard_low, (std::vector<Sint32>{1, 3}));
    EXPECT_EQ(heard_all, (std::vector<Sint32>{1, 2, 3}));
  }
  // low is gone by now while its vector lives on, so a callback left registered would show up as a
  // 4 in heard_low.
  SDL_Event e = user_event(SDL_USEREVENT, 4);
  SDL_PushEvent(&e);
  drain_events();
  EXPECT_EQ(heard_low, (std::vector<Sint32>{1, 3}));
  EXPECT_EQ(heard_all, (std::vector<Sint32>{1, 2, 3, 4}));
}

TEST(Subsystems, LeaveTheSignalsToTheHosts) {
  auto events = Subsystems::start(SDL_INIT_EVENTS);
  ASSERT_TRUE(events);
  // SDL's own SIGINT handler would turn Ctrl+C into a quit event nobody reads.
  struct sigaction action {};
  // With a null new action, sigaction only reports the handler in place and changes nothing.
  ASSERT_EQ(::sigaction(SIGINT, nullptr, &action), 0);
  EXPECT_EQ(action.sa_handler, SIG_DFL);
  EXPECT_STREQ(SDL_GetHint(SDL_HINT_NO_SIGNAL_HANDLERS), "1");
}

TEST(WaitEvents, WaitsToTheDeadlineThenHandsOverTheWholeQueue) {
  using namespace std::chrono_literals;
  auto events = Subsystems::start(SDL_INIT_EVENTS);
  ASSERT_TRUE(events);
  std::vector<Sint32> heard;
  Listener all(SDL_USEREVENT, SDL_LASTEVENT - 1, [&](const SDL_Event& e) { heard.push_back(e.user.code); });

  const auto start = std::chrono::steady_clock::now();
  auto waited = wait_events(start + 30ms);
  ASSERT_TRUE(waited) << waited.error();
  EXPECT_FALSE(*waited);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 25ms);  // SDL counts whole milliseconds
  EXPECT_TRUE(heard.empty());

  for (Sint32 code : {1, 2, 3}) {
    SDL_Event e = user_event(SDL_USEREVENT, code);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  // No deadline: the first event ends the wait, and the rest follow it.
  waited = wait_events(std::nullopt);
  ASSERT_TRUE(waited) << waited.error();
  EXPECT_TRUE(*waited);
  // One call delivers all three events, not just the one that ended the wait.
  EXPECT_EQ(heard, (std::vector<Sint32>{1, 2, 3}));

  // A deadline already passed hands over what is queued without sleeping.
  SDL_Event e = user_event(SDL_USEREVENT, 4);
  SDL_PushEvent(&e);
  // start lies at least 25 ms back here. The earlier codes are still in heard, so only the 4 is
  // new.
  waited = wait_events(start);
  ASSERT_TRUE(waited);
  EXPECT_EQ(heard, (std::vector<Sint32>{1, 2, 3, 4}));
}

// Draining must neither fail without SDL nor start the event subsystem itself, hence the same
// check before and after.
TEST(DrainEvents, DoesNothingBeforeSdlStarts) {
  ASSERT_EQ(SDL_WasInit(SDL_INIT_EVENTS), 0u);
  drain_events();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_EVENTS), 0u);
}

}  // namespace
}  // namespace qartore::sdl
