// A walk's stack kept on the thread from one walk to the next, so that a
// frame's walks allocate nothing once the stacks have grown. One stack per
// walk open at once: a walk may run inside another (a picture composed
// inside another's collection, a hook that folds while a fold runs). The
// `Tag` keeps walks of one kind apart from walks of another.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

namespace qartore::renderer {

template <typename Item, typename Tag = Item>
class KeptStack {
 public:
  KeptStack() : items(open_stack()) { items.clear(); }
  // Emptied (its storage kept) when the walk ends, so that nothing it held
  // stays held, as shared pictures would.
  ~KeptStack() {
    items.clear();
    --open();
  }
  KeptStack(const KeptStack&) = delete;
  KeptStack& operator=(const KeptStack&) = delete;
  std::vector<Item>& items;

 private:
  // A deque, so that the stacks of the walks still open stay where they are.
  static std::deque<std::vector<Item>>& stacks() {
    thread_local std::deque<std::vector<Item>> kept;
    return kept;
  }
  static std::size_t& open() {
    thread_local std::size_t count = 0;
    return count;
  }
  static std::vector<Item>& open_stack() {
    std::deque<std::vector<Item>>& kept = stacks();
    if (open() == kept.size()) kept.emplace_back();
    return kept[open()++];
  }
};

}  // namespace qartore::renderer
