// The map every node keeps its attributes in: values by id, ordered by the
// ids' bytes (the order documents are written in), looked up by id or by
// plain text.
//
// A node holds a few dozen attributes and is read far more often than it is
// written, so they sit in one sorted vector: a lookup is a binary search over
// contiguous entries instead of a walk over scattered tree nodes. The price
// is that of any sorted vector: adding or removing an id moves the entries
// after it, and so invalidates every iterator, pointer and reference into the
// map. Replacing the value of an id already present moves nothing.
//
// Lookups are the hottest thing the simulation does (every rule reads a few
// attributes of every node, every step). Beside the entries the map keeps
// each id's first 16 bytes as two big-endian words, so the search compares
// integers in one small array and reads an id's text only when those words
// tie (ids of one family share a prefix, but rarely 16 bytes of it).
//
// Readers that look one id up in node after node hold it as an
// `AttributeKey` (below): its words made once, and the place it was found at
// last tried before any search.
//
// The interface is the part of std::map's that callers use: find, contains,
// count, lower_bound, the insertions (emplace, try_emplace, insert,
// insert_or_assign, operator[]), erase, ordered iteration and equality.
// Entries are pairs with a mutable key: changing a key through an iterator
// breaks the order, so do not.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "qartore/attributes/ids.hpp"
#include "qartore/attributes/value.hpp"
#include "qartore/core/small_string.hpp"

namespace qartore::attributes {

// An id held for lookups repeated across many maps: a reader's own, made once
// (`static const AttributeKey frame{AttributeId("sprite.frame")};`) and passed
// wherever an id is taken, to `AttributeMap::find` and to the holders'
// `stored_attribute` and `peek_attribute` for the fast road.
//
// Maps made from one spec list hold the same ids in the same places, so the
// place the id was found at last in a map of the same size is tried first and
// confirmed by the entry there (its words, length and any bytes past 16), or
// for an absent id by the words on either side; only then is the map
// searched. A few sizes are remembered at once, as readers walk snakes,
// chickens and vehicles by turns. An answer is always the map's own: a
// remembered place that no longer fits costs the search it would have cost
// anyway. The places are atomic words, so one key may serve several threads.
class AttributeKey {
 public:
  explicit AttributeKey(AttributeId id) : id_(std::move(id)), words_(id_.text().order_words()) {}
  // A copy starts with no places of its own.
  AttributeKey(const AttributeKey& other) : id_(other.id_), words_(other.words_) {}
  AttributeKey& operator=(const AttributeKey&) = delete;

  const AttributeId& id() const noexcept { return id_; }
  // Wherever an id is taken a key serves, by its id.
  operator const AttributeId&() const noexcept { return id_; }  // NOLINT: implicit by design
  std::string_view as_str() const noexcept { return id_.as_str(); }

 private:
  friend class AttributeMap;
  static constexpr std::size_t places = 8;

  // Kept one up, so that a zero word (nothing remembered) reads as a place past any map.
  std::size_t place_for(std::size_t map_size) const noexcept {
    return std::uint32_t{places_[map_size % places].load(std::memory_order_relaxed) - 1};
  }
  void remember(std::size_t map_size, std::size_t at) const noexcept {
    places_[map_size % places].store(static_cast<std::uint32_t>(at + 1), std::memory_order_relaxed);
  }

  AttributeId id_;
  core::SmallString::OrderWords words_;
  mutable std::array<std::atomic<std::uint32_t>, places> places_{};
};

class AttributeMap {
 public:
  using key_type = AttributeId;
  using mapped_type = AttributeValue;
  using value_type = std::pair<AttributeId, AttributeValue>;
  using Storage = std::vector<value_type>;
  using iterator = Storage::iterator;
  using const_iterator = Storage::const_iterator;
  using size_type = std::size_t;

  AttributeMap() = default;
  // Of two entries with the same id the first stays, as std::map's would.
  AttributeMap(std::initializer_list<value_type> entries) { insert(entries.begin(), entries.end()); }
  template <std::input_iterator It>
  AttributeMap(It first, It last) {
    insert(first, last);
  }

  iterator begin() noexcept { return entries_.begin(); }
  iterator end() noexcept { return entries_.end(); }
  const_iterator begin() const noexcept { return entries_.begin(); }
  const_iterator end() const noexcept { return entries_.end(); }
  const_iterator cbegin() const noexcept { return entries_.cbegin(); }
  const_iterator cend() const noexcept { return entries_.cend(); }

  size_type size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  void clear() noexcept {
    entries_.clear();
    prefixes_.clear();
  }
  void reserve(size_type n) {
    entries_.reserve(n);
    prefixes_.reserve(n);
  }

  // Lookups take an id or anything that reads as text (a string_view, a literal).
  template <typename K>
  iterator lower_bound(const K& key) {
    return begin() + (cfind_lower(key) - cbegin());
  }
  template <typename K>
  const_iterator lower_bound(const K& key) const {
    return cfind_lower(key);
  }
  template <typename K>
  iterator find(const K& key) {
    return begin() + (std::as_const(*this).find(key) - cbegin());
  }
  template <typename K>
  const_iterator find(const K& key) const {
    const std::string_view text = text_of(key);
    const Prefix want = prefix_of_key(key);
    const std::size_t at = lower_index(text, want);
    if (at == size() || prefixes_[at] != want || !same_text(entries_[at].first.as_str(), text)) return cend();
    return cbegin() + static_cast<std::ptrdiff_t>(at);
  }
  // The fast road: the key's remembered place first (see AttributeKey).
  const_iterator find(const AttributeKey& key) const {
    return cbegin() + static_cast<std::ptrdiff_t>(find_index(key));
  }
  iterator find(const AttributeKey& key) { return begin() + static_cast<std::ptrdiff_t>(find_index(key)); }
  // For readers that keep their own places (an id's place in maps of one
  // layout): the index of the entry for `text`, whose words are `words`
  // (`SmallString::order_words`), or size() when there is none. `place`,
  // where the id sat or would go in a map laid out alike, is tried first and
  // confirmed by the words there and before it; it is left where the id is
  // or would go. Any `place` is safe: one that does not fit costs a search.
  std::size_t find_near(std::string_view text, const core::SmallString::OrderWords& words,
                        std::size_t& place) const {
    const std::size_t n = size();
    if (place < n) {
      const Prefix& have = prefixes_[place];
      if (have == words) {
        if (same_text(entries_[place].first.as_str(), text)) return place;
      } else if (words_below(words, have) && (place == 0 || words_below(prefixes_[place - 1], words))) {
        return n;
      }
    } else if (place == n && (n == 0 || words_below(prefixes_[n - 1], words))) {
      return n;
    }
    place = lower_index(text, words);
    if (place == n || prefixes_[place] != words || !same_text(entries_[place].first.as_str(), text)) return n;
    return place;
  }
  template <typename K>
  bool contains(const K& key) const {
    return find(key) != cend();
  }
  template <typename K>
  size_type count(const K& key) const {
    return contains(key) ? 1 : 0;
  }

  // Adds the entry unless the id is present; the bool says whether it was added.
  template <typename... Args>
  std::pair<iterator, bool> try_emplace(const AttributeId& id, Args&&... args) {
    const iterator it = lower_bound(id);
    if (it != end() && it->first == id) return {it, false};
    const Prefix prefix = prefix_of_key(id);
    const iterator added = entries_.emplace(it, std::piecewise_construct, std::forward_as_tuple(id),
                                            std::forward_as_tuple(std::forward<Args>(args)...));
    prefixes_.insert(prefixes_.begin() + (added - begin()), prefix);
    return {added, true};
  }
  template <typename... Args>
  std::pair<iterator, bool> try_emplace(AttributeId&& id, Args&&... args) {
    const iterator it = lower_bound(id);
    if (it != end() && it->first == id) return {it, false};
    const Prefix prefix = prefix_of_key(id);
    const iterator added = entries_.emplace(it, std::piecewise_construct, std::forward_as_tuple(std::move(id)),
                                            std::forward_as_tuple(std::forward<Args>(args)...));
    prefixes_.insert(prefixes_.begin() + (added - begin()), prefix);
    return {added, true};
  }
  template <typename V>
  std::pair<iterator, bool> emplace(AttributeId id, V&& value) {
    return try_emplace(std::move(id), std::forward<V>(value));
  }
  std::pair<iterator, bool> insert(value_type entry) {
    return try_emplace(std::move(entry.first), std::move(entry.second));
  }
  template <std::input_iterator It>
  void insert(It first, It last) {
    for (; first != last; ++first) insert(value_type(*first));
  }
  // Stores `value` under `id`, replacing what was there; the bool says whether the id is new.
  template <typename V>
  std::pair<iterator, bool> insert_or_assign(AttributeId id, V&& value) {
    const auto [it, added] = try_emplace(std::move(id), std::forward<V>(value));
    if (!added) it->second = std::forward<V>(value);
    return {it, added};
  }
  AttributeValue& operator[](AttributeId id) { return try_emplace(std::move(id)).first->second; }

  iterator erase(const_iterator at) {
    prefixes_.erase(prefixes_.begin() + (at - cbegin()));
    return entries_.erase(at);
  }
  template <typename K>
  requires(!std::same_as<K, iterator> && !std::same_as<K, const_iterator>)
  size_type erase(const K& key) {
    const const_iterator it = find(key);
    if (it == cend()) return 0;
    erase(it);
    return 1;
  }

  friend bool operator==(const AttributeMap&, const AttributeMap&) = default;

 private:
  template <typename K>
  static std::string_view text_of(const K& key) {
    if constexpr (std::same_as<K, AttributeId> || std::same_as<K, AttributeKey>) {
      return key.as_str();
    } else {
      return std::string_view(key);
    }
  }
  // The first 16 bytes of an id, big-endian, padded with zero bytes: words
  // order as the texts do wherever they differ, since a zero pad sorts before
  // any byte a longer text has there. Equal words leave the order open (the
  // texts may differ later, or one may end in zero bytes): the text decides.
  // An id key brings its words ready to load; plain text is copied out.
  using Prefix = core::SmallString::OrderWords;
  static Prefix prefix_of(std::string_view text) noexcept {
    unsigned char bytes[16] = {};
    if (!text.empty()) std::memcpy(bytes, text.data(), text.size() < 16 ? text.size() : 16);
    std::uint64_t words[2] = {0, 0};
    for (std::size_t i = 0; i < 16; ++i) words[i / 8] |= std::uint64_t{bytes[i]} << (56 - 8 * (i % 8));
    return {words[0], words[1]};
  }
  template <typename K>
  static Prefix prefix_of_key(const K& key) noexcept {
    if constexpr (std::same_as<K, AttributeId>) {
      return key.text().order_words();
    } else if constexpr (std::same_as<K, AttributeKey>) {
      return key.words_;
    } else {
      return prefix_of(std::string_view(key));
    }
  }
  // Two texts with the same words and the same size are the same text up to
  // 16 bytes; past that the rest decides.
  static bool same_text(std::string_view have, std::string_view want) noexcept {
    return have.size() == want.size() && (want.size() <= 16 || have.substr(16) == want.substr(16));
  }

  // The first entry not less than the key: a search over the words alone
  // (no branch to mispredict), then, among entries whose words tie, their texts.
  template <typename K>
  const_iterator cfind_lower(const K& key) const {
    return cbegin() + static_cast<std::ptrdiff_t>(lower_index(text_of(key), prefix_of_key(key)));
  }
  std::size_t lower_index(std::string_view text, Prefix want) const {
    const std::size_t n = prefixes_.size();
    std::size_t first = 0;
    if (n > 0) {
      const Prefix* base = prefixes_.data();
      std::size_t len = n;
      const auto below = [&](const Prefix& have) {
        return (have.high < want.high) | ((have.high == want.high) & (have.low < want.low));
      };
      while (len > 1) {
        const std::size_t half = len / 2;
        base += below(base[half - 1]) ? half : 0;
        len -= half;
      }
      first = static_cast<std::size_t>(base - prefixes_.data()) + (below(*base) ? 1 : 0);
    }
    while (first < n && prefixes_[first] == want) {
      const std::string_view have = entries_[first].first.as_str();
      if (same_text(have, text) || !(have < text)) break;
      ++first;
    }
    return first;
  }

  // The index of the key's entry, or size() when it has none.
  std::size_t find_index(const AttributeKey& key) const {
    const std::size_t n = size();
    const std::string_view text = key.as_str();
    const Prefix want = key.words_;
    const std::size_t place = key.place_for(n);
    if (place < n) {
      const Prefix have = prefixes_[place];
      if (have == want) {
        if (same_text(entries_[place].first.as_str(), text)) return place;
      } else if (words_below(want, have) && (place == 0 || words_below(prefixes_[place - 1], want))) {
        // Between two entries whose words alone order them around the key.
        return n;
      }
    } else if (place == n && n > 0 && words_below(prefixes_[n - 1], want)) {
      return n;
    }
    const std::size_t at = lower_index(text, want);
    key.remember(n, at);
    if (at == n || prefixes_[at] != want || !same_text(entries_[at].first.as_str(), text)) return n;
    return at;
  }
  static bool words_below(const Prefix& a, const Prefix& b) noexcept {
    return a.high < b.high || (a.high == b.high && a.low < b.low);
  }

  Storage entries_;
  std::vector<Prefix> prefixes_;  // one per entry, in step with it
};

// The form of an ordered map: {AttributeId("a"): Int(1)}
inline core::DebugRepr debug_repr(const AttributeMap& map) {
  std::vector<std::pair<core::DebugRepr, core::DebugRepr>> entries;
  entries.reserve(map.size());
  for (const auto& [id, value] : map) entries.emplace_back(debug_repr(id), debug_repr(value));
  return core::DebugRepr::map(std::move(entries));
}

}  // namespace qartore::attributes
