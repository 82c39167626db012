// Shared by the shell's tests: a scripted `Mode` whose state the test keeps
// after the Director owns the mode, a factory that builds them per session
// path, small shell scenes built in place, and the lent context.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qarto/registry/registry.hpp"
#include "qarto/shell/director.hpp"
#include "qartore/assets/store.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/scene/serialization.hpp"

namespace qarto::shell::testing {

using game::session::ControllerSource;
using game::session::EntrantView;
using game::session::GameSessionEvent;
using game::session::ScorerView;
using qartore::attributes::AttributeId;
using qartore::attributes::AttributeValue;
using qartore::attributes::NodeTypeId;
using qartore::core::NodeId;
using qartore::scene::SerializedNode;

// What a fake game did and will do; shared between the test and the mode.
struct FakeGame {
  // Reports of the next advances, one list per advance; empty when used up.
  std::deque<std::vector<GameSessionEvent>> script;
  // Runs after each advance (the test's way to change state mid-game).
  std::function<void(FakeGame&)> after_advance;
  // FakeMode reads these fields on each call, so a test can change one at any time and the
  // Director sees it at its next question.
  bool finished = false;
  bool humans_in_play = true;
  std::vector<EntrantView> views;
  std::optional<std::string> page_music;
  std::optional<std::string> page_background;
  std::optional<ScorerView> round_winner;
  std::vector<qartore::core::Vec2f> camera_targets;
  // While set, each advance fails with this error and uses up nothing from the script.
  std::optional<qartore::core::IoError> advance_error;
  // What render returns; a blank 1 × 1 when none.
  host::SharedBuffer picture;

  // Records.
  std::vector<float> steps;
  // One entry per call, in call order, so a test can check how often a value was passed on as well
  // as which.
  std::vector<float> time_scales;
  std::vector<std::uint32_t> widths;
  std::vector<std::vector<std::string>> unlocks;
  std::vector<std::int32_t> view_rows;
  std::vector<qartore::core::Direction2> directions;
  // Counts the render calls, including those answered with the blank picture.
  int renders = 0;
  // What the game says its picture is drawn from; none draws every frame.
  std::optional<host::PictureStamp> stamp;
  // The times each render was given.
  std::vector<FrameTimes> drawn_at;
};

// Holds no state of its own: answers come from the shared FakeGame and calls are recorded there.
// That is why a test can still steer and inspect the game once the Director owns the mode.
class FakeMode final : public host::Mode {
 public:
  explicit FakeMode(std::shared_ptr<FakeGame> game) : game_(std::move(game)) {}

  IoResult<host::ModeAdvance> advance(const qartore::scene::TypeRegistry&, const qartore::assets::AssetStore&,
                                      float step) override {
    // Checked before anything is recorded, so a failed advance adds no step and leaves the script
    // for later.
    if (game_->advance_error) return std::unexpected(*game_->advance_error);
    game_->steps.push_back(step);
    host::ModeAdvance result;
    if (!game_->script.empty()) {
      // Takes one list per advance. With an empty script the result simply carries no events.
      result.events = std::move(game_->script.front());
      game_->script.pop_front();
    }
    // Runs after this advance's events were taken, so a list it adds to the script is at the
    // earliest reported by the next advance. Changes to other fields can be seen as soon as this
    // call returns.
    if (game_->after_advance) game_->after_advance(*game_);
    return result;
  }
  IoResult<host::SharedBuffer> render(qartore::renderer::Renderer&, const qartore::scene::TypeRegistry&,
                                      const FrameTimes& times) override {
    ++game_->renders;
    game_->drawn_at.push_back(times);
    // The same buffer is handed out each time while a picture is set.
    if (game_->picture) return game_->picture;
    // Makes a new buffer on each call, so two blank renders do not share a pointer.
    return std::make_shared<const qartore::render::Buffer>(*qartore::render::Buffer::make(1, 1));
  }
  void queue_direction(qartore::core::Direction2 direction) override { game_->directions.push_back(direction); }
  bool finished() const override { return game_->finished; }
  std::vector<qartore::core::Vec2f> camera_targets() const override { return game_->camera_targets; }
  std::vector<EntrantView> entrant_views() const override { return game_->views; }
  std::optional<std::string> page_music() const override { return game_->page_music; }
  std::optional<std::string> page_background() const override { return game_->page_background; }
  std::optional<ScorerView> round_winner() const override { return game_->round_winner; }
  bool humans_in_play() const override { return game_->humans_in_play; }
  void set_time_scale(float scale) override { game_->time_scales.push_back(scale); }
  void set_adventure_max_width(std::uint32_t width) override { game_->widths.push_back(width); }
  // The ids are copied out of the borrowed span into a list of their own. An empty call is
  // recorded too, as an empty list, and the call never fails.
  IoResult<void> apply_world_unlocks(std::span<const std::string> ids) override {
    game_->unlocks.emplace_back(ids.begin(), ids.end());
    return {};
  }
  void set_view_rows(std::int32_t rows) override { game_->view_rows.push_back(rows); }
  std::optional<host::PictureStamp> picture_stamp() const override { return game_->stamp; }

 private:
  // Shared with the test and the build log, so the records outlive the mode.
  std::shared_ptr<FakeGame> game_;
};

// One session file of the fake factory.
struct FakeSession {
  std::string mode_name = "winner_stays_on";
  std::optional<std::string> music;
  // Called for every build: the game the new mode plays (a fresh one by default).
  std::function<std::shared_ptr<FakeGame>()> make = [] { return std::make_shared<FakeGame>(); };
};

// Without a maker the session keeps its default one, which gives each build a fresh game.
inline FakeSession fake_session(std::string mode_name, std::function<std::shared_ptr<FakeGame>()> make = {}) {
  FakeSession session;
  session.mode_name = std::move(mode_name);
  // An empty std::function must not replace the default, since calling it would throw.
  if (make) session.make = std::move(make);
  return session;
}

// Builds fake modes by session path and remembers every build.
struct FakeFactoryLog {
  // Keyed by the session path that the host node names. A path must be entered here before a mode
  // is built for it.
  std::map<std::string, FakeSession> sessions;
  struct Build {
    std::string session;
    settings::PlayerSettings player;
    // The very game the built mode plays, not a copy of it.
    std::shared_ptr<FakeGame> game;
  };
  // In build order, oldest first, which latest() relies on.
  std::vector<Build> builds;

  // The game of the latest build of the session.
  std::shared_ptr<FakeGame> latest(const std::string& session) const {
    // Walks from the newest build back, so the first match is the latest one.
    for (auto it = builds.rbegin(); it != builds.rend(); ++it) {
      if (it->session == session) return it->game;
    }
    // Null when the session has not been built yet, so a test should check before using it.
    return nullptr;
  }
  // Tells a rebuilt session from one that was kept: a restart adds a build for the same path.
  std::size_t count(const std::string& session) const {
    return static_cast<std::size_t>(
        std::count_if(builds.begin(), builds.end(), [&](const Build& b) { return b.session == session; }));
  }
};

// Looks up the requested path in the log, has that session's maker supply a game, records the
// build and returns a mode around the same game. The log is shared because the Director takes
// ownership of the factory.
class FakeFactory final : public host::ModeFactory {
 public:
  explicit FakeFactory(std::shared_ptr<FakeFactoryLog> log) : log_(std::move(log)) {}
  IoResult<host::BuiltMode> build(const HostConfig& config, const qartore::scene::TypeRegistry&,
                                  const qartore::assets::AssetStore&,
                                  const settings::PlayerSettings& player) override {
    const auto session = log_->sessions.find(config.session);
    // An unknown path is an error like any other failed build, and it is not entered in the log.
    if (session == log_->sessions.end()) {
      return std::unexpected(qartore::core::IoError::other("no such fake session: " + config.session));
    }
    // Called anew for each build. A maker that returns the same pointer every time lets one game
    // carry on across rebuilds.
    auto game = session->second.make();
    // The player settings are stored as they were at this build, so later changes do not alter the
    // record.
    log_->builds.push_back({config.session, player, game});
    return host::BuiltMode{session->second.mode_name, session->second.music, std::make_unique<FakeMode>(game)};
  }

 private:
  std::shared_ptr<FakeFactoryLog> log_;
};

// ---- scenes ---------------------------------------------------------------------

inline AttributeValue text(std::string value) { return AttributeValue::string(std::move(value)); }
// A reference to another node by name, a different kind of value from plain text.
inline AttributeValue name_value(std::string value) { return AttributeValue::node_name(std::move(value)); }

// Starts at the origin and is one cell deep.
inline qartore::core::Box3i box(int width, int height) { return {{0, 0, 0}, {width, height, 1}}; }

// The attributes are taken by value so that the name can be added to them; callers pass only the
// others.
inline SerializedNode node(const char* type, std::string name, std::vector<SerializedNode::AttributePair> attrs = {},
                           std::vector<SerializedNode> children = {}) {
  attrs.emplace_back(AttributeId("node.name"), text(std::move(name)));
  SerializedNode made{NodeTypeId(type), std::span<const SerializedNode::AttributePair>(attrs)};
  made.children = std::move(children);
  return made;
}

// Adds fixed bounds of 40 by 12, then lets node() add the name. Callers should not pass bounds of
// their own.
inline SerializedNode page(std::string name, std::vector<SerializedNode::AttributePair> attrs = {},
                           std::vector<SerializedNode> children = {}) {
  attrs.emplace_back(AttributeId("node.bounds"), AttributeValue(box(40, 12)));
  return node("scene.page", std::move(name), std::move(attrs), std::move(children));
}

// Named fields, so a test sets only the flags it is about and the rest keep these defaults.
struct HostFlags {
  bool human = false;
  bool loop = false;
  bool muted = false;
  bool prewarm = false;
  float warm = 0.0f;
};

// Writes out all the host attributes, even those at their defaults, so what a test gets does not
// hang on the registry's default values.
inline SerializedNode game_host(std::string name, std::string session, HostFlags flags = {}) {
  return node("game.host", std::move(name),
              {{AttributeId("host.session"), text(std::move(session))},
               {AttributeId("host.controllers"), text(flags.human ? "human" : "ai")},
               {AttributeId("host.loop"), AttributeValue(flags.loop)},
               {AttributeId("host.muted"), AttributeValue(flags.muted)},
               {AttributeId("host.prewarm"), AttributeValue(flags.prewarm)},
               {AttributeId("host.warm"), AttributeValue(flags.warm)}});
}

// The width is fixed at 20 and only the height varies. The source is the name of the node to show,
// such as one made by game_host().
inline SerializedNode viewport(std::string name, std::string source, int height) {
  return node("gui.viewport", std::move(name),
              {{AttributeId("gui.viewport_source"), name_value(std::move(source))},
               {AttributeId("node.bounds"), AttributeValue(box(20, height))}});
}

// Takes its name from the shell's own constant, so the test scenes follow if that changes.
inline SerializedNode transition_node() { return node("effect.transition", std::string(pages::transition)); }

// A root with the given top-level nodes.
inline SerializedNode root(std::vector<SerializedNode> children) {
  // The root gets no name, so it is made here and not through node(), which adds one.
  SerializedNode made{NodeTypeId("scene.root")};
  made.children = std::move(children);
  return made;
}

inline const qartore::scene::TypeRegistry& registry() {
  // Built once, on first use, and then shared by the tests of the process; the returned reference
  // stays valid until it ends.
  static const qartore::scene::TypeRegistry built = [] {
    auto full = qarto::registry::full_registry();
    if (!full) ADD_FAILURE() << full.error().message();
    return std::move(*full);
  }();
  return built;
}

// ---- the lent context -------------------------------------------------------------

inline const qartore::assets::AssetStore& empty_store() {
  // Static because Lent keeps a pointer to it by default.
  static const qartore::assets::EmptyAssetStore store;
  return store;
}

// Owns what a ShellContext lends to the Director. The Director's changes land in these fields,
// where tests read them, so a Lent has to outlive the contexts made from it.
struct Lent {
  // A pointer, so a fixture can put its own store in place of the empty one.
  const qartore::assets::AssetStore* assets = &empty_store();
  std::unique_ptr<audio::AudioSystem> audio = std::make_unique<audio::AudioSystem>();
  settings::Settings settings;
  scores::HighScores high_scores;
  // Raised by the shell and never lowered here; a test that wants to see a second change must
  // clear it first.
  bool scores_dirty = false;
  profile::Profile profile;
  bool profile_dirty = false;
  FrameTimes times;

  // The frame clock at `seconds` since start.
  void at(double seconds) {
    // The cast drops what is below a nanosecond: 0.5 s gives 500000000 ns, and 1/60 s gives
    // 16666666 ns.
    times = FrameTimes::at(std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9)));
  }
  // Call at() first when the time matters, as the context is made with the times held at that
  // moment.
  ShellContext context() {
    return ShellContext{registry(), *assets, *audio, settings, high_scores, scores_dirty, profile, profile_dirty, times};
  }
};

// A Director over the scene root, started on `start`, with fake games.
struct Rig {
  // Shared with the factory made in build(). Sessions can be entered before that, and the builds
  // read afterwards.
  std::shared_ptr<FakeFactoryLog> log = std::make_shared<FakeFactoryLog>();
  Lent lent;
  std::optional<Director> director;

  // Turns the serialized root into a scene, then starts a Director on the given page. Either step
  // can fail, and the director is then left as it was. d() and the other helpers need a build that
  // succeeded.
  IoResult<void> build(SerializedNode scene_root, std::string_view start = pages::attract_full) {
    auto scene = qartore::scene::from_serialized(registry(), qartore::scene::SerializedScene{std::move(scene_root)});
    // The scene's error is of another type, so only its debug text is carried over.
    if (!scene) return std::unexpected(qartore::core::IoError::other(scene.error().debug()));
    auto made = Director::with_scene(std::move(*scene), start, std::make_unique<FakeFactory>(log));
    if (!made) return std::unexpected(made.error());
    // Replaces a Director from an earlier build; the log and lent stay, so records carry on across
    // the two.
    director.emplace(std::move(*made));
    return {};
  }
  Director& d() { return *director; }
  // A missing name is a test failure, and a default id comes back so the test can go on.
  NodeId id(std::string_view name) const {
    const auto found = director->scene.find_by_name(name);
    EXPECT_TRUE(found.has_value()) << name;
    return found.value_or(NodeId{});
  }
  std::string top() const { return director->page_name(director->top_page()); }
  // Names in the order the Director's stack holds them.
  std::vector<std::string> stack_names() const {
    std::vector<std::string> names;
    for (const NodeId page : director->stack) names.push_back(director->page_name(page));
    return names;
  }
  // One frame at `seconds`, dt 1/60 unless given.
  AdvanceResult frame(double seconds, float dt = 1.0f / 60.0f) {
    // The time is absolute and separate from dt: frame(1.0) and then frame(1.5) moves the clock by
    // half a second while dt is still 1/60.
    lent.at(seconds);
    auto context = lent.context();
    auto result = director->advance(context, dt);
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message());
    // After an error, which has already failed the test, the caller gets an empty result.
    return result.value_or(AdvanceResult{});
  }
  // Dereferences the looked-up node, so the name must exist in the scene.
  const qartore::scene::SceneNode& named(std::string_view name) const { return *director->scene.node(id(name)); }
};

// Score lines and competitors.
inline ScorerView scorer(std::string key, std::int32_t score = 0, std::uint64_t serial = 0) {
  // The key serves as both id and name, while kind, skin and scheme are the same for all, so two
  // scorers differ only by key, score and serial.
  ScorerView view;
  view.id = key;
  view.name = key;
  view.kind = "snake";
  view.skin = "blocks";
  view.scheme = "primary";
  view.serial = serial;
  view.score = score;
  return view;
}
// Wraps a scorer() line, so the key, score and serial mean the same in both. The flag picks the
// controller source, Human or Ai.
inline EntrantView entrant(std::string key, std::int32_t score, bool human, std::int32_t length = 4,
                           std::uint64_t serial = 0) {
  return EntrantView{scorer(std::move(key), score, serial), length,
                     human ? ControllerSource::Human : ControllerSource::Ai, 3};
}

}  // namespace qarto::shell::testing
