// What a parse of an asset's bytes gave, kept for bytes a store lends (the
// program's own tables): the same few built-in assets are read over and over,
// and a kept result costs a comparison, not a parse. A kept result is known
// by its text, not its bytes' address, since a store may lend other text at
// the same address later. Bytes read from files are parsed at every read, so
// an edited file is seen. One instance serves one thread (keep it
// `thread_local`); a result found moves to the back, and the one least
// recently used goes when `most` are kept.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/assets/store.hpp"

namespace qartore::assets {

template <typename T>
class KeptParses {
 public:
  explicit KeptParses(std::size_t most) : most_(most) {}

  // The kept result for lent bytes whose text was parsed before, else
  // `parse(text)`, kept when the bytes are lent.
  template <typename Parse>
  T get(const AssetBytes& bytes, Parse&& parse) {
    const std::string_view text = bytes.chars();
    if (!bytes.is_borrowed()) return parse(text);
    const auto found = std::ranges::find_if(kept_, [&](const Kept& k) { return k.text == text; });
    if (found != kept_.end()) {
      std::rotate(found, found + 1, kept_.end());
      return kept_.back().value;
    }
    T value = parse(text);
    if (kept_.size() >= most_) kept_.erase(kept_.begin());
    kept_.push_back({std::string(text), value});
    return value;
  }

 private:
  struct Kept {
    std::string text;
    T value;
  };
  std::size_t most_;
  std::vector<Kept> kept_;
};

}  // namespace qartore::assets
