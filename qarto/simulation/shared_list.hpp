// An immutable list shared by reference count: copies of a value that holds
// one cost a count, not the list. Equal lists compare by their items; two
// handles to the same list are equal at once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace qarto::simulation {

template <typename T>
class SharedList {
 public:
  SharedList() = default;
  // Takes the items; an empty list allocates nothing.
  explicit SharedList(std::vector<T> items)
      : items_(items.empty() ? nullptr : std::make_shared<const std::vector<T>>(std::move(items))) {}

  std::span<const T> span() const { return items_ ? std::span<const T>(*items_) : std::span<const T>(); }
  std::size_t size() const { return items_ ? items_->size() : 0; }
  bool empty() const { return size() == 0; }
  const T& operator[](std::size_t i) const { return (*items_)[i]; }
  std::vector<T> to_vector() const { return items_ ? *items_ : std::vector<T>(); }

  friend bool operator==(const SharedList& a, const SharedList& b) {
    if (a.items_ == b.items_) return true;
    return std::ranges::equal(a.span(), b.span());
  }

 private:
  std::shared_ptr<const std::vector<T>> items_;
};

}  // namespace qarto::simulation
