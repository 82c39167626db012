// What an effect's hooks read from their node's attributes, kept while the
// node stands: the renderer asks a node for its sources and its request at
// every frame it draws, while the attributes change only when a page does.
//
// An answer is kept per scene identity and node id, with the node's subtree
// stamp (moved by every change of the node, and of anything below it); a
// node never stamped is read afresh each time. Names are kept as names: the
// nodes they resolve to move with names and structure elsewhere in the
// scene, which a game changes at every step, and the scene keeps those
// answers itself. Each hook keeps its own table, `thread_local`, as render
// caches are; a scene has a few effect nodes, so the table is small and
// searched in order, and the oldest entry makes room.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "qartore/core/ids.hpp"
#include "qartore/core/version.hpp"
#include "qartore/scene/graph.hpp"

namespace qartore::effect {

template <typename Reads>
class KeptReads {
 public:
  // The reads of node `id`: the kept ones while they stand, else `read(node)` kept.
  template <typename Read>
  const Reads& get(const scene::Scene& scene, core::NodeId id, const scene::SceneNode& node, Read&& read) {
    const std::uint64_t stamp = scene.subtree_version(id);
    if (stamp == 0) {
      scratch_ = read(node);
      return *scratch_;
    }
    const Key key{scene.identity(), id, stamp};
    for (Entry& entry : entries_) {
      if (entry.reads && entry.key == key) return *entry.reads;
    }
    Entry& entry = entries_[next_];
    next_ = (next_ + 1) % entries_.size();
    entry.key = key;
    entry.reads = read(node);
    return *entry.reads;
  }

 private:
  struct Key {
    core::ContentVersion scene;
    core::NodeId id;
    std::uint64_t stamp = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct Entry {
    Key key;
    std::optional<Reads> reads;
  };
  std::array<Entry, 8> entries_{};
  std::size_t next_ = 0;
  std::optional<Reads> scratch_;
};

}  // namespace qartore::effect
