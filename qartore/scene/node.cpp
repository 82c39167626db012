// Scene nodes: creation, copies, and the attribute rules. The nine core
// attributes live in node fields (or, for name, direction and layer, in the
// map once set); every other attribute lives in the map and must be declared
// by the node's specs. Equal writes change nothing and count nothing.
#include "qartore/scene/node.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "qartore/core/fatal.hpp"
#include "qartore/scene/layout.hpp"

namespace qartore::scene {

using attributes::AttributeError;
using attributes::AttributeId;
using attributes::AttributeKey;
using attributes::AttributeKind;
using attributes::AttributeResult;
using attributes::AttributeSpec;
using attributes::AttributeValue;
using attributes::EditorHint;
using attributes::KindIndex;
using attributes::NodeTypeId;
using core::Box3i;
using core::Vec3i;

namespace {

constexpr std::string_view name_text = "node.name";
constexpr std::string_view direction_text = "node.direction";
constexpr std::string_view layer_text = "node.layer";
constexpr std::string_view default_direction = "right";
constexpr std::array<std::string_view, 4> direction_choices{"right", "down", "left", "up"};
// The spec index of a core attribute kept in the map: it has none.
constexpr std::size_t no_spec = SIZE_MAX;

enum class CoreAttribute : std::uint8_t {
  None,
  Type,
  Name,
  Direction,
  Layer,
  LocalPosition,
  Bounds,
  ClipChildren,
  RenderFlipX,
  RenderFlipY,
};

// Core ids are told apart by length first, so other ids cost one comparison.
CoreAttribute core_attribute(const AttributeId& id) {
  const std::string_view text = id.as_str();
  switch (text.size()) {
    case 9:
      if (text == "node.type") return CoreAttribute::Type;
      if (text == name_text) return CoreAttribute::Name;
      break;
    case 10:
      if (text == layer_text) return CoreAttribute::Layer;
      break;
    case 11:
      if (text == "node.bounds") return CoreAttribute::Bounds;
      break;
    case 14:
      if (text == direction_text) return CoreAttribute::Direction;
      break;
    case 18:
      if (text == "node.clip_children") return CoreAttribute::ClipChildren;
      if (text == "node.render_flip_x") return CoreAttribute::RenderFlipX;
      if (text == "node.render_flip_y") return CoreAttribute::RenderFlipY;
      break;
    case 19:
      if (text == "node.local_position") return CoreAttribute::LocalPosition;
      break;
    default:
      break;
  }
  return CoreAttribute::None;
}

// Whether a key may name a core attribute, whose value may live outside the
// map: every one of them is "node." something.
bool maybe_core(const AttributeKey& key) { return key.as_str().starts_with("node."); }

// Name and direction live in the map once set, and rules read a snake's
// direction at every step: they are looked up by a key, not by text.
const AttributeKey& name_key() {
  static const AttributeKey key{AttributeId(name_text)};
  return key;
}
const AttributeKey& direction_key() {
  static const AttributeKey key{AttributeId(direction_text)};
  return key;
}

AttributeSpec make_spec(std::string_view id, std::string_view label, AttributeKind kind, AttributeValue value,
                        EditorHint hint = EditorHint::plain(), std::uint8_t runtime_state = 0) {
  return AttributeSpec{AttributeId(id), label, kind, std::move(value), hint, runtime_state};
}

// Layout child attributes, then the animators' saved base.
const std::vector<AttributeSpec>& common_prefix() {
  static const std::vector<AttributeSpec> prefix = [] {
    std::vector<AttributeSpec> specs = layout_child_attributes();
    specs.push_back(make_spec("animator.base", "animator base", KindIndex::Vec3i, AttributeValue(Vec3i{}),
                              EditorHint::of(EditorHint::Kind::Position), 1));
    specs.push_back(make_spec("animator.base_valid", "animator base valid", KindIndex::Bool, AttributeValue(false),
                              EditorHint::plain(), 1));
    return specs;
  }();
  return prefix;
}

AttributeMap defaults_in_order(const std::vector<AttributeSpec>& specs);

// What every node made from one type spec list starts with: its full spec
// list (shared: no node ever changes it) and its attribute defaults.
struct NodeStart {
  std::shared_ptr<const std::vector<AttributeSpec>> specs;
  AttributeMap defaults;
};

// Labels and choices are program-lifetime texts, nearly always the very same
// bytes in both lists: their places are compared before their contents.
bool same_text(std::string_view a, std::string_view b) {
  return (a.data() == b.data() && a.size() == b.size()) || a == b;
}

// What `==` says of two specs, the cheap fields first.
bool same_spec(const AttributeSpec& a, const AttributeSpec& b) {
  if (a.runtime_state != b.runtime_state || a.kind != b.kind || a.editor_hint.kind != b.editor_hint.kind) return false;
  const auto& ac = a.editor_hint.choices;
  const auto& bc = b.editor_hint.choices;
  if (ac.size() != bc.size()) return false;
  if (ac.data() != bc.data() && !std::ranges::equal(ac, bc)) return false;
  return a.id == b.id && same_text(a.label, b.label) && a.default_value == b.default_value;
}

// Lists of one node type share the common attributes in front, so the ends
// are compared first.
bool same_specs(const std::vector<AttributeSpec>& a, const std::vector<AttributeSpec>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = a.size(); i-- > 0;) {
    if (!same_spec(a[i], b[i])) return false;
  }
  return true;
}

// A later spec wins on a shared id. Every node of a type starts from the
// same specs and defaults, and a game's page is built from hundreds of nodes
// of a few types: copying the spec list and working the map out (ordering
// the ids, then filling it) was most of making a node, so the starts of the
// type lists last used are kept per thread and their spec lists shared.
const NodeStart& start_of(const std::vector<AttributeSpec>& type_specs) {
  struct Kept {
    std::vector<AttributeSpec> type_specs;
    NodeStart start;
  };
  constexpr std::size_t most_kept = 64;
  thread_local std::vector<Kept> kept;
  // Nodes of one type tend to come in runs: the list found last is tried first.
  thread_local std::size_t last_found = 0;
  if (last_found < kept.size() && same_specs(kept[last_found].type_specs, type_specs)) return kept[last_found].start;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i != last_found && same_specs(kept[i].type_specs, type_specs)) {
      last_found = i;
      return kept[i].start;
    }
  }
  auto specs = std::make_shared<const std::vector<AttributeSpec>>(common_property_attributes(type_specs));
  AttributeMap defaults = defaults_in_order(*specs);
  if (kept.size() == most_kept) kept.erase(kept.begin());
  kept.push_back({type_specs, NodeStart{std::move(specs), std::move(defaults)}});
  last_found = kept.size() - 1;
  return kept.back().start;
}

// The specs are put in id order first, so that each entry lands at the
// map's end instead of moving those after it.
AttributeMap defaults_in_order(const std::vector<AttributeSpec>& specs) {
  std::vector<const AttributeSpec*> ordered;
  ordered.reserve(specs.size());
  for (const AttributeSpec& spec : specs) ordered.push_back(&spec);
  std::ranges::stable_sort(ordered, std::less<>{}, [](const AttributeSpec* spec) { return spec->id.as_str(); });
  AttributeMap map;
  map.reserve(ordered.size());
  for (const AttributeSpec* spec : ordered) map.insert_or_assign(spec->id, spec->default_value);
  return map;
}

const AttributeSpec* find_spec(const std::vector<AttributeSpec>& specs, const AttributeId& id) {
  const auto it = std::ranges::find(specs, id, &AttributeSpec::id);
  return it == specs.end() ? nullptr : &*it;
}

// The spec `find_spec` finds for a write, remembered per thread by spec list
// and id: the simulation writes the same few attributes of the same types at
// every step, and searching a type's specs read a line of memory or more for
// each write. A remembered list is held, so its address names it alone.
//
// Maps made from one spec list hold its ids at the same places, so the entry
// also keeps where the id sat in the last map written through it: the next
// write to a node of that list finds its value there without a search.
struct WrittenSpec {
  std::shared_ptr<const std::vector<AttributeSpec>> specs;
  AttributeId id;
  const AttributeSpec* spec = nullptr;
  core::SmallString::OrderWords words{};
  std::size_t place = SIZE_MAX;  // past any map: searched
};

WrittenSpec* written_spec(const std::shared_ptr<const std::vector<AttributeSpec>>& specs, const AttributeId& id) {
  thread_local std::array<WrittenSpec, 64> remembered;
  const std::string_view text = id.as_str();
  std::uint64_t mixed = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(specs.get())) + text.size();
  if (!text.empty()) {
    mixed += static_cast<unsigned char>(text.back()) * 0x100u + static_cast<unsigned char>(text[text.size() / 2]);
  }
  WrittenSpec& slot = remembered[static_cast<std::size_t>((mixed * 0x9e3779b97f4a7c15ull) >> 58)];
  if (slot.specs == specs && slot.id == id) return &slot;
  const AttributeSpec* spec = find_spec(*specs, id);
  if (!spec) return nullptr;
  slot = {specs, id, spec, id.text().order_words(), SIZE_MAX};
  return &slot;
}

std::unexpected<AttributeError> wrong_kind(const AttributeId& id, AttributeKind expected,
                                           const AttributeValue& value) {
  return std::unexpected(AttributeError::wrong_kind(id, expected, value.kind()));
}

}  // namespace

core::DebugRepr debug_repr(const RuntimeCache& cache) {
  return core::DebugRepr::record("RuntimeCache", {core::debug_field("entries", std::uint64_t{cache.size()})});
}

const AttributeId& attr_node_type() { static const AttributeId id("node.type"); return id; }
const AttributeId& attr_node_name() { static const AttributeId id(name_text); return id; }
const AttributeId& attr_node_direction() { static const AttributeId id(direction_text); return id; }
const AttributeId& attr_layer() { static const AttributeId id(layer_text); return id; }
const AttributeId& attr_local_position() { static const AttributeId id("node.local_position"); return id; }
const AttributeId& attr_bounds() { static const AttributeId id("node.bounds"); return id; }
const AttributeId& attr_clip_children() { static const AttributeId id("node.clip_children"); return id; }
const AttributeId& attr_render_flip_x() { static const AttributeId id("node.render_flip_x"); return id; }
const AttributeId& attr_render_flip_y() { static const AttributeId id("node.render_flip_y"); return id; }
const AttributeId& attr_render_boundary() { static const AttributeId id("node.render_boundary"); return id; }
const AttributeId& attr_animator_base() { static const AttributeId id("animator.base"); return id; }
const AttributeId& attr_animator_base_valid() { static const AttributeId id("animator.base_valid"); return id; }

NodeTypeId root_node_type() { return NodeTypeId("scene.root"); }
NodeTypeId default_node_type() { return NodeTypeId("scene.node"); }
NodeTypeId page_node_type() { return NodeTypeId("scene.page"); }

const std::vector<AttributeSpec>& core_node_attributes() {
  static const std::vector<AttributeSpec> specs{
      make_spec("node.type", "type", KindIndex::NodeTypeId, AttributeValue(default_node_type()),
                EditorHint::of(EditorHint::Kind::NodeType)),
      make_spec(name_text, "name", KindIndex::String, AttributeValue::string("")),
      make_spec(direction_text, "direction", KindIndex::String, AttributeValue::string(std::string(default_direction)),
                EditorHint::choice(direction_choices)),
      make_spec(layer_text, "layer", KindIndex::Int, AttributeValue(std::int32_t{0})),
      make_spec("node.local_position", "local position", KindIndex::Vec3i, AttributeValue(Vec3i{}),
                EditorHint::of(EditorHint::Kind::Position)),
      make_spec("node.bounds", "bounds", KindIndex::Box3i, AttributeValue(Box3i{}),
                EditorHint::of(EditorHint::Kind::Bounds)),
      make_spec("node.clip_children", "clip children", KindIndex::Bool, AttributeValue(false)),
      make_spec("node.render_flip_x", "render flip X", KindIndex::Bool, AttributeValue(false)),
      make_spec("node.render_flip_y", "render flip Y", KindIndex::Bool, AttributeValue(false)),
  };
  return specs;
}

std::vector<AttributeSpec> common_property_attributes(std::vector<AttributeSpec> type_specs) {
  std::vector<AttributeSpec> specs;
  specs.reserve(common_prefix().size() + type_specs.size());
  specs.insert(specs.end(), common_prefix().begin(), common_prefix().end());
  std::ranges::move(type_specs, std::back_inserter(specs));
  return specs;
}

const std::vector<AttributeSpec>& SceneNode::no_specs() {
  static const std::vector<AttributeSpec> none;
  return none;
}

SceneNode SceneNode::base(core::NodeId id, std::optional<core::NodeId> parent, NodeTypeId node_type,
                          Vec3i local_position, Box3i bounds, const std::vector<AttributeSpec>& type_specs) {
  SceneNode node;
  node.id_ = id;
  node.parent_ = parent;
  node.node_type_ = std::move(node_type);
  const NodeStart& start = start_of(type_specs);
  node.specs_ = start.specs;
  node.attributes_ = start.defaults;
  node.local_position_ = local_position;
  node.bounds_ = bounds;
  return node;
}

SceneNode SceneNode::render_copy() const {
  SceneNode copy = *this;
  copy.local_position_ = effective_position();
  copy.bounds_ = effective_bounds();
  copy.layout_position_.reset();
  copy.layout_bounds_.reset();
  copy.attach_counters(SharedCounter(), SharedCounter(), nullptr);
  return copy;
}

AttributeResult<AttributeValue> SceneNode::get_attribute(const AttributeId& id) const {
  AttributeValue scratch;
  const AttributeValue* value = peek_attribute(id, scratch);
  if (!value) return std::unexpected(AttributeError::unknown_attribute(id));
  if (value == &scratch) return scratch;
  return *value;
}

const AttributeValue* SceneNode::peek_attribute(const AttributeId& id, AttributeValue& scratch) const {
  const auto made = [&](AttributeValue value) {
    scratch = std::move(value);
    return &scratch;
  };
  switch (core_attribute(id)) {
    case CoreAttribute::Type: return made(AttributeValue(node_type_));
    case CoreAttribute::Name:
      if (const AttributeValue* stored = stored_attribute(name_key())) return stored;
      return made(AttributeValue::string(""));
    case CoreAttribute::Direction:
      if (const AttributeValue* stored = stored_attribute(direction_key())) return stored;
      return made(AttributeValue::string(std::string(default_direction)));
    case CoreAttribute::Layer: return made(AttributeValue(layer()));
    case CoreAttribute::LocalPosition: return made(AttributeValue(local_position_));
    case CoreAttribute::Bounds: return made(AttributeValue(bounds_));
    case CoreAttribute::ClipChildren: return made(AttributeValue(clip_children_));
    case CoreAttribute::RenderFlipX: return made(AttributeValue(render_flip_x_));
    case CoreAttribute::RenderFlipY: return made(AttributeValue(render_flip_y_));
    case CoreAttribute::None: break;
  }
  return stored_attribute(id);
}

const AttributeValue* SceneNode::peek_attribute(const AttributeKey& key, AttributeValue& scratch) const {
  if (maybe_core(key)) return peek_attribute(key.id(), scratch);
  return stored_attribute(key);
}

std::string_view SceneNode::attr_str(const AttributeKey& key, std::string_view fallback) const {
  if (maybe_core(key)) return attr_str(key.id(), fallback);
  const AttributeValue* stored = stored_attribute(key);
  const std::string* text = stored ? stored->get_if<std::string>() : nullptr;
  return text ? std::string_view(*text) : fallback;
}

AttributeResult<void> SceneNode::set_attribute(const AttributeId& id, AttributeValue value) {
  const auto set_bool = [&](bool& field) -> AttributeResult<void> {
    const bool* on = value.get_if<bool>();
    if (!on) return wrong_kind(id, KindIndex::Bool, value);
    set_flag(field, *on);
    return {};
  };
  switch (core_attribute(id)) {
    case CoreAttribute::Type: return std::unexpected(AttributeError::read_only(id));
    case CoreAttribute::Name: return set_map_attribute(id, std::move(value), KindIndex::String, true, no_spec);
    case CoreAttribute::Direction: return set_map_attribute(id, std::move(value), KindIndex::String, false, no_spec);
    case CoreAttribute::Layer: return set_map_attribute(id, std::move(value), KindIndex::Int, false, no_spec);
    case CoreAttribute::LocalPosition: {
      const Vec3i* position = value.get_if<Vec3i>();
      if (!position) return wrong_kind(id, KindIndex::Vec3i, value);
      if (*position != local_position_) {
        // Authored positions do not advance the node's own version.
        local_position_ = *position;
        layout_position_.reset();
        count_content();
      }
      return {};
    }
    case CoreAttribute::Bounds: {
      const Box3i* box = value.get_if<Box3i>();
      if (!box) return wrong_kind(id, KindIndex::Box3i, value);
      set_bounds(*box);
      return {};
    }
    case CoreAttribute::ClipChildren: return set_bool(clip_children_);
    case CoreAttribute::RenderFlipX: return set_bool(render_flip_x_);
    case CoreAttribute::RenderFlipY: return set_bool(render_flip_y_);
    case CoreAttribute::None: break;
  }
  WrittenSpec* const written = specs_ ? written_spec(specs_, id) : nullptr;
  if (!written) return std::unexpected(AttributeError::unknown_attribute(id));
  const AttributeSpec& spec = *written->spec;
  const auto spec_index = static_cast<std::size_t>(&spec - specs().data());
  if (!value.matches_kind(spec.kind)) return wrong_kind(id, spec.kind, value);
  // A value already stored is replaced where the last node of this spec list
  // held it; a first write inserts through `set_map_attribute`.
  const std::size_t at = attributes_.find_near(id.as_str(), written->words, written->place);
  if (at == attributes_.size()) return set_map_attribute(id, std::move(value), spec.kind, false, spec_index);
  AttributeValue& stored = attributes_.begin()[static_cast<std::ptrdiff_t>(at)].second;
  if (stored == value) return {};
  stored = std::move(value);
  count_map_write(spec_index);
  return {};
}

void SceneNode::count_map_write(std::size_t spec_index) {
  count_change();
  if (spec_index == no_spec) return;
  if (writes_.empty()) writes_.resize(specs().size());
  ++writes_[spec_index];
}

AttributeResult<void> SceneNode::set_map_attribute(const AttributeId& id, AttributeValue value,
                                                   const AttributeKind& kind, bool is_name,
                                                   std::size_t spec_index) {
  if (!value.matches_kind(kind)) return wrong_kind(id, kind, value);
  const auto it = attributes_.find(id);
  if (it != attributes_.end()) {
    if (it->second == value) return {};
    it->second = std::move(value);
  } else {
    attributes_.emplace(id, std::move(value));
  }
  if (is_name) lookup_version_.bump();
  count_map_write(spec_index);
  return {};
}

std::vector<AttributeSpec> SceneNode::attribute_specs() const {
  const auto& core_specs = core_node_attributes();
  std::vector<AttributeSpec> specs;
  specs.reserve(core_specs.size() + this->specs().size());
  specs.insert(specs.end(), core_specs.begin(), core_specs.end());
  specs.insert(specs.end(), this->specs().begin(), this->specs().end());
  return specs;
}

void SceneNode::set_node_type(NodeTypeId node_type, const std::vector<AttributeSpec>& type_specs) {
  const NodeStart& start = start_of(type_specs);
  std::shared_ptr<const std::vector<AttributeSpec>> specs = start.specs;
  AttributeMap map = start.defaults;
  for (auto& [id, value] : attributes_) {
    if (const AttributeSpec* spec = find_spec(*specs, id)) {
      if (value.matches_kind(spec->kind)) map.insert_or_assign(id, std::move(value));
    } else if (id == name_text || id == direction_text) {
      // Name and direction are core attributes: they survive whatever their kind.
      map.insert_or_assign(id, std::move(value));
    }
  }
  lookup_version_.bump();
  node_type_ = std::move(node_type);
  specs_ = std::move(specs);
  attributes_ = std::move(map);
  // Counted against the old specs; dropping them only raises what pictures see.
  writes_.clear();
  count_change();
}

const AttributeValue* SceneNode::stored_attribute(const AttributeId& id) const {
  const auto it = attributes_.find(id);
  return it == attributes_.end() ? nullptr : &it->second;
}

std::string_view SceneNode::attr_str(const AttributeId& id, std::string_view fallback) const {
  const CoreAttribute core = core_attribute(id);
  const AttributeValue* stored = core == CoreAttribute::Name        ? stored_attribute(name_key())
                                 : core == CoreAttribute::Direction ? stored_attribute(direction_key())
                                                                    : stored_attribute(id);
  if (stored) {
    const std::string* text = stored->get_if<std::string>();
    return text ? std::string_view(*text) : fallback;
  }
  switch (core) {
    case CoreAttribute::Name: return "";
    case CoreAttribute::Direction: return default_direction;
    default: return fallback;
  }
}

std::int32_t SceneNode::layer() const {
  static const AttributeKey key(attr_layer());
  const auto it = attributes_.find(key);
  if (it == attributes_.end()) return 0;
  const std::int32_t* layer = it->second.get_if<std::int32_t>();
  return layer ? *layer : 0;
}

void SceneNode::set_layer(std::int32_t layer) {
  if (!set_attribute(attr_layer(), AttributeValue(layer))) core::fatal("integer layer");
}

void SceneNode::set_bounds(Box3i bounds) {
  if (bounds == bounds_) return;
  bounds_ = bounds;
  layout_bounds_.reset();
  count_change();
}

void SceneNode::bump_version_if_layout_changed(const std::optional<Vec3i>& previous_position,
                                               const std::optional<Box3i>& previous_bounds) {
  if (layout_position_ != previous_position || layout_bounds_ != previous_bounds) count_change();
}

void SceneNode::set_clip_offset(core::Vec2i offset) {
  if (offset == clip_offset_) return;
  clip_offset_ = offset;
  count_change();
}

void SceneNode::set_clip_inset(core::Vec2i inset) {
  if (inset == clip_inset_) return;
  clip_inset_ = inset;
  count_change();
}

void SceneNode::set_clip_children(bool clip) { set_flag(clip_children_, clip); }

}  // namespace qartore::scene
