// Applying commands, dispatching events to node-type hooks, syncing composites.
#include "qartore/scene/apply.hpp"

#include "qartore/core/numbers.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/scene/registry.hpp"

namespace qartore::scene {

using attributes::AttributeValue;
using core::NodeId;

namespace {

// Boxes of nodes added by command: a small visible default until layout or
// the author sizes them.
constexpr core::Box3i command_node_bounds{{0, 0, 0}, {8, 3, 1}};

std::unexpected<CommandError> command_fail(CommandError error) { return std::unexpected(std::move(error)); }
std::unexpected<CommandError> scene_command_fail(SceneError error) {
  return std::unexpected(CommandError::from(std::move(error)));
}
std::unexpected<CommandError> attribute_fail(attributes::AttributeError error) {
  return std::unexpected(CommandError{CommandError::Attribute{std::move(error)}});
}

// Every command variant, with the scene and registry in reach.
struct CommandApplier {
  // The operators are const yet change the scene, because constness does not reach through a
  // reference.
  Scene& scene;
  // May be null. Adding a serialized child and setting a node type then fail before touching the
  // scene; the other commands never look at it.
  const TypeRegistry* registry;
  SceneRuntime& runtime;

  CommandResult<CommandOutcome> operator()(SceneCommand::AddTypedNode& c) const {
    // The node starts at the zero position, and its type name is not checked against the registry
    // here. The new id is used only to detect failure; the outcome does not carry it.
    auto id = scene.add_typed_node(c.parent, std::move(c.node_type), core::Vec3i{}, command_node_bounds,
                                   std::move(c.specs));
    if (!id) return scene_command_fail(std::move(id.error()));
    return CommandOutcome{};
  }

  CommandResult<CommandOutcome> operator()(SceneCommand::AddSerializedChild& c) const {
    if (!registry) return command_fail(CommandError::requires_type_registry());
    auto id = add_serialized_child(scene, *registry, c.parent, c.node);
    if (!id) return scene_command_fail(std::move(id.error().error));
    return CommandOutcome{};
  }

  CommandResult<CommandOutcome> operator()(SceneCommand::SetAttribute& c) const {
    // Must be settled before the write: `position` points into c.value, which set_attribute is
    // given by move. A value that is not a Vec3i asks for no layout here and is left for
    // set_attribute to judge.
    bool needs_layout = false;
    if (c.id == attr_local_position()) {
      if (const auto* position = c.value.get_if<core::Vec3i>()) {
        needs_layout = scene.authored_position_change_needs_layout(c.node, *position);
      }
    }
    SceneNode* node = scene.node_mut(c.node);
    if (!node) return scene_command_fail(SceneError::missing_node(c.node));
    if (auto written = node->set_attribute(c.id, std::move(c.value)); !written) {
      return attribute_fail(std::move(written.error()));
    }
    // Reached only after a successful write, so a refused value requests no layout.
    if (needs_layout) scene.set_layout_requested(true);
    return CommandOutcome{};
  }

  CommandResult<CommandOutcome> operator()(SceneCommand::SetNodeType& c) const {
    if (!registry) return command_fail(CommandError::requires_type_registry());
    // Looked up before the node is touched, so an unknown type leaves the node as it was. If both
    // the type and the node are missing, the type is the error reported.
    auto registration = registry->node_type_or_err(c.node_type);
    if (!registration) return scene_command_fail(std::move(registration.error()));
    SceneNode* node = scene.node_mut(c.node);
    if (!node) return scene_command_fail(SceneError::missing_node(c.node));
    node->set_node_type(std::move(c.node_type), (*registration)->specs);
    // The layout pass rebuilds its map of layout kinds at its next run.
    scene.invalidate_layout_kinds();
    return CommandOutcome{};
  }

  CommandResult<CommandOutcome> operator()(SceneCommand::SetHidden& c) const {
    SceneNode* node = scene.node_mut(c.node);
    if (!node) return scene_command_fail(SceneError::missing_node(c.node));
    node->set_hidden(c.hidden);
    return CommandOutcome{};
  }

  CommandResult<CommandOutcome> operator()(SceneCommand::AddInt& c) const {
    SceneNode* node = scene.node_mut(c.node);
    if (!node) return scene_command_fail(SceneError::missing_node(c.node));
    auto current = node->get_attribute(c.id);
    if (!current) return attribute_fail(std::move(current.error()));
    // An attribute that holds something other than a 32-bit integer counts as zero, so the delta
    // itself is written: a delta of 5 on such a value tries to store 5. Integer sums wrap, so
    // 2147483647 plus 1 becomes -2147483648.
    const auto* held = current->get_if<std::int32_t>();
    const std::int32_t value = held ? core::wrapping_add(*held, c.delta) : c.delta;
    if (auto written = node->set_attribute(c.id, AttributeValue(value)); !written) {
      return attribute_fail(std::move(written.error()));
    }
    return CommandOutcome{};
  }

  // Moves are never carried out here. A list that contains one stops at it with an error, so a
  // move has to be replaced by other commands before the list is applied.
  CommandResult<CommandOutcome> operator()(SceneCommand::Move& c) const {
    return command_fail(CommandError::unresolved_move(c.node));
  }

  CommandResult<CommandOutcome> operator()(SceneCommand::Reparent& c) const {
    if (auto moved = scene.reparent_node(c.node, c.parent, c.index); !moved) {
      return scene_command_fail(std::move(moved.error()));
    }
    return CommandOutcome{};
  }

  // Leaves the scene alone and does not check that the target exists. The event is only handed
  // back for the caller to dispatch, under an id taken from the runtime.
  CommandResult<CommandOutcome> operator()(SceneCommand::EmitEvent& c) const {
    CommandOutcome outcome;
    outcome.events.push_back(SceneEvent{std::move(c.kind), runtime.take_event_id(), c.target});
    return outcome;
  }

  CommandResult<CommandOutcome> operator()(SceneCommand::RemoveSubtree& c) const {
    if (auto removed = scene.remove_node_subtree(c.node); !removed) {
      return scene_command_fail(std::move(removed.error()));
    }
    return CommandOutcome{};
  }
};

}  // namespace

core::DebugRepr debug_repr(const CommandListError& error) {
  return core::DebugRepr::record("CommandListError", {core::debug_field("index", std::uint64_t{error.index}),
                                                      core::debug_field("error", error.error)});
}

// Applies the commands in order and stops at the first failure, without undoing anything. If the
// second of three fails, the error has index 1, the first stays applied and the third never runs.
// Events gathered so far are dropped with the error, though their ids remain taken from the
// runtime.
std::expected<std::vector<SceneEvent>, CommandListError> apply_commands(Scene& scene, const TypeRegistry* registry,
                                                                        std::vector<SceneCommand> commands,
                                                                        SceneRuntime& runtime) {
  std::vector<SceneEvent> events;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    auto outcome = apply_command_inner(scene, registry, std::move(commands[i]), runtime);
    if (!outcome) return std::unexpected(CommandListError{i, std::move(outcome.error())});
    std::ranges::move(outcome->events, std::back_inserter(events));
  }
  return events;
}

CommandResult<CommandOutcome> apply_command_inner(Scene& scene, const TypeRegistry* registry, SceneCommand command,
                                                  SceneRuntime& runtime) {
  // The command is this call's own copy and is visited as a modifiable value, which lets the
  // handlers move strings and values out of it.
  return std::visit(CommandApplier{scene, registry, runtime}, command.value);
}

// Offers the event to the nodes of the target's parent chain, in the order parent_chain gives,
// until one handles it. The scene is const: the handlers' commands are collected for the caller to
// apply, so later handlers do not see the effect of earlier ones.
SceneResult<DispatchOutcome> dispatch_registered_event(const Scene& scene, const TypeRegistry& registry,
                                                       const SceneEvent& event) {
  auto chain = scene.parent_chain(event.target);
  if (!chain) return scene_fail(std::move(chain.error()));

  DispatchOutcome outcome;
  // Built once, and only when a type asks for it.
  std::optional<renderer::RenderContext> context;
  for (const NodeId id : *chain) {
    const SceneNode* node = scene.node(id);
    // Skips this node alone; the walk goes on to the rest of the chain. A node of an unregistered
    // type is passed over in the same way, whereas sync_composites treats it as an error.
    if (!node || node->hidden() || node->deck_hidden()) continue;
    const NodeTypeRegistration* registration = registry.node_type(node->node_type());
    if (!registration) continue;
    EventResponse response;
    // One hook at most runs per node. A scene handler wins over a context handler, which wins over
    // the plain one, even if the winner leaves the event unhandled.
    if (registration->scene_event_handler) {
      response = registration->scene_event_handler(scene, *node, event);
    } else if (registration->context_event_handler) {
      if (!context) context = registry.render_context();
      response = registration->context_event_handler(*node, event, *context);
    } else if (registration->event_handler) {
      response = registration->event_handler(*node, event);
    } else {
      continue;
    }
    // Commands are kept even from a node that does not handle the event. If one node returns two
    // commands unhandled and the next returns one handled, the outcome holds all three in that
    // order.
    std::ranges::move(response.commands, std::back_inserter(outcome.commands));
    if (response.handled) {
      outcome.handled = true;
      break;
    }
  }
  // The whole chain, including nodes that were skipped or never reached.
  outcome.path = std::move(*chain);
  return outcome;
}

// The scene keeps the list of nodes to visit between calls; only
// `sync_composites` writes it.
struct CompositeSyncAccess {
  static std::optional<CompositeNodes>& nodes(Scene& scene) { return scene.composite_nodes_; }
};

namespace {

// Most frames change values only, and most scenes hold few composites: the
// list is found again only when a node's type may have changed.
const std::vector<NodeId>& composite_nodes(Scene& scene, const TypeRegistry& registry) {
  std::optional<CompositeNodes>& kept = CompositeSyncAccess::nodes(scene);
  if (kept && kept->registry_version == registry.version() && kept->lookup_version == scene.lookup_version())
    return kept->ids;
  // Takes over the old list's storage, so finding the nodes again need not allocate afresh.
  CompositeNodes found{registry.version(), scene.lookup_version(), kept ? std::move(kept->ids) : std::vector<NodeId>{}};
  found.ids.clear();
  for (const auto& [id, node] : scene.nodes()) {
    const NodeTypeRegistration* registration = registry.node_type(node.node_type());
    // Unregistered types are listed too, so that sync_composites comes across them and reports the
    // error.
    if (!registration || registration->composite_sync) found.ids.push_back(id);
  }
  kept = std::move(found);
  return kept->ids;
}

}  // namespace

// Runs the hooks in list order and stops at the first error, keeping what earlier hooks changed.
// Nodes added by a hook are not visited in this call.
SceneResult<void> sync_composites(Scene& scene, const TypeRegistry& registry) {
  // A copy: hooks add and remove nodes, which finds the list again.
  const std::vector<NodeId> ids = composite_nodes(scene, registry);
  for (const NodeId id : ids) {
    // Looked up afresh by id, since an earlier hook may have removed the node or changed its type.
    const SceneNode* node = scene.node(id);
    if (!node) continue;
    auto registration = registry.node_type_or_err(node->node_type());
    if (!registration) return scene_fail(std::move(registration.error()));
    // Empty when the node's type no longer has a hook, for instance after an earlier hook changed
    // it.
    if (const CompositeSyncHook hook = (*registration)->composite_sync) {
      if (auto synced = hook(scene, id, registry); !synced) return synced;
    }
  }
  return {};
}

}  // namespace qartore::scene
