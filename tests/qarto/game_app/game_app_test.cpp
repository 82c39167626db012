// The application's frame against a display that records what it is asked:
// the real game's start-up, with the player's documents in a store of the
// test's own and no gamepads.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <mutex>

#include "qarto/game_app/color_mode.hpp"
#include "qarto/game_app/game_app.hpp"
#include "qarto/persist/storage.hpp"
#include "tests/qarto/game_app/fixed_seeds.hpp"
#include "tests/qarto/game_app/recording_display.hpp"
#include "tests/qartore/render/cell_printing.hpp"

namespace {

using namespace qarto::game_app;
using qarto::game_app::testing::RecordingDisplay;
using namespace std::chrono_literals;
using qarto::persist::StorageKey;
using qartore::core::IoError;
using qartore::input::InputPacket;
using qartore::input::KeyCode;
using qartore::input::KeyName;
using qartore::input::Modifiers;

// Counts the writes per key; fails every write when told to.
class CountingStorage final : public qarto::persist::Storage {
 public:
  bool failing = false;

  qartore::core::IoResult<std::string> read(StorageKey) const override {
    return std::unexpected(IoError{qartore::core::IoErrorKind::NotFound, "nothing here"});
  }
  qartore::core::IoResult<> write(StorageKey key, std::string_view text) override {
    const std::lock_guard lock(mutex_);
    if (failing) return std::unexpected(IoError::other("disk full"));
    ++writes_[key];
    last_[key] = std::string(text);
    return {};
  }
  // The "runs_played" of the profile written last (0: none written).
  std::uint64_t last_profile_runs() const {
    const std::lock_guard lock(mutex_);
    const auto found = last_.find(StorageKey::Profile);
    if (found == last_.end()) return 0;
    const std::string& text = found->second;
    const std::size_t at = text.find("\"runs_played\": ");
    return at == std::string::npos ? 0 : std::stoull(text.substr(at + 15));
  }
  int writes(StorageKey key) const {
    const std::lock_guard lock(mutex_);
    const auto found = writes_.find(key);
    return found == writes_.end() ? 0 : found->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<StorageKey, int> writes_;
  std::map<StorageKey, std::string> last_;
};

InputPacket key(KeyCode code, Modifiers modifiers = {}) {
  return InputPacket{InputPacket::Key{std::move(code), modifiers, qartore::input::KeyState::Press}};
}
const InputPacket enter = key(KeyCode::named(KeyName::Code::Enter));
const InputPacket ctrl_c = key(KeyCode::character(U'c'), Modifiers{.ctrl = true});

class GameAppTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The player's documents on disk go to a folder of the test's own.
    const auto root = std::filesystem::temp_directory_path() / ("qarto-game-app-test-" + std::to_string(getpid()));
    qarto::persist::install_fs_roots(root / "config", root / "data");
  }

  void SetUp() override {
    auto made = GameApp::create(OutputColorMode::Truecolor,
                                Surroundings{.storage = storage, .gamepads = false, .unix_millis = [] { return 42; }});
    ASSERT_TRUE(made.has_value()) << made.error().message();
    app.emplace(std::move(*made));
    start = app->last_score_save;
  }

  qartore::core::IoResult<qartore::host::FrameControl> frame(std::vector<InputPacket> packets,
                                                            std::chrono::nanoseconds at = 0ns) {
    elapsed = std::max(elapsed, std::chrono::duration_cast<qartore::host::Clock::duration>(at));
    const qartore::host::FrameInput input{
        .now = start + at, .elapsed = elapsed, .display = display, .input = packets, .dt = 1.0f / 60.0f};
    return app->frame(input);
  }

  std::shared_ptr<CountingStorage> storage = std::make_shared<CountingStorage>();
  RecordingDisplay display;
  std::optional<GameApp> app;
  qartore::host::Clock::time_point start;
  qartore::host::Clock::duration elapsed{};
};

TEST_F(GameAppTest, AQuietFrameAdvancesRendersAndPresents) {
  auto control = frame({});
  ASSERT_TRUE(control.has_value()) << control.error().message();
  EXPECT_FALSE(control->quit);
  EXPECT_EQ(control->target_fps, app->settings.video.target_fps);
  EXPECT_EQ(display.presents, 1);
  EXPECT_EQ(display.restores, 0);
}

// A picture counts as still once it has been shown unchanged for the wait;
// any change, of identity or revision, starts the wait again.
TEST(StillPictureTest, StillOnlyAfterTheSamePictureForTheWholeWait) {
  using qartore::core::ContentVersion;
  const auto t0 = std::chrono::steady_clock::time_point{} + 1s;
  const ContentVersion a{1, 0}, a2{1, 1}, b{2, 0};
  const struct {
    ContentVersion picture;
    std::chrono::milliseconds at;
    bool still;
  } frames[] = {{a, 0ms, false},  {a, 49ms, false}, {a, 50ms, true},  {a, 400ms, true}, {a2, 410ms, false},
                {a2, 459ms, false}, {a2, 460ms, true}, {b, 470ms, false}, {a2, 480ms, false}, {a2, 530ms, true}};
  StillPicture watch{50ms};
  for (const auto& f : frames) EXPECT_EQ(watch.shown(f.picture, t0 + f.at), f.still) << f.at.count() << " ms";
}

// After a still picture the next frame comes as the next tick begins, the
// first moment its beats, blinks and clocks can change it; input that only
// a frame reads is read at least `still_fps` times a second.
TEST(NextStillFrameTest, TheNextTickOrTheStillRate) {
  const auto now = std::chrono::steady_clock::time_point{} + 5s;
  const std::chrono::nanoseconds still_period = qartore::host::frame_time(GameApp::still_fps);
  const struct {
    std::chrono::nanoseconds elapsed;
    bool input_waits;
    std::chrono::nanoseconds due_in;
  } cases[] = {
      {0ns, false, 100ms},          {1234ms, false, 66ms},        {1299999999ns, false, 1ns},
      {1300ms, false, 100ms},       {1234ms, true, 66ms},         {1210ms, true, still_period},
      {-5ms, false, 100ms},
  };
  for (const auto& c : cases) {
    const auto due = next_still_frame(now, c.elapsed, c.input_waits);
    EXPECT_EQ(due - now, c.due_in) << c.elapsed.count() << " ns, input waits: " << c.input_waits;
    if (c.input_waits || c.elapsed < 0ns) continue;
    // Just before it the tick is the old one; at it, the next.
    using qarto::shell::FrameTimes;
    const std::uint64_t ticks = FrameTimes::at(c.elapsed).ticks;
    EXPECT_EQ(FrameTimes::at(c.elapsed + c.due_in - 1ns).ticks, ticks);
    EXPECT_EQ(FrameTimes::at(c.elapsed + c.due_in).ticks, ticks + 1);
  }
}

// A resting picture's next frame: at the moment its page foresaw (one
// already past waits for the next tick), at the next tick too when it just
// changed, and no later than what wakes the loop needs: no frame before
// input where input wakes the loop, a look for a plugged gamepad now and
// then, and the still rate where only a frame reads input.
TEST(RestFrameAtTest, TheForeseenChangeOrWhatInputNeeds) {
  const auto now = std::chrono::steady_clock::time_point{} + 5s;
  const std::chrono::nanoseconds still_period = qartore::host::frame_time(GameApp::still_fps);
  const struct {
    std::chrono::nanoseconds elapsed;
    std::optional<std::uint64_t> next_ms;
    bool changed;
    RestWake wake;
    std::chrono::nanoseconds due_in;
  } cases[] = {
      {1234ms, std::nullopt, false, RestWake::Input, rest_longest},
      {1234ms, 4800, false, RestWake::Input, 3566ms},
      {1234ms, 1234, false, RestWake::Input, 66ms},
      {1234ms, 1000, false, RestWake::Input, 66ms},
      {1234ms, 4800, true, RestWake::Input, 66ms},
      {1234ms, std::nullopt, true, RestWake::Input, 66ms},
      {1234ms, std::nullopt, false, RestWake::InputAndPads, GameApp::pad_look_interval},
      {1234ms, 1500, false, RestWake::InputAndPads, 266ms},
      {1234ms, std::nullopt, false, RestWake::Frames, still_period},
      {1234ms, 1240, false, RestWake::Frames, 6ms},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rest_frame_at(now, c.elapsed, c.next_ms, c.changed, c.wake) - now, c.due_in)
        << c.elapsed.count() << " ns, next " << c.next_ms.value_or(0) << " ms, changed " << c.changed << ", wake "
        << static_cast<int>(c.wake);
  }
}

// A step that only the computer's actors change, due at the very next step,
// is drawn with the step after it; the player's own move at that step, a
// change further off, or a game whose step is not known is drawn when due.
TEST(StepFrameSecondsTest, OnlyTheComputersNextStepWaitsForTheOneAfter) {
  constexpr double step = 1.0 / 60.0;
  const struct {
    const char* name;
    std::optional<double> change;
    double step_length;
    std::optional<double> own;
    double drawn_in;
  } cases[] = {
      {"the computer's change at the next step", 0.01, step, std::nullopt, 0.01 + step},
      {"the computer's change a whole step off", step, step, std::nullopt, 2 * step},
      {"the computer's change while the player's comes later", 0.01, step, 0.01 + step, 0.01 + step},
      {"the player's move at the next step", 0.01, step, 0.01, 0.01},
      {"a change two steps off", 0.01 + step, step, std::nullopt, 0.01 + step},
      {"a game whose step is not known", 0.01, 0.0, std::nullopt, 0.01},
  };
  for (const auto& c : cases) {
    qarto::shell::GamesOutlook games;
    games.step_seconds = c.change;
    games.step_length = c.step_length;
    games.own_move_seconds = c.own;
    EXPECT_DOUBLE_EQ(step_frame_seconds(games), c.drawn_in) << c.name;
  }
}

// The attract loop never stands still: it keeps the full rate, and when
// its game sleeps through steps that show nothing, it is woken again no
// later than the next tick of the game's clock (or the step a frame after
// it, which draws that tick), never at the still rate.
TEST_F(GameAppTest, AMovingPictureKeepsTheFullRate) {
  const auto longest_sleep = 100ms + qartore::host::frame_time(app->settings.video.target_fps);
  for (int i = 0; i < 120; ++i) {
    const auto at = std::chrono::milliseconds(17 * i);
    auto control = frame({}, at);
    ASSERT_TRUE(control.has_value()) << control.error().message();
    EXPECT_EQ(control->target_fps, app->settings.video.target_fps) << "frame " << i;
    if (control->next_frame_at) {
      const auto next = *control->next_frame_at - start;
      EXPECT_GT(next, at) << "frame " << i;
      EXPECT_LE(next - at, longest_sleep) << "frame " << i;
    }
  }
}

// A paused game at rest, run as a loop runs it (each frame when the last
// one named, or one period on): it is drawn at the ticks, never between,
// and less often than the still rate would draw it.
TEST_F(GameAppTest, APausedGameWakesOnlyAtTicks) {
  const InputPacket escape = key(KeyCode::named(KeyName::Code::Escape));
  std::chrono::nanoseconds at = 0ns;
  auto run_until = [&](std::chrono::nanoseconds end, std::vector<InputPacket> packets) {
    int frames = 0;
    int named = 0;
    while (at < end) {
      auto control = frame(std::exchange(packets, {}), at);
      if (!control) {
        ADD_FAILURE() << control.error().message();
        return std::pair{-1, 0};
      }
      ++frames;
      if (control->next_frame_at) {
        ++named;
        const auto next = *control->next_frame_at - start;
        EXPECT_GT(next, at);
        // A game in play wakes at its own steps.
        if (app->director.page_name(app->director.top_page()) == "shell.paused") {
          EXPECT_EQ(next % 100ms, 0ns) << "named " << next.count() << " ns";
        }
        at = next;
      } else {
        at += qartore::host::frame_time(control->target_fps);
      }
    }
    return std::pair{frames, named};
  };
  ASSERT_GT(run_until(1s, {enter}).first, 0);
  ASSERT_GT(run_until(4s, {enter}).first, 0);
  ASSERT_EQ(app->director.page_name(app->director.top_page()), "shell.playing");
  ASSERT_GT(run_until(5s, {escape}).first, 0);
  ASSERT_EQ(app->director.page_name(app->director.top_page()), "shell.paused");
  const auto [frames, named] = run_until(8s, {});
  EXPECT_GT(named, 0);
  EXPECT_LT(frames, 3 * static_cast<int>(GameApp::still_fps)) << named << " named";
}

// One app driven as the terminal's loop drives it: frames at the moments
// asked for, each with the time since the last.
struct DrivenApp {
  std::optional<GameApp> app;
  RecordingDisplay display;
  qartore::host::Clock::time_point start;
  std::chrono::nanoseconds at{};
  std::optional<qartore::host::FrameControl> answer;

  explicit DrivenApp(qarto::platform::RandomSource seeds) {
    auto made = GameApp::create(OutputColorMode::Truecolor,
                                Surroundings{.storage = std::make_shared<CountingStorage>(),
                                             .gamepads = false,
                                             .unix_millis = [] { return 42; },
                                             .session_random = seeds});
    if (!made) ADD_FAILURE() << made.error().message();
    app.emplace(std::move(*made));
    start = app->last_score_save;
  }
  // Every frame one period after the last, whatever it asked for.
  bool full_rate = false;
  // The moment the last frame asked for the next.
  std::chrono::nanoseconds next() const {
    return answer->next_frame_at && !full_rate ? std::chrono::nanoseconds(*answer->next_frame_at - start)
                                               : at + qartore::host::frame_time(answer->target_fps);
  }
  void frame_at(std::chrono::nanoseconds when, std::vector<InputPacket> packets = {}) {
    const qartore::host::FrameInput input{.now = start + when, .elapsed = when, .display = display, .input = packets,
                                          .dt = qartore::host::seconds(when - at)};
    at = when;
    auto control = app->frame(input);
    ASSERT_TRUE(control.has_value()) << control.error().message();
    answer = *control;
  }
};

// Two apps with the same games, both the same way into play at the full
// rate: one to be paced by its outlook, the other drawn at every frame.
struct PlayedSideBySide {
  DrivenApp paced{&qarto::game_app::testing::fixed_seeds_of<1>};
  DrivenApp full{&qarto::game_app::testing::fixed_seeds_of<2>};
  int full_frames = 0, paced_frames = 0;

  PlayedSideBySide() {
    const auto period = qartore::host::frame_time(60);
    for (DrivenApp* app : {&paced, &full}) {
      for (int i = 0; i < 300; ++i) {
        std::vector<InputPacket> packets;
        if (i == 60 || i == 240) packets.push_back(enter);
        app->frame_at(period * i, packets);
      }
      EXPECT_EQ(app->app->director.page_name(app->app->director.top_page()), "shell.playing");
    }
    full.full_rate = true;
  }

  // Plays on for `length`, each key of `keys` at its moment after the start,
  // the paced game woken when it asks or by a key. Both take a frame at each
  // of the paced game's moments and show the same; the full rate's frames in
  // between show what the paced game showed last, or a change that the paced
  // game shows no more than `late` after them. Returns false at the first
  // difference, which it reports.
  bool play(std::chrono::nanoseconds length, std::vector<std::pair<std::chrono::nanoseconds, InputPacket>> keys,
            std::chrono::nanoseconds late = {}) {
    const auto begin = paced.at;
    std::size_t next_key = 0;
    std::optional<qartore::render::Buffer> was = paced.display.last;
    while (paced.at < begin + length) {
      std::vector<InputPacket> packets;
      auto when = paced.next();
      if (next_key < keys.size() && begin + keys[next_key].first <= when) {
        when = begin + keys[next_key].first;
        packets.push_back(keys[next_key++].second);
      }
      if (when <= paced.at) {
        ADD_FAILURE() << "a frame asked for at " << when.count() << " ns, not after the last";
        return false;
      }
      while (full.next() < when) {
        full.frame_at(full.next());
        ++full_frames;
        if (full.display.last != was && when - full.at > late) {
          ADD_FAILURE() << "the full rate showed a change at " << full.at.count()
                        << " ns that the paced game did not show until " << when.count() << " ns";
          return false;
        }
      }
      full.frame_at(when, packets);
      ++full_frames;
      const int presents = paced.display.presents;
      paced.frame_at(when, packets);
      ++paced_frames;
      if (paced.display.presents != presents + 1) {
        ADD_FAILURE() << "no frame at once at " << when.count() << " ns";
        return false;
      }
      if (paced.display.last != full.display.last) {
        ADD_FAILURE() << "the paced game differs at " << when.count() << " ns";
        return false;
      }
      was = paced.display.last;
    }
    return next_key == keys.size();
  }
};

// A game in play sleeps through steps that show nothing: woken only when a
// step may show or sound, or a clock may move a picture, it shows at each of
// its frames what the same game drawn at every frame of the full rate shows
// then, and that one shows nothing in between that the paced game does not
// show within a frame of it. A key wakes it at once, and the steps that
// fell due before the key run before it, as at the full rate.
TEST(GamePacing, AGameWokenByItsOutlookShowsWhatTheFullRateShows) {
  PlayedSideBySide games;
  const InputPacket up = key(KeyCode::named(KeyName::Code::Up));
  // A step that only the computer's actors change, at the step after a
  // frame, is drawn with the next step, the loop's margin after it.
  EXPECT_TRUE(games.play(8s, {{3s + 7ms, up}}, qartore::host::frame_time(60) + GameApp::step_wake_margin));
  // In the garden a snake could eat the chicks, which may run at any step:
  // the paced game is drawn at most as often as the full rate.
  EXPECT_LE(games.paced_frames, games.full_frames);
}

// The same over a longer game steered all the while, so that the snake
// turns between steps and at them, eats, meets the chickens as they decide
// and hop, and may die: every frame still shows what the full rate shows.
TEST(GamePacing, ASteeredGameShowsWhatTheFullRateShows) {
  PlayedSideBySide games;
  const auto named = [](KeyName::Code code) { return key(KeyCode::named(code)); };
  const std::array turns{named(KeyName::Code::Up), named(KeyName::Code::Right), named(KeyName::Code::Down),
                         named(KeyName::Code::Right), named(KeyName::Code::Down), named(KeyName::Code::Left),
                         named(KeyName::Code::Up), named(KeyName::Code::Left)};
  std::vector<std::pair<std::chrono::nanoseconds, InputPacket>> keys;
  // Uneven gaps, so that keys fall at every phase of the steps.
  auto at = std::chrono::nanoseconds(0);
  for (std::size_t i = 0; at < 19s; ++i) {
    at += 310ms + std::chrono::milliseconds(37 * (i % 7));
    keys.emplace_back(at, turns[i % turns.size()]);
  }
  // A clock's tick just before a step is drawn with the step, a little
  // after the full rate's frame that follows the tick drew it.
  EXPECT_TRUE(games.play(20s, keys, GameApp::tick_with_step + GameApp::step_wake_margin));
  EXPECT_LE(games.paced_frames, games.full_frames);
}

TEST_F(GameAppTest, CtrlCThenEnterPassesTheEnterThenQuits) {
  ASSERT_TRUE(frame({}).has_value());
  const std::string before = app->director.page_name(app->director.top_page());
  auto control = frame({ctrl_c, enter}, 100ms);
  ASSERT_TRUE(control.has_value()) << control.error().message();
  EXPECT_TRUE(control->quit);
  EXPECT_NE(app->director.page_name(app->director.top_page()), before);
  EXPECT_EQ(display.restores, 1);
  EXPECT_EQ(display.presents, 1);  // nothing presented after the quit
  // Progress was made durable before the display was given back.
  EXPECT_EQ(storage->writes(StorageKey::HighScores), 1);
  EXPECT_EQ(storage->writes(StorageKey::Profile), 1);
}

TEST_F(GameAppTest, AResizeRedrawsEverythingAndAnInputCountsAsActivity) {
  auto control = frame({InputPacket{InputPacket::Resize{100, 30}}}, 2s);
  ASSERT_TRUE(control.has_value());
  EXPECT_EQ(display.invalidations, 1);
  EXPECT_FLOAT_EQ(app->director.last_input_at, 2.0f);
}

// Below 80 × 24 the shell waits: no advance, no input, and the message in
// place of the page; at the size again it goes on from where it was.
TEST_F(GameAppTest, ATooSmallDisplayHoldsTheShellAndSaysSo) {
  display.cells = {79, 23};
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(frame({enter}, std::chrono::milliseconds(100 * i)).has_value());
  // The notice stands until the player resizes: no frame before the next
  // tick (while the devices start), or before input.
  auto resting = frame({}, 900ms);
  ASSERT_TRUE(resting.has_value());
  ASSERT_TRUE(resting->next_frame_at.has_value());
  EXPECT_GE(*resting->next_frame_at - (start + 900ms), 100ms);
  EXPECT_TRUE(app->director.hosts.empty()) << "nothing was advanced";
  const std::string page = app->director.page_name(app->director.top_page());
  ASSERT_TRUE(display.last);
  EXPECT_EQ(display.last->width(), 79);
  const auto rows = qartore::render::frame_rows(*display.last);
  EXPECT_TRUE(std::ranges::any_of(rows, [](const std::string& row) {
    return row.find("enlarge the terminal to at least 80 × 24") != std::string::npos;
  }));
  // In the game's own window it is the window the player enlarges.
  app->host = qarto::shell::FrameHost::Window;
  resting = frame({}, 1000ms);
  ASSERT_TRUE(resting.has_value());
  // The window's events wake its loop as the terminal's input does: the
  // notice rests there too.
  ASSERT_TRUE(resting->next_frame_at.has_value());
  EXPECT_GT(*resting->next_frame_at - (start + 1000ms), qartore::host::frame_time(GameApp::still_fps));
  EXPECT_TRUE(std::ranges::any_of(qartore::render::frame_rows(*display.last), [](const std::string& row) {
    return row.find("enlarge the window to at least 80 × 24") != std::string::npos;
  }));

  display.cells = {80, 24};
  ASSERT_TRUE(frame({}, 1100ms).has_value());
  EXPECT_FALSE(app->director.hosts.empty());
  EXPECT_EQ(app->director.page_name(app->director.top_page()), page) << "the Enters of the small frames were not taken";
  EXPECT_EQ(display.last->width(), 80);
}

// The display is told the mosaics once, and again when the setting changes.
TEST_F(GameAppTest, TheDisplayIsGivenTheMosaicChoice) {
  ASSERT_TRUE(frame({}).has_value());
  EXPECT_EQ(display.glyphs, app->detected_glyphs);
  app->settings.video.glyph_families = qartore::render::GlyphFamilies::Octants;
  ASSERT_TRUE(frame({}, 100ms).has_value());
  EXPECT_EQ(display.glyphs, qartore::render::GlyphFamilies::Octants);
}

TEST_F(GameAppTest, AHideFlushesAndSkipsTheFrame) {
  const InputPacket hide{InputPacket::Visibility{false}};
  auto control = frame({hide, hide});
  ASSERT_TRUE(control.has_value());
  EXPECT_FALSE(control->quit);
  EXPECT_EQ(display.presents, 0);
  EXPECT_EQ(display.restores, 0);
  EXPECT_EQ(storage->writes(StorageKey::HighScores), 2);  // flushed once per hide
}

TEST_F(GameAppTest, AQuitWinsOverAHideInTheSameFrame) {
  const InputPacket hide{InputPacket::Visibility{false}};
  auto control = frame({ctrl_c, hide});
  ASSERT_TRUE(control.has_value());
  EXPECT_TRUE(control->quit);
  EXPECT_EQ(display.presents, 0);
  EXPECT_EQ(display.restores, 1);
  EXPECT_EQ(storage->writes(StorageKey::HighScores), 2);  // the hide's flush, then the quit's
}

TEST_F(GameAppTest, HighScoresAreQueuedAtMostEveryFiveSeconds) {
  for (int second = 1; second <= 11; ++second) {
    app->scores_dirty = true;
    ASSERT_TRUE(frame({}, std::chrono::seconds(second)).has_value());
    const bool queued = second == 5 || second == 10;
    EXPECT_EQ(app->scores_dirty, !queued) << "second " << second;
    if (queued) {
      EXPECT_EQ(app->last_score_save, start + std::chrono::seconds(second));
    }
  }
  // The profile waits for the same turn, and goes with the scores.
  app->profile_dirty = true;
  ASSERT_TRUE(frame({}, 11s).has_value());
  EXPECT_TRUE(app->profile_dirty);
  app->scores_dirty = true;
  ASSERT_TRUE(frame({}, 15s).has_value());
  EXPECT_FALSE(app->profile_dirty);
  EXPECT_FALSE(app->scores_dirty);
  EXPECT_EQ(app->last_score_save, start + 15s);
  ASSERT_TRUE(app->saver->flush().has_value());
  EXPECT_EQ(storage->writes(StorageKey::HighScores), 3);
  EXPECT_EQ(storage->writes(StorageKey::Profile), 1);
}

// A profile that changes at every frame, as in play at every bite, is
// written once a turn, not once a change, and what changed after the last
// turn is written on the way out.
TEST_F(GameAppTest, AProfileChangingEveryFrameIsWrittenOncePerTurnAndLastOnTheWayOut) {
  const auto period = qartore::host::frame_time(60);
  std::chrono::nanoseconds at = 0ns;
  std::uint64_t runs = 0;
  for (; at < 12s; at += period) {
    app->profile.counters.runs_played = ++runs;
    app->profile_dirty = true;
    ASSERT_TRUE(frame({}, at).has_value());
    // The frames' clock runs far ahead of the save thread's, which keeps only
    // the newest of the saves queued before it wakes: waiting for it here
    // makes every queued save a write, so the writes count the turns.
    ASSERT_TRUE(app->saver->flush().has_value());
  }
  EXPECT_EQ(storage->writes(StorageKey::Profile), 2);  // at 5 s and 10 s
  EXPECT_TRUE(app->profile_dirty);
  ASSERT_TRUE(frame({ctrl_c}, at).has_value());
  EXPECT_EQ(storage->writes(StorageKey::Profile), 3);
  EXPECT_EQ(storage->last_profile_runs(), runs);
}

// A terminal loop that fails (here its write to the terminal) flushes
// progress before its error returns, as a quit does: the high scores the
// shell changed are written although their five seconds have not passed.
TEST_F(GameAppTest, AFailedTerminalLoopFlushesProgress) {
  struct NoInput final : qartore::input::InputDevice {
    qartore::core::IoResult<std::vector<InputPacket>> poll(std::chrono::nanoseconds) override {
      return std::vector<InputPacket>{};
    }
  } input;
  app->scores_dirty = true;
  const int written_before = storage->writes(StorageKey::HighScores);
  display.present_error = IoError::other("cannot write to the terminal: Broken pipe");
  auto ran = run_terminal_game(*app, display, input, 60);
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().message(), "cannot write to the terminal: Broken pipe");
  EXPECT_EQ(display.presents, 1);
  EXPECT_EQ(storage->writes(StorageKey::HighScores), written_before + 1);
}

TEST_F(GameAppTest, ASaveFailureIsLoggedAndPlayGoesOn) {
  storage->failing = true;
  ::testing::internal::CaptureStderr();
  app->flush_progress();
  const std::string logged = ::testing::internal::GetCapturedStderr();
  // Each line says which document was not saved.
  EXPECT_NE(logged.find("qarto storage: cannot save highscores.json: disk full\n"), std::string::npos) << logged;
  EXPECT_NE(logged.find("qarto storage: cannot save profile.json: disk full\n"), std::string::npos) << logged;
  EXPECT_TRUE(frame({}).has_value());
}

TEST_F(GameAppTest, TheCaptureKeyCapturesTheNextFrameUnderTheDataFolder) {
  const std::filesystem::path folder = *qarto::persist::fs_storage().data_root / "captures/42";
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(frame({key(KeyCode::character(U'`'))}).has_value());
  EXPECT_TRUE(std::filesystem::exists(folder / "shell-pass-00/composed.cells"));
  std::filesystem::remove_all(folder);
}

// The failed save's line goes to a log while the game holds the terminal, so
// the player is told by a toast: one waits in the queue however many saves
// fail meanwhile, and a failure while it plays queues the next.
TEST_F(GameAppTest, AFailedSaveIsToldByAToast) {
  using qarto::shell::ToastPerformance;
  const auto notices = [&] {
    const auto& queue = app->director.toaster.queue;
    return std::count(queue.begin(), queue.end(), ToastPerformance::save_failed());
  };
  const auto fail_a_save = [&] {
    app->profile_dirty = true;
    app->last_score_save = start - score_save_interval;  // its turn has come
    ASSERT_TRUE(frame({}).has_value());
    EXPECT_FALSE(app->saver->flush().has_value());  // the save thread has written, and failed
  };
  storage->failing = true;
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(frame({}).has_value());
  EXPECT_EQ(app->director.toaster.phase, qarto::shell::ToastPhase::Idle);
  fail_a_save();
  ASSERT_TRUE(frame({}).has_value());
  EXPECT_EQ(app->director.toaster.phase, qarto::shell::ToastPhase::Rising);
  EXPECT_EQ(notices(), 0);  // playing now
  fail_a_save();
  fail_a_save();
  ASSERT_TRUE(frame({}).has_value());
  EXPECT_EQ(notices(), 1);
  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(logged.find("disk full"), std::string::npos) << logged;
}

TEST(ColorModeTest, ThePoorerOfPreferenceAndCapability) {
  using M = OutputColorMode;
  const struct {
    std::optional<M> preference;
    M capability;
    M expected;
  } cases[] = {
      {std::nullopt, M::Truecolor, M::Truecolor}, {std::nullopt, M::Ansi16, M::Ansi16},
      {std::nullopt, M::Indexed256, M::Indexed256}, {M::Truecolor, M::Ansi16, M::Ansi16},
      {M::Truecolor, M::Indexed256, M::Indexed256}, {M::Ansi16, M::Truecolor, M::Ansi16},
      {M::Indexed256, M::Truecolor, M::Indexed256}, {M::Indexed256, M::Indexed256, M::Indexed256},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(effective_color_mode({c.preference}, c.capability), c.expected)
        << qartore::core::debug(c.capability);
  }
}

}  // namespace
