// The shell's advance in the attract loop's steady state: the attract game
// and four warmed demo games hosted, no transition running. The games
// themselves are stand-ins that do nothing, so the figure is the shell's own
// cost (target: under 1/50 of a 60 fps frame, 333 µs). The scene's content
// version must not move in steady state ("content_changes" stays 0).
#include <benchmark/benchmark.h>

#include "qarto/registry/registry.hpp"
#include "qarto/shell/director.hpp"
#include "qartore/scene/document.hpp"

namespace {

using namespace qarto::shell;
using qartore::attributes::AttributeId;
using qartore::attributes::AttributeValue;
using qartore::attributes::NodeTypeId;
using qartore::scene::SerializedNode;

class IdleMode final : public host::Mode {
 public:
  IoResult<host::ModeAdvance> advance(const qartore::scene::TypeRegistry&, const qartore::assets::AssetStore&,
                                      float) override {
    return host::ModeAdvance{};
  }
  IoResult<host::SharedBuffer> render(qartore::renderer::Renderer&, const qartore::scene::TypeRegistry&,
                                      const FrameTimes&) override {
    return std::unexpected(qartore::core::IoError::other("not drawn here"));
  }
  void queue_direction(qartore::core::Direction2) override {}
  bool finished() const override { return false; }
  std::vector<qartore::core::Vec2f> camera_targets() const override { return {{10.0f, 5.0f}, {30.0f, 9.0f}}; }
  std::vector<host::EntrantView> entrant_views() const override { return {}; }
  std::optional<std::string> page_music() const override { return std::nullopt; }
  std::optional<std::string> page_background() const override { return std::nullopt; }
  std::optional<host::ScorerView> round_winner() const override { return std::nullopt; }
  bool humans_in_play() const override { return false; }
  void set_time_scale(float) override {}
  void set_adventure_max_width(std::uint32_t) override {}
  IoResult<void> apply_world_unlocks(std::span<const std::string>) override { return {}; }
  void set_view_rows(std::int32_t) override {}
};

class IdleFactory final : public host::ModeFactory {
 public:
  IoResult<host::BuiltMode> build(const HostConfig&, const qartore::scene::TypeRegistry&,
                                  const qartore::assets::AssetStore&, const qarto::settings::PlayerSettings&) override {
    return host::BuiltMode{"winner_stays_on", std::nullopt, std::make_unique<IdleMode>()};
  }
};

SerializedNode named(const char* type, std::string name, std::vector<SerializedNode::AttributePair> attrs = {},
                     std::vector<SerializedNode> children = {}) {
  attrs.emplace_back(AttributeId("node.name"), AttributeValue::string(std::move(name)));
  SerializedNode made{NodeTypeId(type), std::span<const SerializedNode::AttributePair>(attrs)};
  made.children = std::move(children);
  return made;
}

SerializedNode host_node(std::string name, bool demo) {
  return named("game.host", std::move(name),
               {{AttributeId("host.session"), AttributeValue::string("game/x.json")},
                {AttributeId("host.loop"), AttributeValue(true)},
                {AttributeId("host.muted"), AttributeValue(demo)},
                {AttributeId("host.prewarm"), AttributeValue(demo)},
                {AttributeId("host.warm"), AttributeValue(demo ? 5.0f : 0.0f)}});
}

void BM_AttractAdvance(benchmark::State& state) {
  static const auto registry = qarto::registry::full_registry();
  SerializedNode root{NodeTypeId("scene.root")};
  root.children = {
      named("scene.page", "shell.attract.full", {{AttributeId("page.hosts"), AttributeValue::string("host.attract")}},
            {named("animator.node", "title.anim")}),
      named("scene.page", "shell.attract.scores",
            {{AttributeId("page.auto_advance"), AttributeValue(14.0f)},
             {AttributeId("page.auto_advance_to"), AttributeValue::node_name("shell.attract.full")}}),
      named("scene.page", "shell.sources", {},
            {host_node("host.attract", false), host_node("host.demo.a", true), host_node("host.demo.b", true),
             host_node("host.demo.c", true), host_node("host.demo.d", true)}),
      named("effect.transition", "shell.transition"),
  };
  auto scene = qartore::scene::from_serialized(*registry, qartore::scene::SerializedScene{std::move(root)});
  auto director = Director::with_scene(std::move(*scene), "shell.attract.full", std::make_unique<IdleFactory>());
  qartore::assets::EmptyAssetStore assets;
  qarto::audio::AudioSystem audio;
  qarto::settings::Settings settings;
  qarto::scores::HighScores scores;
  qarto::profile::Profile profile;
  bool scores_dirty = false;
  bool profile_dirty = false;
  double now = 0.0;
  const auto frame = [&] {
    now += 1.0 / 60.0;
    ShellContext context{*registry, assets,        audio,
                         settings,  scores,        scores_dirty,
                         profile,   profile_dirty, FrameTimes::at(std::chrono::nanoseconds(std::int64_t(now * 1e9)))};
    if (!director->advance(context, 1.0f / 60.0f)) state.SkipWithError("advance failed");
  };
  // Warm every demo host and let the start-up transition end.
  for (int i = 0; i < 120; ++i) frame();
  const auto version = director->scene.content_version();
  for (auto _ : state) frame();
  state.counters["content_changes"] = static_cast<double>(director->scene.content_version() - version);
}
BENCHMARK(BM_AttractAdvance)->Unit(benchmark::kMicrosecond);

}  // namespace
