// Beats held for pictures that stand still. A node whose picture selects the
// beat has a new render key ten times a second, and every surface it lies on
// is composed again, though most such pictures change at few beats (a snake
// blinks twice in 53). Before a frame is drawn, each such node is asked for
// its picture at the frame's beat; while that is the picture it drew at the
// beat it is held at, it is handed that beat, so its key and the surfaces
// around it stay as they were. What it shows is what the frame's beat shows.
//
//   StillBeats::settle    before a frame: each node's held beat for the frame's
//   StillBeats::beat_for  the beat a node is handed in the frame
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "qarto/shell/kept_answer.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/version.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene_renderer/surface_version.hpp"

namespace qarto::shell {

class StillBeats {
 public:
  // `context` is a node's context in this frame before any beat is held, at
  // the frame's `beat`. Only nodes drawn by their own render hook whose
  // picture selects the beat and not the time are held; the rest, and every
  // node in a frame that changed what it draws from, get the frame's beat.
  void settle(const qartore::scene::Scene& scene, const qartore::scene::TypeRegistry& registry,
              qartore::renderer::ContextFunction context, std::uint64_t beat);
  std::uint64_t beat_for(qartore::core::NodeId node, std::uint64_t beat) const {
    const auto found = held_.find(node);
    return found == held_.end() ? beat : found->second.beat;
  }

 private:
  struct Held {
    // Everything but the beat its picture is drawn from.
    std::uint64_t key = 0;
    std::uint64_t beat = 0;
    // The last beat its picture was compared at.
    std::uint64_t asked = 0;
    // Its picture at `beat`, once asked.
    std::optional<std::optional<qartore::renderer::LayerRequest>> picture;
  };
  // The scene's identity, content and lookup revisions, and the registry's version.
  using CandidateKey = std::tuple<std::array<std::uint64_t, 3>, qartore::core::ContentVersion>;
  KeptAnswer<CandidateKey, std::vector<qartore::core::NodeId>> candidates_;
  std::unordered_map<qartore::core::NodeId, Held> held_;
};

}  // namespace qarto::shell
