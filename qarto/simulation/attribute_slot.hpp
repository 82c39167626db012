// One attribute read from node after node by a hot rule. Nodes made from one
// type share its spec list and hold the same ids, so an id sits at the same
// place in each one's sorted map: the place it was found at last for nodes
// of that spec list and map size is tried first, and confirmed by the words
// the map keeps for the entry there (or, for an id the nodes lack, for the
// entries on either side of where it would go), before the map is searched.
// Many spec lists are remembered, as a rule often walks snakes, chickens,
// walls and vehicles by turns. An answer is always the map's own; a node of
// another layout only costs the search it would have cost anyway.
//
// Only ids kept in the map qualify: the engine's core fields (`node.*`) read
// differently through `AttrRead` (defaults, fields outside the map), and a
// slot for one stops the program. A slot is kept by one thread (the rules
// hold theirs `thread_local`); the id must outlive it, as the schema's do.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "qartore/attributes/access.hpp"
#include "qartore/attributes/ids.hpp"
#include "qartore/attributes/value.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::simulation {

// Past any spec list: `SceneNode::writes_of` counts nothing there.
inline constexpr std::size_t undeclared_spec = SIZE_MAX;

// The index in `node.specs()` of the spec that declares `id`, to count the
// node's writes of it by (`SceneNode::writes_of`); `undeclared_spec` when the
// node's type does not declare it (a node then never holds it).
inline std::size_t spec_index(const qartore::scene::SceneNode& node, const qartore::attributes::AttributeId& id) {
  const auto& specs = node.specs();
  const auto found = std::ranges::find(specs, id, &qartore::attributes::AttributeSpec::id);
  return found == specs.end() ? undeclared_spec : static_cast<std::size_t>(found - specs.begin());
}

// What a node held of one attribute when a rule read it, without the value:
// a node holds an attribute only when its type declares it, and each change
// of it is counted (`SceneNode::writes_of`), so while the count stands the
// value does. A retyping restarts the counts and moves the scene's lookup
// counter, which the stamp keeps too: then it no longer holds, and neither
// after other changes of names or structure (rare beside the writes of
// moving nodes at every step), when the rule reads the value again.
struct WrittenStamp {
  std::uint64_t lookup_version = 0;
  const void* specs = nullptr;  // null: nothing kept
  std::size_t specs_size = 0;
  std::size_t index = undeclared_spec;
  std::uint64_t writes = 0;

  static WrittenStamp of(const qartore::scene::Scene& scene, const qartore::scene::SceneNode& node,
                         const qartore::attributes::AttributeId& id) {
    const std::size_t index = spec_index(node, id);
    return {scene.lookup_version(), &node.specs(), node.specs().size(), index, node.writes_of(index)};
  }
  // The stamp taken again; the place of the id is looked for only in
  // another spec list (a changing scene moves the lookup counter often).
  void renew(const qartore::scene::Scene& scene, const qartore::scene::SceneNode& node,
             const qartore::attributes::AttributeId& id) {
    // The same list, confirmed by its size and the id at the place, as one
    // made since may sit at a freed one's address.
    const auto& now = node.specs();
    if (specs != &now || now.size() != specs_size || (index != undeclared_spec && now[index].id != id)) {
      *this = of(scene, node, id);
      return;
    }
    lookup_version = scene.lookup_version();
    writes = node.writes_of(index);
  }
  // The attribute holds the value it held when the stamp was taken.
  bool holds(const qartore::scene::Scene& scene, const qartore::scene::SceneNode& node) const {
    return specs == &node.specs() && lookup_version == scene.lookup_version() && writes == node.writes_of(index);
  }
};

class AttributeSlot {
 public:
  explicit AttributeSlot(const qartore::attributes::AttributeId& id) : id_(&id), words_(id.text().order_words()) {
    if (id.as_str().starts_with("node.")) qartore::core::fatal("attribute slot for a core node field");
  }
  // The slot keeps the id by reference: a temporary one would not outlive it.
  explicit AttributeSlot(qartore::attributes::AttributeId&&) = delete;

  // `node.stored_attribute(id)`.
  const qartore::attributes::AttributeValue* find(const qartore::scene::SceneNode& node) const {
    const qartore::scene::AttributeMap& map = node.attributes();
    const void* layout = &node.specs();
    const std::size_t size = map.size();
    // A node of the spec list with one more id (a name, say) holds the ids
    // after it one place on: its place is kept apart, by the map's size.
    Place* const set = places_[set_of(layout, size)];
    if (!(set[0].layout == layout && set[0].size == size)) {
      if (set[1].layout == layout && set[1].size == size) {
        std::swap(set[0], set[1]);
      } else {
        set[1] = set[0];
        set[0] = {layout, static_cast<std::uint32_t>(size), unknown};
      }
    }
    std::size_t place = set[0].at;
    const std::size_t at = map.find_near(id_->as_str(), words_, place);
    set[0].at = static_cast<std::uint32_t>(place);
    return at == size ? nullptr : &map.begin()[static_cast<std::ptrdiff_t>(at)].second;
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
  // Where the id sat, or would go, in the last map of a spec list and size
  // read. Kept in sets of two chosen by those, the one used last first: a
  // rule walks nodes of several types by turns, and two that meet in a set
  // still keep their places.
  static constexpr std::size_t sets = 16;
  static constexpr std::uint32_t unknown = UINT32_MAX;  // past any map: searched
  struct Place {
    const void* layout = nullptr;
    std::uint32_t size = 0;
    std::uint32_t at = unknown;
  };
  static std::size_t set_of(const void* layout, std::size_t size) noexcept {
    const std::uint64_t mixed = (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(layout)) + size) *
                                0x9e3779b97f4a7c15ull;
    return static_cast<std::size_t>(mixed >> 60);
  }

  const qartore::attributes::AttributeId* id_;
  qartore::core::SmallString::OrderWords words_;
  mutable Place places_[sets][2];
};

}  // namespace qarto::simulation
