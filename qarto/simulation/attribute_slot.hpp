// One attribute read from node after node by a hot rule. Nodes made from one
// type share its spec list and hold the same ids, so an id sits at the same
// place in each one's sorted map: the place it was found at last for nodes
// of that spec list is tried first, and confirmed by the id stored there
// (or, for an id the nodes lack, by the ids on either side of where it would
// go), before the map is searched. A few spec lists are remembered, as a rule
// often walks snakes, chickens and vehicles by turns. An answer is always
// the map's own; a node of another layout only costs the search it would
// have cost anyway.
//
// Only ids kept in the map qualify: the engine's core fields (`node.*`) read
// differently through `AttrRead` (defaults, fields outside the map), and a
// slot for one stops the program. A slot is kept by one thread (the rules
// hold theirs `thread_local`); the id must outlive it, as the schema's do.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qartore/attributes/access.hpp"
#include "qartore/attributes/ids.hpp"
#include "qartore/attributes/value.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::simulation {

class AttributeSlot {
 public:
  explicit AttributeSlot(const qartore::attributes::AttributeId& id)
      : id_(&id), size_(id.text().size()), words_(id.text().order_words()) {
    if (id.as_str().starts_with("node.")) qartore::core::fatal("attribute slot for a core node field");
  }
  // The slot keeps the id by reference: a temporary one would not outlive it.
  explicit AttributeSlot(qartore::attributes::AttributeId&&) = delete;

  // `node.stored_attribute(id)`.
  const qartore::attributes::AttributeValue* find(const qartore::scene::SceneNode& node) const {
    const qartore::scene::AttributeMap& map = node.attributes();
    const auto entries = map.begin();
    const std::size_t size = map.size();
    const void* layout = &node.specs();
    std::size_t way = 0;
    while (way < ways && places_[way].layout != layout) ++way;
    if (way < ways && places_[way].at <= size) {
      // Where the id sat, or where it would go: the ids around that place
      // settle that it is absent (the map is sorted).
      const std::size_t at = places_[way].at;
      const int here = at < size ? order_of(entries[static_cast<std::ptrdiff_t>(at)].first) : 1;
      if (here == 0) return &entries[static_cast<std::ptrdiff_t>(at)].second;
      if (here > 0 && (at == 0 || order_of(entries[static_cast<std::ptrdiff_t>(at - 1)].first) < 0)) return nullptr;
    }
    const auto it = map.lower_bound(*id_);
    if (way == ways) {
      way = next_;
      next_ = (next_ + 1) % ways;
    }
    places_[way] = {layout, static_cast<std::size_t>(it - entries)};
    return it != map.end() && it->first == *id_ ? &it->second : nullptr;
  }

  // The same answers as the node's `attr_bool`, `attr_int`, `attr_float` and
  // `attr_str` for the slot's id.
  bool read_bool(const qartore::scene::SceneNode& node, bool fallback) const {
    return qartore::attributes::bool_or(find(node), fallback);
  }
  std::int32_t read_int(const qartore::scene::SceneNode& node, std::int32_t fallback) const {
    return qartore::attributes::int_or(find(node), fallback);
  }
  float read_float(const qartore::scene::SceneNode& node, float fallback) const {
    return qartore::attributes::float_or(find(node), fallback);
  }
  std::string_view read_str(const qartore::scene::SceneNode& node, std::string_view fallback) const {
    const qartore::attributes::AttributeValue* value = find(node);
    const std::string* text = value ? value->get_if<std::string>() : nullptr;
    return text ? std::string_view(*text) : fallback;
  }

 private:
  // How `other` orders against the slot's id (below 0: before it): by the
  // words of their first 16 bytes, which order as the texts do wherever they
  // differ, and by the texts only when those tie.
  int order_of(const qartore::attributes::AttributeId& other) const {
    const qartore::core::SmallString& text = other.text();
    const qartore::core::SmallString::OrderWords words = text.order_words();
    if (words.high != words_.high) return words.high < words_.high ? -1 : 1;
    if (words.low != words_.low) return words.low < words_.low ? -1 : 1;
    if (text.size() == size_ && size_ <= 16) return 0;
    const auto order = text.view() <=> id_->as_str();
    return order < 0 ? -1 : order > 0 ? 1 : 0;
  }

  static constexpr std::size_t ways = 4;
  // Where the id sat, or would go, in the last node of a spec list.
  struct Place {
    const void* layout = nullptr;
    std::size_t at = SIZE_MAX;
  };
  const qartore::attributes::AttributeId* id_;
  std::size_t size_;
  qartore::core::SmallString::OrderWords words_;
  mutable Place places_[ways];
  mutable std::size_t next_ = 0;  // the place replaced next
};

}  // namespace qarto::simulation
