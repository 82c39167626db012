// The node-type registry: for each node type id, the attributes its nodes
// carry, its display label, how it lays out its children, and the optional
// hooks the engine calls to draw it, measure it, hand it events and keep its
// composite children in step. Built once at start (core types first, then the
// other subsystems' types), then only read; every operation that needs node
// types takes it as an argument. It also carries the thread's render
// resources, the two context numbers copied into every render context, and
// the application's performance hooks.
//
//   RenderContextSensitivity   what of the render context a node's picture depends on
//   hook types                 plain function pointers: calling one allocates nothing
//   NodeTypeRegistration       one node type
//   PerfHooks, ContextPair     what the game's constructors set
//   TypeRegistry               the table, its version and its errors
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "qartore/attributes/ids.hpp"
#include "qartore/attributes/spec.hpp"
#include "qartore/core/debug.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/core/small_string.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/core/version.hpp"
#include "qartore/perf/perf.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/resources/resources.hpp"
#include "qartore/scene/command.hpp"
#include "qartore/scene/event.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/layout.hpp"
#include "qartore/scene/scene_error.hpp"

namespace qartore::renderer {
// The renderer's records: what a render hook returns, the renderer state handed
// to the child hooks, and the visual a child resolves to. The registry only
// stores hooks that use them.
struct LayerRequest;
struct ChildRenderState;
struct ChildVisual;
}  // namespace qartore::renderer

namespace qartore::scene {

struct RenderContextSensitivity {
  bool focused = true;
  bool hovered = true;
  bool caret_visible = true;
  // The animation time, counted in whole frames at 60 per second.
  bool time = false;
  // The same, only while `focused` is set.
  bool time_when_focused = false;
  bool beat = false;
  bool camera_target = false;
  // With `beat`: the picture moves on only when the beat passes a multiple
  // of this (a sprite shows each frame for a few beats), so the version
  // takes the beat divided by it and stands between. 0 counts as 1.
  std::uint64_t beat_period = 1;
  // With `beat`, in place of the period: all the picture reads of the beat,
  // given the node's own `beat_phase`. Two beats read alike show the same
  // picture, so the version takes the reading and stands while it does,
  // however far apart the beats (a snake reads only whether its eyes are
  // shut, which turns twice in 53 beats). A plain function, so that a
  // sensitivity stays a value made afresh without allocating.
  std::uint64_t (*beat_reading)(std::uint64_t beat, std::uint64_t phase) = nullptr;
  std::uint64_t beat_phase = 0;
  friend bool operator==(const RenderContextSensitivity&, const RenderContextSensitivity&) = default;
};

core::DebugRepr debug_repr(const RenderContextSensitivity& sensitivity);

// The beat as a picture of this sensitivity sees it: its reading of the
// beat, else which of its periods the beat lies in.
inline std::uint64_t beat_step(const RenderContextSensitivity& sensitivity, std::uint64_t beat) {
  if (sensitivity.beat_reading != nullptr) return sensitivity.beat_reading(beat, sensitivity.beat_phase);
  return beat / (sensitivity.beat_period == 0 ? 1 : sensitivity.beat_period);
}

class TypeRegistry;

using EventHandler = EventResponse (*)(const SceneNode& node, const SceneEvent& event);
using ContextEventHandler = EventResponse (*)(const SceneNode& node, const SceneEvent& event,
                                              const renderer::RenderContext& context);
// Tried before the other two.
using SceneEventHandler = EventResponse (*)(const Scene& scene, const SceneNode& node, const SceneEvent& event);
using RenderHook = std::optional<renderer::LayerRequest> (*)(const SceneNode& node,
                                                             const renderer::RenderContext& context);
// Tried before `RenderHook`.
using SceneRenderHook = std::optional<renderer::LayerRequest> (*)(const Scene& scene, core::NodeId node,
                                                                  const renderer::RenderContext& context);
using IntrinsicBoundsHook = std::optional<core::Box3i> (*)(const SceneNode& node,
                                                           const renderer::LayerRequest& layer);
// Preferred over `IntrinsicBoundsHook`.
using ContextIntrinsicBoundsHook = std::optional<core::Box3i> (*)(const SceneNode& node,
                                                                  const renderer::LayerRequest& layer,
                                                                  const renderer::RenderContext& context);
using CompositeSyncHook = SceneResult<void> (*)(Scene& scene, core::NodeId node, const TypeRegistry& registry);
using RenderCopyOverrideHook = std::optional<SceneNode> (*)(const SceneNode& child_copy,
                                                            const renderer::ChildRenderState& state);
using ResolveChildVisualHook = renderer::ChildVisual (*)(const Scene& scene, const SceneNode& node,
                                                         const SceneNode& child,
                                                         const renderer::ChildRenderState& state);
// Its presence also keeps the node's layers out of the renderer's per-frame cache.
using FrameDependenciesHook = std::vector<core::NodeId> (*)(const Scene& scene, core::NodeId node);
// The nodes whose rendered output this node shows (viewports, tilers, transitions).
using RenderSourcesHook = std::vector<core::NodeId> (*)(const Scene& scene, core::NodeId node);
using IntrinsicSizeHook = std::optional<core::Size2i> (*)(const Scene& scene, core::NodeId node);
using RenderContextSensitivityHook = RenderContextSensitivity (*)(const SceneNode& node);
// Whether the type's pictures show an attribute, that is whether a hook that
// draws the node reads it.
using ShowsAttributeHook = bool (*)(const attributes::AttributeId& id);

// An attribute a type's pictures do not show, where it sits in its nodes' specs.
struct UnshownAttribute {
  std::uint32_t index = 0;
  attributes::AttributeId id;
};

// A scroll container's child of a type with this clip gets the container's
// whole box when it is internal, else the content viewport.
inline constexpr std::uint8_t scroll_clip_auto = 255;

struct NodeTypeRegistration {
  // In declaration order; ids unique within the list.
  std::vector<attributes::AttributeSpec> specs;
  attributes::NodeTypeId node_type;
  // Plain lower-case words ("scene root"); program-lifetime text.
  std::string_view label;
  EventHandler event_handler = nullptr;
  ContextEventHandler context_event_handler = nullptr;
  ContextIntrinsicBoundsHook context_intrinsic_bounds = nullptr;
  SceneEventHandler scene_event_handler = nullptr;
  RenderHook render = nullptr;
  SceneRenderHook scene_render = nullptr;
  IntrinsicBoundsHook intrinsic_bounds = nullptr;
  CompositeSyncHook composite_sync = nullptr;
  RenderCopyOverrideHook render_copy_override = nullptr;
  ResolveChildVisualHook resolve_child_visual = nullptr;
  FrameDependenciesHook frame_dependencies = nullptr;
  RenderSourcesHook render_sources = nullptr;
  IntrinsicSizeHook intrinsic_size = nullptr;
  RenderContextSensitivityHook render_context_sensitivity = nullptr;
  // Without it, every change of a node counts for its picture.
  ShowsAttributeHook shows_attribute = nullptr;
  // Worked out by the registry from `shows_attribute` and the specs: the
  // attributes left out of `look_version`.
  std::vector<UnshownAttribute> unshown;
  // Used when `render_context_sensitivity` is absent.
  RenderContextSensitivity default_sensitivity;
  // The type's default for node.render_boundary.
  bool render_boundary = false;
  // Under a scroll container: 0 its content viewport, 1 its whole box, 2 the
  // clip it received itself, 255 automatic.
  std::uint8_t scroll_clip = scroll_clip_auto;
  LayoutKind layout_kind = LayoutKind::None;

  // No specs, no hooks, the default sensitivity, no render boundary,
  // automatic scroll clip, layout kind None.
  NodeTypeRegistration(attributes::NodeTypeId node_type, std::string_view label)
      : node_type(std::move(node_type)), label(label) {}

  // The registration with its spec list replaced by `specs`.
  NodeTypeRegistration with_attributes(std::vector<attributes::AttributeSpec> new_specs) && {
    specs = std::move(new_specs);
    return std::move(*this);
  }
};

// The application's performance recorder, all three set together.
struct PerfHooks {
  bool (*enabled)() = nullptr;
  void (*count)(std::string_view name, std::uint64_t amount) = nullptr;
  // A named timing scope that ends when the guard is dropped.
  perf::Scope (*scope)(std::string_view name) = nullptr;
};

// The two numbers copied into every render context built from the registry.
struct ContextPair {
  std::uint32_t layer_weight = 1;
  std::uint32_t row_weight = 0;
  friend bool operator==(const ContextPair&, const ContextPair&) = default;
};

// The node's version with the changes of attributes its type's pictures do
// not show left out: equal values mean the same picture. A node whose specs
// are not laid out as its type's counts every change.
std::uint64_t look_version(const NodeTypeRegistration* registration, const SceneNode& node);
// Whether each attribute the type's pictures do not show sits where the
// registration found it in the node's specs. The answer stands while the
// node's type and specs do, which a renderer keeps instead of comparing
// attribute ids at every change of the node.
bool unshown_in_place(const NodeTypeRegistration& registration, const SceneNode& node);
// `look_version` of a node `unshown_in_place` holds for, without the check.
std::uint64_t look_version_in_place(const NodeTypeRegistration& registration, const SceneNode& node);

class TypeRegistry {
 public:
  using TypeMap = std::map<attributes::NodeTypeId, NodeTypeRegistration, std::less<>>;

  // Fresh: a new identity, revision 0, no types, no resources, context numbers
  // 1 and 0, no performance hooks.
  TypeRegistry();
  // Two registries never share an identity, so a registry is moved, not copied.
  TypeRegistry(const TypeRegistry&) = delete;
  TypeRegistry& operator=(const TypeRegistry&) = delete;
  TypeRegistry(TypeRegistry&&) noexcept = default;
  TypeRegistry& operator=(TypeRegistry&&) noexcept = default;

  // A fresh registry with the eleven core types, `scene.page` carrying
  // `page_specs`; the first registration error.
  static SceneResult<TypeRegistry> with_core_types_and_page_attributes(
      std::vector<attributes::AttributeSpec> page_specs);

  // Adds a type. Fails with DuplicateNodeType when the id is taken and with
  // DuplicateAttribute when two of its specs share an id; a failure changes nothing.
  SceneResult<void> register_type(NodeTypeRegistration registration);
  // Appends specs to a registered type (MissingNodeType otherwise, also for an
  // empty list); DuplicateAttribute for the first new id already on the type or
  // earlier in the list, and then nothing is appended.
  SceneResult<void> extend_attributes(const attributes::NodeTypeId& node_type,
                                      std::vector<attributes::AttributeSpec> specs);

  // The registration, or MissingNodeType.
  SceneResult<const NodeTypeRegistration*> node_type_or_err(const attributes::NodeTypeId& node_type) const;
  // The registration, or nullptr.
  const NodeTypeRegistration* node_type(const attributes::NodeTypeId& node_type) const;
  // Every registration, in byte-wise order of the ids.
  const TypeMap& types() const { return types_; }

  // Replaces the held resources, counting even when the handle is the same.
  void set_resources(std::shared_ptr<resources::RenderResources> resources);
  const std::shared_ptr<resources::RenderResources>& resources() const { return resources_; }
  // None without resources.
  std::optional<resources::ResourceVersion> resource_version() const;

  // Sets the context numbers and the performance hooks together: one revision.
  void set_context_and_perf(ContextPair context_pair, PerfHooks perf);
  ContextPair context_pair() const { return context_pair_; }
  const std::optional<PerfHooks>& perf() const { return perf_; }

  // The context of a render built from the registry alone: its resources and
  // context numbers, everything else zero, false or empty.
  renderer::RenderContext render_context() const;

  // identity fixed at creation; revision + 1 on every change.
  const core::ContentVersion& version() const { return version_; }

 private:
  // `types_` by the first sixteen bytes of each id as two ordered integers,
  // texts compared only on a tie: every node of every frame looks its type up.
  // The map's entries stay where they are, moves of the registry included.
  struct TypeSlot {
    core::SmallString::OrderWords words;
    const NodeTypeRegistration* registration = nullptr;
  };

  core::ContentVersion version_;
  TypeMap types_;
  std::vector<TypeSlot> index_;
  std::shared_ptr<resources::RenderResources> resources_;
  ContextPair context_pair_;
  std::optional<PerfHooks> perf_;
};

}  // namespace qartore::scene
