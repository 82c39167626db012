// An answer the shell works out from a few inputs and keeps while they
// stand. The shell asks the same questions every frame (the top page's
// rows, its hosts, what Back does), and most answers walk the scene; the
// key holds everything the answer reads, usually the scene's stamp with
// the top page and the selection.
//
//   KeptAnswer<Key, Value>::get(key, make)  the kept answer, or make()'s, kept
//   KeptAnswer<Key, Value>::key()           what the kept answer was made from
//   KeptAnswer<Key, Value>::forget()        drops the kept answer: the next get makes it anew
#pragma once

#include <optional>
#include <utility>

namespace qarto::shell {

template <class Key, class Value>
class KeptAnswer {
 public:
  // The answer for `key`: the kept one when it was made for an equal key,
  // else `make()`'s, kept for the next call.
  template <class Make>
  const Value& get(const Key& key, Make&& make) {
    if (!key_ || !(*key_ == key)) {
      value_ = std::forward<Make>(make)();
      key_ = key;
    }
    return value_;
  }

  const std::optional<Key>& key() const { return key_; }
  // For an answer that could not be made: asked again, it is made again.
  void forget() { key_.reset(); }

 private:
  std::optional<Key> key_;
  Value value_{};
};

}  // namespace qarto::shell
