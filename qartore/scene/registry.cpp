/*
 * Keeps the table of node types and answers what the engine asks of a type: its registration, its
 * attribute specs and which attribute changes can be left out when judging whether a node looks
 * different. Registrations live in `types_`, while `index_` is a sorted side list pointing into it
 * that lookups search by id words. Registering or extending a type checks the whole request first,
 * then stores it, recomputes the unshown attribute positions and bumps `version_`, so a refused
 * call leaves the registry as it was. The look-version functions use those positions to subtract a
 * node's unshown writes from its version.
 */
#include "qartore/scene/registry.hpp"

#include <algorithm>
#include <set>

#include "qartore/scene/instance_attributes.hpp"
#include "qartore/scene/node.hpp"

namespace qartore::scene {
namespace {

SceneError duplicate_attribute(const attributes::NodeTypeId& node_type, const attributes::AttributeId& id) {
  return {SceneError::DuplicateAttribute{node_type, id}};
}

// Where each attribute the type's pictures do not show sits in the specs its
// nodes are made with (the common attributes first).
void find_unshown(NodeTypeRegistration& registration) {
  registration.unshown.clear();
  // Without the callback the list stays empty, so no change is left out of the look version.
  if (registration.shows_attribute == nullptr) return;
  // Positions count over the combined list, because `writes_of` is indexed by a node's whole spec
  // list. With n common attributes, the type's second own spec gets position n + 1.
  const std::vector<attributes::AttributeSpec> specs = common_property_attributes(registration.specs);
  for (std::size_t i = 0; i < specs.size(); ++i) {
    if (!registration.shows_attribute(specs[i].id))
      registration.unshown.push_back({static_cast<std::uint32_t>(i), specs[i].id});
  }
}

// A core type without hooks.
NodeTypeRegistration core_type(attributes::NodeTypeId node_type, std::string_view label, LayoutKind layout_kind,
                               std::vector<attributes::AttributeSpec> specs = {}, bool render_boundary = false) {
  NodeTypeRegistration registration(std::move(node_type), label);
  registration.layout_kind = layout_kind;
  registration.render_boundary = render_boundary;
  return std::move(registration).with_attributes(std::move(specs));
}

}  // namespace

core::DebugRepr debug_repr(const RenderContextSensitivity& s) {
  using core::debug_field;
  // `beat_reading` is printed as whether it is set, not as what it points to.
  return core::DebugRepr::record("RenderContextSensitivity",
                                 {debug_field("focused", s.focused), debug_field("hovered", s.hovered),
                                  debug_field("caret_visible", s.caret_visible), debug_field("time", s.time),
                                  debug_field("time_when_focused", s.time_when_focused),
                                  debug_field("beat", s.beat), debug_field("camera_target", s.camera_target),
                                  debug_field("beat_period", s.beat_period),
                                  debug_field("beat_reading", s.beat_reading != nullptr),
                                  debug_field("beat_phase", s.beat_phase)});
}

TypeRegistry::TypeRegistry() : version_(core::ContentVersion::fresh()) {}

SceneResult<TypeRegistry> TypeRegistry::with_core_types_and_page_attributes(
    std::vector<attributes::AttributeSpec> page_specs) {
  TypeRegistry registry;
  NodeTypeRegistration core_types[] = {
      core_type(root_node_type(), "scene root", LayoutKind::None),
      core_type(default_node_type(), "scene node", LayoutKind::None),
      core_type(page_node_type(), "page", LayoutKind::Fill, std::move(page_specs), true),
      core_type(instance_node_type(), "instance", LayoutKind::None, instance_attributes()),
      core_type(layout_row_type(), "layout row", LayoutKind::Row),
      core_type(layout_column_type(), "layout column", LayoutKind::Column),
      core_type(layout_stack_type(), "layout stack", LayoutKind::Stack),
      core_type(layout_center_type(), "layout center", LayoutKind::Center),
      core_type(layout_anchor_type(), "layout anchor", LayoutKind::Anchor, anchor_attributes()),
      core_type(layout_inset_type(), "layout inset", LayoutKind::Inset, inset_attributes()),
      core_type(layout_deck_type(), "layout deck", LayoutKind::Deck, deck_attributes()),
  };
  for (NodeTypeRegistration& registration : core_types) {
    // The page specs come from the caller and may repeat an id; the error is then passed on and
    // the partly filled registry is dropped.
    if (auto added = registry.register_type(std::move(registration)); !added) return scene_fail(added.error());
  }
  return registry;
}

// The version to compare when deciding whether a node's picture is out of date. An unknown type,
// or a node whose specs don't line up with the registration, falls back to the full node version,
// which can cause an extra redraw but never a missed one.
std::uint64_t look_version(const NodeTypeRegistration* registration, const SceneNode& node) {
  if (registration == nullptr || !unshown_in_place(*registration, node)) return node.version();
  return look_version_in_place(*registration, node);
}

bool unshown_in_place(const NodeTypeRegistration& registration, const SceneNode& node) {
  // Specs of another layout (a node made before the type was extended, or
  // with specs of its own) leave every change counted.
  const std::vector<attributes::AttributeSpec>& specs = node.specs();
  // An empty list passes, and the look version then equals the node version.
  return std::ranges::all_of(registration.unshown, [&specs](const UnshownAttribute& attribute) {
    return attribute.index < specs.size() && specs[attribute.index].id == attribute.id;
  });
}

// Call only after `unshown_in_place` returned true; otherwise a position could name a different
// attribute and its visible changes would be subtracted. With a node version of 12 and two unshown
// attributes written 5 and 2 times, the result is 5.
std::uint64_t look_version_in_place(const NodeTypeRegistration& registration, const SceneNode& node) {
  std::uint64_t version = node.version();
  for (const UnshownAttribute& attribute : registration.unshown) version -= node.writes_of(attribute.index);
  return version;
}

SceneResult<void> TypeRegistry::register_type(NodeTypeRegistration registration) {
  if (types_.contains(registration.node_type))
    return scene_fail({SceneError::DuplicateNodeType{registration.node_type}});
  std::set<std::string_view> ids;
  for (const attributes::AttributeSpec& spec : registration.specs) {
    if (!ids.insert(spec.id.as_str()).second) return scene_fail(duplicate_attribute(registration.node_type, spec.id));
  }
  // Copied, because the registration holding the id is moved in the same call that stores it.
  attributes::NodeTypeId key = registration.node_type;
  find_unshown(registration);
  types_.emplace(std::move(key), std::move(registration));
  // In the map's order, which is the words' order wherever they differ.
  index_.clear();
  index_.reserve(types_.size());
  // A new id can sort anywhere, so the list is rebuilt whole. Slots point at the registrations
  // inside `types_` and depend on those staying in place.
  for (const auto& [id, type] : types_) index_.push_back({id.text().order_words(), &type});
  version_.bump();
  return {};
}

SceneResult<void> TypeRegistry::extend_attributes(const attributes::NodeTypeId& node_type,
                                                  std::vector<attributes::AttributeSpec> specs) {
  const auto it = types_.find(node_type);
  if (it == types_.end()) return scene_fail({SceneError::MissingNodeType{node_type}});
  std::vector<attributes::AttributeSpec>& current = it->second.specs;
  std::set<std::string_view> ids;
  // Seeding the set with the present ids catches both a clash with them and a repeat within the
  // new list.
  for (const attributes::AttributeSpec& spec : current) ids.insert(spec.id.as_str());
  for (const attributes::AttributeSpec& spec : specs) {
    if (!ids.insert(spec.id.as_str()).second) return scene_fail(duplicate_attribute(node_type, spec.id));
  }
  // Appending keeps the positions of earlier specs. The set's views may dangle once this insert
  // moves the id strings, so it must not be read from here on.
  current.insert(current.end(), std::make_move_iterator(specs.begin()), std::make_move_iterator(specs.end()));
  // Nodes made before the extension have shorter spec lists; if a new attribute is unshown, its
  // position is past their end and they go back to counting every change.
  find_unshown(it->second);
  version_.bump();
  return {};
}

SceneResult<const NodeTypeRegistration*> TypeRegistry::node_type_or_err(
    const attributes::NodeTypeId& node_type) const {
  // The parameter hides the method of the same name, hence `this->`.
  if (const NodeTypeRegistration* found = this->node_type(node_type)) return found;
  return scene_fail({SceneError::MissingNodeType{node_type}});
}

const NodeTypeRegistration* TypeRegistry::node_type(const attributes::NodeTypeId& node_type) const {
  const core::SmallString::OrderWords words = node_type.text().order_words();
  // Relies on `index_` being sorted by high word, then low word.
  auto it = std::lower_bound(index_.begin(), index_.end(), words, [](const TypeSlot& slot, const auto& w) {
    return slot.words.high != w.high ? slot.words.high < w.high : slot.words.low < w.low;
  });
  // Different ids can share the same words, so the full id decides among neighbours. Searching
  // (1,7) in (1,5), (1,7), (1,7), (2,0) starts at the second slot, tries two ids and stops at the
  // fourth.
  for (; it != index_.end() && it->words == words; ++it) {
    if (it->registration->node_type == node_type) return it->registration;
  }
  return nullptr;
}

void TypeRegistry::set_resources(std::shared_ptr<resources::RenderResources> resources) {
  resources_ = std::move(resources);
  version_.bump();
}

std::optional<resources::ResourceVersion> TypeRegistry::resource_version() const {
  if (!resources_) return std::nullopt;
  return resources_->version();
}

void TypeRegistry::set_context_and_perf(ContextPair context_pair, PerfHooks perf) {
  context_pair_ = context_pair;
  perf_ = perf;
  version_.bump();
}

renderer::RenderContext TypeRegistry::render_context() const {
  renderer::RenderContext context;
  // A borrowed pointer, null when no resources are set. The context doesn't keep them alive, so it
  // should not be used after `set_resources` replaces them unless another owner holds them.
  context.resources = resources_.get();
  context.layer_weight = context_pair_.layer_weight;
  context.row_weight = context_pair_.row_weight;
  return context;
}

}  // namespace qartore::scene
