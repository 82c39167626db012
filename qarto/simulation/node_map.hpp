// A small map from node ids to values, kept as one vector sorted by id: what
// a step keeps per snake. A world has a handful of snakes, and the map is
// built afresh several times a step, so one block of memory for all of them
// beats a hash table's node per entry. Iteration is in id order.
//
// The interface is the part of std::map's that callers use: find, contains,
// at, emplace, insert_or_assign, erase by id, size, ordered iteration and
// equality. Adding or removing an id moves the entries after it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "qartore/core/fatal.hpp"
#include "qartore/core/ids.hpp"

namespace qarto::simulation {

template <typename T>
class NodeMap {
 public:
  using value_type = std::pair<qartore::core::NodeId, T>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void reserve(std::size_t n) { entries_.reserve(n); }
  void clear() { entries_.clear(); }

  iterator find(qartore::core::NodeId id) {
    const auto it = lower(id);
    return it != end() && it->first == id ? it : end();
  }
  const_iterator find(qartore::core::NodeId id) const { return const_cast<NodeMap&>(*this).find(id); }
  bool contains(qartore::core::NodeId id) const { return find(id) != end(); }
  const T& at(qartore::core::NodeId id) const {
    const auto it = find(id);
    if (it == end()) qartore::core::fatal("node map entry");
    return it->second;
  }

  // Adds the entry unless the id is present; the bool says whether it was added.
  template <typename V>
  std::pair<iterator, bool> emplace(qartore::core::NodeId id, V&& value) {
    const auto it = lower(id);
    if (it != end() && it->first == id) return {it, false};
    return {entries_.emplace(it, id, std::forward<V>(value)), true};
  }
  template <typename V>
  std::pair<iterator, bool> insert_or_assign(qartore::core::NodeId id, V&& value) {
    const auto it = lower(id);
    if (it != end() && it->first == id) {
      it->second = std::forward<V>(value);
      return {it, false};
    }
    return {entries_.emplace(it, id, std::forward<V>(value)), true};
  }
  std::size_t erase(qartore::core::NodeId id) {
    const auto it = find(id);
    if (it == end()) return 0;
    entries_.erase(it);
    return 1;
  }

  friend bool operator==(const NodeMap&, const NodeMap&) = default;

 private:
  iterator lower(qartore::core::NodeId id) {
    return std::lower_bound(entries_.begin(), entries_.end(), id,
                            [](const value_type& entry, qartore::core::NodeId key) { return entry.first < key; });
  }

  std::vector<value_type> entries_;
};

}  // namespace qarto::simulation
