// Which scene, at which structure, a memo was filled from. A scene's
// identity is drawn fresh for every scene and every copy, and its lookup
// counter moves with every add, remove, reparent and retyping: while both
// stand, which nodes exist, where they hang and what type each has stand
// too, so lists of nodes found by walking the world can be kept. A node id
// is never given twice in one scene, so what is kept of one node stays its
// own for as long as the scene's identity stands.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "qartore/scene/graph.hpp"

namespace qarto::simulation {

class SceneStamp {
 public:
  // The memo was filled from this scene as it stands now.
  bool holds(const qartore::scene::Scene& scene) const {
    return identity_ != 0 && identity_ == scene.identity().identity && lookup_ == scene.lookup_version();
  }
  // The memo is (about to be) filled from the scene as it stands.
  void keep(const qartore::scene::Scene& scene) {
    identity_ = scene.identity().identity;
    lookup_ = scene.lookup_version();
  }
  // Holds no scene: the memo is filled from nothing yet, or was left half made.
  void forget() { identity_ = 0; }
  // Keeps the scene when it does not hold it; true when it did not, and
  // whatever the memo kept under the old stamp is to be dropped.
  bool renew(const qartore::scene::Scene& scene) {
    if (holds(scene)) return false;
    keep(scene);
    return true;
  }

 private:
  std::uint64_t identity_ = 0;  // identities start at 1: 0 holds nothing
  std::uint64_t lookup_ = 0;
};

// A thread's memos of the last few scenes asked about, the one used last
// first: a program steps a game and the page behind it by turns, and one
// memo alone was filled afresh at every turn.
template <typename Memo, std::size_t Ways = 2>
class SceneMemos {
 public:
  // The memo of the scene (made empty when none is kept for it, in place of
  // the one used longest ago); its own stamp tells whether it still holds.
  Memo& of(const qartore::scene::Scene& scene) {
    const std::uint64_t identity = scene.identity().identity;
    auto found = std::ranges::find(ways_, identity, &Way::identity);
    if (found == ways_.end()) {
      found = ways_.end() - 1;
      *found = Way{identity, Memo{}};
    }
    std::rotate(ways_.begin(), found, found + 1);
    return ways_.front().memo;
  }

 private:
  struct Way {
    std::uint64_t identity = 0;
    Memo memo;
  };
  std::array<Way, Ways> ways_;
};

}  // namespace qarto::simulation
