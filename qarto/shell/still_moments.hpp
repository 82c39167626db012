// The moments held for pictures that stand still. A node whose picture
// selects the beat or the time has a new render key at every beat (ten a
// second) or every frame, and every surface it lies on is composed again,
// though most such pictures change at few of them: a snake blinks twice in
// 53 beats, a focused button's marker twice in 1.8 s. Before a frame is
// drawn, each such node is asked for its picture at the frame's moment;
// while that is the picture it drew at the moment it is held at, it is
// handed that moment, so its key and the surfaces around it stay as they
// were. What it shows is what the frame's moment shows.
//
// A picture found changed is not asked again for a few frames, and for
// twice as many after each further change: one that moves all the time (a
// television's static) is drawn once more only now and then.
//
// A page at rest looks ahead: each node's picture is asked for at the ticks
// to come, until one differs from the picture it shows, so that the next
// frame is drawn when that can first be seen (the blink of a marker, a
// sprite's next frame) and not at every tick between.
//
//   StillMoments::settle   before a frame: each node's held moment for the frame's
//   StillMoments::hold     a node's context with its held moment
//   StillMoments::outlook  after a frame: the first tick at which a picture changes
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "qarto/shell/kept_answer.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/version.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene_renderer/surface_version.hpp"

namespace qarto::shell {

// What the pictures of the last frame do by themselves, as time passes.
struct PictureOutlook {
  // A picture moves at every tick or frame and is not looked ahead to (one
  // drawn through its parent or from other nodes, or one changing too often).
  bool moving = false;
  // The first tick at which a picture is seen to change; none when no
  // picture depends on the time at all.
  std::optional<std::uint64_t> next_tick;
  friend bool operator==(const PictureOutlook&, const PictureOutlook&) = default;
};

class StillMoments {
 public:
  // How far ahead a page at rest looks, in ticks: a picture that has not
  // changed by then is looked at again then.
  static constexpr std::uint64_t look_ahead_ticks = 64;

  // `context` is a node's context in this frame, at the frame's moment. Only
  // nodes drawn by their own render hook are held; the rest, and every node
  // whose picture is drawn from something new, get the frame's moment.
  void settle(const qartore::scene::Scene& scene, const qartore::scene::TypeRegistry& registry,
              qartore::renderer::ContextFunction context);
  // `made` (the node's context at the frame's moment) at the node's held moment.
  void hold(qartore::core::NodeId node, qartore::renderer::RenderContext& made) const {
    const auto found = held_.find(node);
    if (found == held_.end()) return;
    made.beat = found->second.at.beat;
    made.time = found->second.at.time;
  }
  // The outlook of the nodes last settled, after the frame at tick `ticks`
  // of the shell's clock (`FrameTimes`): each is asked for its picture at
  // the start of each tick to come, up to `until` when the page changes
  // otherwise by then (a picture is looked at again after that change).
  // What is found is kept until the node's picture or what it is drawn
  // from changes. The `foreseen` nodes' changes are known otherwise: they
  // are not looked at.
  PictureOutlook outlook(const qartore::scene::Scene& scene, const qartore::scene::TypeRegistry& registry,
                         std::uint64_t ticks, std::optional<std::uint64_t> until = std::nullopt,
                         std::span<const qartore::core::NodeId> foreseen = {});

 private:
  struct Moment {
    std::uint64_t beat = 0;
    float time = 0.0f;
  };
  struct Held {
    // Everything but the moment its picture is drawn from.
    std::uint64_t key = 0;
    // The moment the node is handed, and the last one it was compared at.
    Moment at;
    Moment asked;
    // Its picture at `at`, once asked.
    std::optional<std::optional<qartore::renderer::LayerRequest>> picture;
    // Frames left before it is compared again, and the wait after a change.
    std::uint32_t wait = 0;
    std::uint32_t next_wait = 0;
    // The first tick at which its picture differs from the one at `at`,
    // once looked for.
    std::optional<std::uint64_t> changes_at;
  };
  // What a held node's picture is drawn from at the last frame: its
  // context there and what of the moment it selects.
  struct Drawn {
    qartore::renderer::RenderContext context;
    qartore::scene::RenderContextSensitivity sensitivity;
    bool beat_moves = false;
    bool time_moves = false;
  };
  // The scene's identity, content and lookup revisions, and the registry's version.
  using CandidateKey = std::tuple<std::array<std::uint64_t, 3>, qartore::core::ContentVersion>;
  // The nodes that may be held, with what their pictures select (read from
  // the node, so it stands while the scene does).
  struct Candidate {
    qartore::core::NodeId node;
    qartore::scene::RenderContextSensitivity sensitivity;
  };
  struct Candidates {
    std::vector<Candidate> nodes;
    // A node drawn whose picture selects the beat or the time is not held.
    bool unheld_moving = false;
  };
  KeptAnswer<CandidateKey, Candidates> candidates_;
  std::unordered_map<qartore::core::NodeId, Held> held_;
  std::unordered_map<qartore::core::NodeId, Drawn> drawn_;
  bool unheld_moving_ = false;
};

}  // namespace qarto::shell
