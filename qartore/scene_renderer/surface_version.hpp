// Surface versions: one 64-bit FNV-1a hash of everything a composed picture
// of a subtree depends on, so that an unchanged subtree is found in the
// surface cache instead of being drawn again. Two halves:
//   - the fold (`Renderer::fold_surface_version`): the subtree's nodes, their
//     placement, flags, frame dependencies and render sources, walked once per
//     change of the scene and replayed from the fold cache while the scene's
//     content version stands. Each node below the root hashes its own subtree
//     apart (a segment: its record, its sources, its children's segments),
//     and that segment is one word of its parent's hash; so a fold after a
//     change takes the segments of unchanged subtrees from the last fold
//     (`FoldSegments`, keyed by the subtree versions the scene keeps) and
//     walks only the changed paths and their children;
//   - the mix, on every call: the registry's render resources, then for every
//     folded node (a site) the part of its render context its type depends on
//     (`context_version`) and any override the caller gives for it.
//
// The hashes are bit-exact and keep three kinds of write over a running value
// h with the FNV prime P: a word write (an integer zero-extended to 64 bits,
// a float by its 32-bit pattern, a bool as 0 or 1) is one step h = (h ^ w) × P;
// a byte write is eight steps over a 64-bit value, least significant byte
// first; a tag write (a variant's index, an option's presence) is a byte
// write of the index. A resource version is its six numbers byte-written.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "qartore/core/hash.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene_renderer/cache.hpp"
#include "qartore/scene_renderer/function_ref.hpp"

namespace qartore::renderer {

// The caller's per-node functions of a render: the node's render context, and
// a request drawn instead of the node's own (none keeps the node's own).
using ContextFunction = FunctionRef<RenderContext(core::NodeId)>;
using OverrideFunction = FunctionRef<std::optional<LayerRequest>(core::NodeId)>;

// A render source a fold met: folded there (its first meeting in the fold)
// or only named (folded before, or the root).
struct SourceMeeting {
  core::NodeId node;
  bool folded = false;
  friend constexpr bool operator==(const SourceMeeting&, const SourceMeeting&) = default;
};

// A segment of an earlier fold: a node's subtree hashed apart, as a child or
// as a shown source. It stands for as long as the node's subtree version,
// the subtree versions of everything outside that it read, and (when its
// nodes find other nodes: render sources, frame dependencies) the scene's
// lookup version stand, and the sources it met would be met alike: those it
// folded not yet folded, those it only named already folded.
struct FoldSegment {
  std::uint64_t hash = 0;
  std::uint64_t subtree_version = 0;
  std::optional<std::uint64_t> lookup_version;
  // In walk order, as the fold appends them.
  std::vector<FoldSite> sites;
  std::vector<FoldRead> reads;
  std::vector<SourceMeeting> sources;
  // The renderer's frame that last made or used it.
  std::uint64_t last_used = 0;
};

// The segments of one scene under one registry, by node id and kind.
using FoldSegments = KeptByScene<FoldSegment>;

// What of its context a node's picture depends on: its type's answer, or the
// default for a node whose type is not registered.
scene::RenderContextSensitivity node_sensitivity(const scene::NodeTypeRegistration* registration,
                                                 const scene::SceneNode& node);

// Whether two contexts give every sensitivity the same context version: the
// same fields, the time to the bit (the resources, lent for the length of a
// render, cannot move on within one). Inline: a frame asks it of every node
// it mixes, against the context of the node before.
inline bool contexts_alike(const RenderContext& a, const RenderContext& b) {
  return a.resources == b.resources && a.layer_weight == b.layer_weight && a.row_weight == b.row_weight &&
         a.beat == b.beat && std::bit_cast<std::uint32_t>(a.time) == std::bit_cast<std::uint32_t>(b.time) &&
         a.camera_target.has_value() == b.camera_target.has_value() &&
         (!a.camera_target || (std::bit_cast<std::uint32_t>(a.camera_target->x) ==
                                   std::bit_cast<std::uint32_t>(b.camera_target->x) &&
                               std::bit_cast<std::uint32_t>(a.camera_target->y) ==
                                   std::bit_cast<std::uint32_t>(b.camera_target->y))) &&
         a.focused == b.focused && a.hovered == b.hovered && a.caret_visible == b.caret_visible;
}

// A tag write of 1 and the 48 bytes of the resources' version, or a tag write of 0.
void write_resource_version(core::FnvHasher& h, const resources::RenderResources* resources);

// The hash (from 0) of the depth weights, the resources' version and the
// fields `sensitivity` selects; time counts in whole sixtieths of a second.
std::uint64_t context_version(const RenderContext& context, const scene::RenderContextSensitivity& sensitivity);

// Everything of an override that shows in its picture: its picture's id,
// revision and size, placement, clip, depth, material, source and flags.
void hash_mix_override(core::FnvHasher& h, const LayerRequest& request);

// One site of the mix: the node's override, if any (and `frame` when that is
// not cacheable, so that the version changes every frame), then the node's
// context version.
void mix_external_site(core::FnvHasher& h, core::NodeId node, const scene::RenderContextSensitivity& sensitivity,
                       std::uint64_t frame, ContextFunction context, OverrideFunction overrides);

}  // namespace qartore::renderer
