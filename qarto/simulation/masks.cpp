// Sections: problems · hits layers · one contact · the pass.
#include "qarto/simulation/masks.hpp"

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qarto/perf/game_perf.hpp"
#include "qarto/simulation/rule_revision.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/assets/kept_parses.hpp"
#include "qartore/assets/path.hpp"
#include "qartore/core/debug.hpp"
#include "qartore/core/diagnostics.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/core/white_space.hpp"
#include "qartore/render/directional.hpp"
#include "qartore/render/sprite.hpp"
#include "qartore/render/texture.hpp"
#include "qartore/sprite_node/sprite_node.hpp"

namespace qarto::simulation {

using qartore::assets::AssetStore;
using qartore::attributes::AttributeValue;
using qartore::core::ContentVersion;
using qartore::core::Direction2;
using qartore::core::Vec2i;
using qartore::glyph::GlyphTransform;
using qartore::render::Sprite;
using qartore::scene::Scene;
using qartore::scene::SceneError;
using qartore::scene::SceneNode;
using qartore::scene::SceneResult;

namespace {

// --- problems ----------------------------------------------------------------

// Why one node could not be checked or compiled: a problem in its data (the
// node is skipped) or a failure of the scene's own queries (the pass ends).
struct Failure {
  SceneError error;
  bool ends_pass = false;
};

Failure problem(NodeId node, std::string_view text) {
  std::string message = "contact " + qartore::core::debug_repr(node).compact() + ": ";
  message += text;
  return {SceneError{SceneError::InvalidContent{std::move(message)}}, false};
}

// Once per text in the process: a pass runs several times per step.
void report_once(const SceneError& error) {
  static std::mutex lock;
  static std::set<std::string> said;
  std::string text = error.message();
  const std::scoped_lock held(lock);
  if (said.insert(text).second) qartore::core::report("qarto world: ", text);
}

// --- hits layers -------------------------------------------------------------

struct HitsLayer {
  Sprite sprite;
  GlyphTransform transform = GlyphTransform::None;
  std::uint64_t frame = 0;  // the frame number it was found at
};

bool ends_with_ans(std::string_view path) { return path.ends_with(".ans"); }

// A layer as `read_layer` gives it. Every game's masks read the same few
// files, at its start and for each node it spawns, and parsing their text
// (its widths from the Unicode tables) was most of compiling a mask, so the
// layers of the program's own tables are parsed once per thread.
std::optional<Sprite> kept_layer(const AssetStore& assets, std::string_view path) {
  thread_local qartore::assets::KeptParses<std::optional<Sprite>> kept(256);
  if (!qartore::assets::is_valid_asset_path(path)) return std::nullopt;
  auto bytes = assets.read(qartore::assets::AssetPath::unchecked(std::string(path)));
  if (!bytes) return std::nullopt;
  return kept.get(*bytes, [](std::string_view text) -> std::optional<Sprite> {
    if (!qartore::core::is_valid_utf8(text)) return std::nullopt;
    auto parsed = Sprite::from_ansi(text);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
  });
}

GlyphTransform mirror_code(Direction2 wanted) {
  return wanted == Direction2::Up || wanted == Direction2::Down ? GlyphTransform::Both : GlyphTransform::FlipX;
}

// The hits file of a sprite file, or of a directional folder's frame: the
// wanted direction, then its mirror, then (for a frame above 0) both again
// at frame 0.
std::optional<HitsLayer> load_hits(const AssetStore& assets, std::string_view path, Direction2 direction,
                                   std::uint64_t frame) {
  if (ends_with_ans(path)) {
    std::optional<Sprite> sprite =
        kept_layer(assets, qartore::render::hits_layer_path(path.substr(0, path.size() - 4)));
    if (!sprite) return std::nullopt;
    return HitsLayer{std::move(*sprite), GlyphTransform::None, frame};
  }
  const Direction2 mirrored = qartore::core::opposite(direction);
  const std::pair<Direction2, GlyphTransform> facings[] = {{direction, GlyphTransform::None},
                                                           {mirrored, mirror_code(direction)}};
  const std::uint64_t frames[] = {frame, 0};
  for (std::size_t tried = 0; tried < (frame > 0 ? 2u : 1u); ++tried) {
    for (const auto& [facing, code] : facings) {
      std::string file(path);
      file += '/';
      file += qartore::core::direction_text(facing);
      file += '/';
      file += std::to_string(frames[tried]);
      file += ".hits.ans";
      std::optional<Sprite> sprite = kept_layer(assets, file);
      if (!sprite) continue;
      if (code != GlyphTransform::None) *sprite = qartore::render::transform_sprite_data(*sprite, code);
      return HitsLayer{std::move(*sprite), code, frames[tried]};
    }
  }
  return std::nullopt;
}

// The size the anchor refers to and the transform of the picture shown.
std::pair<qartore::core::Size2i, GlyphTransform> anchor_frame(const AssetStore& assets, const std::string& path,
                                                              Direction2 direction, const HitsLayer& hits) {
  std::optional<Sprite> base;
  GlyphTransform code = GlyphTransform::None;
  if (ends_with_ans(path)) {
    base = kept_layer(assets, path);
  } else {
    qartore::render::DirectionalSpriteRequest request;
    request.path = path;
    request.direction = direction;
    request.frame = hits.frame;
    if (const auto resolved = qartore::render::resolve_directional_sprite(assets, request)) {
      base = kept_layer(assets, resolved->path.view());
      code = resolved->transform;
    }
  }
  if (base) return {base->size(), code};
  return {hits.sprite.size(), hits.transform};
}

Vec2i mirrored_anchor(Vec2i anchor, qartore::core::Size2i size, GlyphTransform code) {
  using qartore::core::wrapping_sub;
  if (code == GlyphTransform::FlipX || code == GlyphTransform::Both) anchor.x = wrapping_sub(size.width, anchor.x);
  if (code == GlyphTransform::FlipY || code == GlyphTransform::Both) anchor.y = wrapping_sub(size.height, anchor.y);
  return anchor;
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The marked cells of the zone, as points at `origin` with their headrooms.
std::expected<void, std::string> scan_hits(const Sprite& hits, std::string_view zone, Vec2i origin,
                                           std::vector<Vec2i>& points, std::vector<std::int32_t>& headrooms) {
  const bool collision = zone == "collision";
  for (std::int32_t row = 0; row < hits.height(); ++row) {
    for (std::int32_t column = 0; column < hits.width(); ++column) {
      const std::optional<std::string_view> glyph = hits.cell(column, row)->glyph.text();
      if (!glyph || qartore::core::trim_white_space(*glyph).empty()) continue;
      const char c = (*glyph)[0];
      const bool digit = c >= '0' && c <= '8';
      if (glyph->size() != 1 || !(digit || is_ascii_letter(c))) {
        return std::unexpected("invalid hits glyph " + qartore::core::debug_quote(*glyph) + " at " +
                               std::to_string(column) + "," + std::to_string(row) +
                               "; expected 0..8 or a letter");
      }
      if (digit ? !collision : (collision || zone[0] != c)) continue;
      points.push_back(origin + Vec2i{column, row});
      headrooms.push_back(digit ? c - '0' : 0);
    }
  }
  return {};
}

// --- one contact -------------------------------------------------------------

bool valid_zone(std::string_view zone) {
  return zone == "collision" || (zone.size() == 1 && is_ascii_letter(zone[0]));
}

// The source named by `contact.sprite` among the owner's descendants, else the owner.
std::expected<NodeId, std::string> mask_source(const Scene& scene, const SceneNode& node, NodeId owner) {
  static const qartore::attributes::AttributeKey sprite_key(attr_contact_sprite());
  const std::string name = qartore::attributes::name_or_empty(node.stored_attribute(sprite_key));
  if (name.empty()) return owner;
  for (const NodeId id : scene.descendants(owner)) {
    const SceneNode* candidate = scene.node(id);
    const std::string* text = candidate ? stored_text(*candidate, qartore::scene::attr_node_name()) : nullptr;
    if (text && *text == name) return id;
  }
  return std::unexpected("missing owned sprite " + qartore::core::debug_quote(name));
}

// A shape that needs no mask and suits the node's type: a visit would find
// `Visited::NoMask`. No stamp of such a node can hold either: each was
// stored while its shape needed a mask, and holds only while nothing but
// the node's bookkeeping was written since, the shape included.
bool needs_no_mask(const SceneNode& node) {
  const std::string_view shape = contact_shape(node);
  if (shape == "none" || shape == "bounds") return true;
  if (shape == "feet") return node.node_type() == chicken_type();
  if (shape == "snake") return node.node_type() == snake_type();
  return false;
}

// What a visit found, when the node's data was sound.
enum class Visited : std::uint8_t {
  NoMask,         // a shape without a mask: its own attributes and type settle it
  SelfContained,  // a mask the node owns and draws itself: its stamp may be stored
  Linked,         // a mask that reads other nodes: checked against its stamp at every pass
};

// The nodes whose answer rests on their own state alone, with the version
// they were last found sound at: a world's walls, food and bodies do not
// change from step to step, and a pass runs several times per step. Kept per
// thread for one scene and one asset version.
class SteadyNodes {
 public:
  // A linked contact as its last sound check found it: its own and its
  // source's change counters, the lookup counter, its owner and where the
  // source lay from the owner.
  struct Linked {
    std::uint64_t version = 0;  // the contact's version + 1; 0: none kept
    std::uint64_t source_version = 0;
    std::uint64_t lookup_version = 0;
    NodeId source;
    NodeId owner;
    Vec2i offset;
  };

  void start(const Scene& scene, ContentVersion assets) {
    if (scene_ == scene.identity() && assets_ == assets) return;
    scene_ = scene.identity();
    assets_ = assets;
    seen_.clear();
    linked_.clear();
  }
  const Linked* linked(NodeId id, const SceneNode& node) const {
    if (id.value >= linked_.size() || linked_[id.value].version != node.version() + 1) return nullptr;
    return &linked_[id.value];
  }
  void keep_linked(NodeId id, Linked kept) {
    if (id.value >= linked_.size()) linked_.resize(id.value + 1);
    linked_[id.value] = kept;
  }
  void forget_linked(NodeId id) {
    if (id.value < linked_.size()) linked_[id.value] = {};
  }
  bool unchanged(NodeId id, const SceneNode& node) const {
    return id.value < seen_.size() && seen_[id.value] == node.version() + 1;
  }
  void mark(NodeId id, const SceneNode& node) {
    // Ids are never reused within a scene.
    if (id.value >= seen_.size()) seen_.resize(id.value + 1);
    seen_[id.value] = node.version() + 1;
  }

 private:
  ContentVersion scene_;
  ContentVersion assets_;
  std::vector<std::uint64_t> seen_;  // by id number: the version + 1; 0: not steady
  std::vector<Linked> linked_;       // by id number
};

// Where the mask source's top-left cell lies from the owner's origin.
SceneResult<Vec2i> source_offset(const Scene& scene, NodeId source_id, const SceneNode& source, NodeId owner) {
  const auto source_global = scene.global_position(source_id);
  if (!source_global) return std::unexpected(source_global.error());
  const auto owner_global = scene.global_position(owner);
  if (!owner_global) return std::unexpected(owner_global.error());
  const qartore::core::Vec3i bounds_origin = source.effective_bounds().origin;
  return Vec2i{bounds_origin.x, bounds_origin.y} + Vec2i{source_global->x, source_global->y} -
         Vec2i{owner_global->x, owner_global->y};
}

// Whether the source lies at `offset` from the owner, as `source_offset`
// would find it after a sound visit while the structure has not changed
// since (the lookup counter stands), so that both walks to the root succeed
// again. A source at or a few levels below its owner (its own sprite, a
// sprite child) lies where the positions between them put it: the two
// global positions share everything above the owner, which cancels in
// wrapping arithmetic, so the walks are spared.
bool still_at(const Scene& scene, NodeId source_id, const SceneNode& source, NodeId owner, Vec2i offset) {
  constexpr int near_levels = 4;
  Vec2i between;
  const SceneNode* at = &source;
  for (int level = 0; at && level <= near_levels; ++level) {
    if (at->id() == owner) {
      const qartore::core::Vec3i origin = source.effective_bounds().origin;
      return Vec2i{origin.x, origin.y} + between == offset;
    }
    const qartore::core::Vec3i moved = at->effective_position();
    between += Vec2i{moved.x, moved.y};
    at = at->parent() ? scene.node(*at->parent()) : nullptr;
  }
  const auto found = source_offset(scene, source_id, source, owner);
  return found && *found == offset;
}

// A linked contact whose owner, source and their places are as its stamp
// says: a visit would find the same mask. What the check found is kept.
bool linked_unchanged(const Scene& scene, NodeId id, const SceneNode& node, ContentVersion asset_version,
                      SteadyNodes& steady) {
  const auto stamp = node.runtime_cache<LinkedMaskRevision>();
  if (!stamp || stamp->node != id || stamp->asset_version != asset_version ||
      stamp->lookup_version != scene.lookup_version() || stamp->node_revision != rule_revision(node)) {
    return false;
  }
  const SceneNode* source = scene.node(stamp->source);
  const std::optional<NodeId> owner = contact_owner(scene, id);
  if (!source || !owner || rule_revision(*source) != stamp->source_revision) return false;
  if (!still_at(scene, stamp->source, *source, *owner, stamp->offset)) return false;
  steady.keep_linked(id, {node.version() + 1, source->version(), scene.lookup_version(), stamp->source, *owner,
                          stamp->offset});
  return true;
}

// The same answer from what the last sound check kept, while the contact
// and its source have not changed at all: their revisions stand, and so
// does the stamp (only a visit stores another, and a visit forgets what
// was kept).
bool kept_linked_unchanged(const Scene& scene, NodeId id, const SceneNode& node, const SteadyNodes& steady) {
  const SteadyNodes::Linked* kept = steady.linked(id, node);
  if (!kept || kept->lookup_version != scene.lookup_version()) return false;
  const SceneNode* source = scene.node(kept->source);
  if (!source || source->version() != kept->source_version || contact_owner(scene, id) != kept->owner) return false;
  return still_at(scene, kept->source, *source, kept->owner, kept->offset);
}

struct MaskPass {
  Scene& scene;
  const AssetStore& assets;
  std::optional<ContentVersion> asset_version;
  bool force = false;
  // Set by a sound visit of a linked contact: its stamp to store.
  std::optional<LinkedMaskRevision> linked = std::nullopt;

  // Compiles or checks one node.
  std::expected<Visited, Failure> visit(NodeId id, const SceneNode& node) {
    const std::string_view shape = contact_shape(node);
    if (shape == "none" || shape == "bounds") return Visited::NoMask;
    if (shape == "feet") {
      if (node.node_type() != chicken_type()) return std::unexpected(problem(id, "feet geometry requires a chicken"));
      return Visited::NoMask;
    }
    if (shape == "snake") {
      if (node.node_type() != snake_type()) return std::unexpected(problem(id, "snake geometry requires a snake"));
      return Visited::NoMask;
    }
    if (shape != "sprite-mask") {
      return std::unexpected(problem(id, "unknown contact shape " + qartore::core::debug_quote(shape)));
    }
    // Every contact is checked at every step: its attributes are read by keys.
    static const qartore::attributes::AttributeKey zone_key(attr_contact_zone()),
        frame_key(qartore::sprite_node::attr_sprite_frame()), anchor_key(qartore::sprite_node::attr_sprite_anchor());
    const std::string zone = qartore::attributes::string_or(node.stored_attribute(zone_key), "collision");
    if (!valid_zone(zone)) return std::unexpected(problem(id, "invalid mask zone " + qartore::core::debug_quote(zone)));
    const std::optional<NodeId> owner = contact_owner(scene, id);
    if (!owner) return std::unexpected(problem(id, "missing owner"));
    const auto source_id = mask_source(scene, node, *owner);
    if (!source_id) return std::unexpected(problem(id, source_id.error()));
    const SceneNode* source = scene.node(*source_id);
    if (!source) return std::unexpected(problem(id, "missing sprite"));
    const std::optional<std::string> path = qartore::sprite_node::sprite_path_value(*source);
    if (!path) {
      return std::unexpected(problem(id, "mask source has no sprite.path; set contact.sprite explicitly"));
    }

    ContactStamp stamp;
    stamp.asset_version = asset_version;
    stamp.sprite_path = *path;
    stamp.zone = zone;
    const std::int32_t frame = qartore::attributes::int_or(source->stored_attribute(frame_key), 0);
    stamp.frame = frame >= 1 ? static_cast<std::uint64_t>(frame) : 0;
    stamp.anchor = qartore::attributes::vec2i_or(source->stored_attribute(anchor_key), {0, 0});
    stamp.direction = source->attr_direction(qartore::scene::attr_node_direction(), Direction2::Right);
    const auto offset = source_offset(scene, *source_id, *source, *owner);
    if (!offset) return std::unexpected(Failure{offset.error(), true});
    stamp.offset = *offset;

    const Visited self_contained = *owner == id && *source_id == id ? Visited::SelfContained : Visited::Linked;
    if (self_contained == Visited::Linked && asset_version) {
      linked = LinkedMaskRevision{*asset_version, scene.lookup_version(), id, rule_revision(node), *source_id,
                                  rule_revision(*source), *offset};
    }
    const auto compiled = node.runtime_cache<CompiledContact>();
    if (!force && compiled && compiled->stamp == stamp && compiled->source == *source_id) return self_contained;

    const std::optional<HitsLayer> hits = load_hits(assets, *path, stamp.direction, stamp.frame);
    if (!hits) {
      return std::unexpected(problem(id, "missing hits mask for " + *path + " (" +
                                             qartore::core::debug_repr(stamp.direction).compact() + ")"));
    }
    const auto [size, code] = anchor_frame(assets, *path, stamp.direction, *hits);
    const Vec2i anchor = mirrored_anchor(stamp.anchor, size, code);
    std::vector<Vec2i> points;
    std::vector<std::int32_t> headrooms;
    const Vec2i origin = stamp.offset - anchor;
    if (auto scanned = scan_hits(hits->sprite, zone, origin, points, headrooms); !scanned) {
      return std::unexpected(problem(id, scanned.error()));
    }
    auto rectangles = std::make_shared<const std::vector<MaskRectangle>>(mask_rectangles(points, headrooms));
    scene.node_mut(id)->set_runtime_cache(CompiledContact{std::move(stamp), std::move(rectangles), *source_id});
    return self_contained;
  }

  // A node that failed gets no mask regions until its data is mended.
  void drop_mask(NodeId id) {
    SceneNode* node = scene.node_mut(id);
    if (node && node->runtime_cache<LinkedMaskRevision>()) node->set_runtime_cache(LinkedMaskRevision{});
    if (!node || !node->runtime_cache<CompiledContact>()) return;
    node->set_runtime_cache(CompiledContact{{}, std::make_shared<const std::vector<MaskRectangle>>(), id});
  }
};

}  // namespace

// --- the pass ----------------------------------------------------------------

SceneResult<void> sync_masks(Scene& scene, NodeId root, const AssetStore& assets, bool force) {
  const auto scope = qarto::perf::scope("masks.sync");
  const std::optional<ContentVersion> asset_version = assets.version();
  if (!asset_version) force = true;
  const SceneNode* root_node = scene.node(root);
  const MaskSyncRevision now{scene.identity(), asset_version.value_or(ContentVersion{}), scene.content_version()};
  if (!force && root_node) {
    const auto stored = root_node->runtime_cache<MaskSyncRevision>();
    if (stored && *stored == now) return {};
  }

  thread_local SteadyNodes steady;
  if (!force) {
    steady.start(scene, *asset_version);
    start_revision_pass();
  }
  const std::shared_ptr<const std::vector<NodeId>> ids = shared_world_node_ids(scene, root);
  MaskPass pass{scene, assets, asset_version, force};
  std::optional<SceneError> first;
  std::uint64_t linked_visits = 0;
  for (const NodeId id : *ids) {
    if (id == root) continue;
    const SceneNode* node = scene.node(id);
    if (!node) continue;
    if (!force) {
      if (steady.unchanged(id, *node)) continue;
      // Snakes, chickens and vehicles change at every step; their shapes
      // are settled by one read, before any stamp is looked for.
      if (needs_no_mask(*node)) {
        steady.forget_linked(id);
        steady.mark(id, *node);
        continue;
      }
      if (kept_linked_unchanged(scene, id, *node, steady)) continue;
      const auto self = node->runtime_cache<SelfMaskRevision>();
      if (self && self->asset_version == *asset_version && self->node == id && self->node_revision == node->version()) {
        continue;
      }
      if (linked_unchanged(scene, id, *node, *asset_version, steady)) continue;
    }
    steady.forget_linked(id);
    pass.linked.reset();
    const std::expected<Visited, Failure> visited = pass.visit(id, *node);
    if (!visited) {
      if (visited.error().ends_pass) return std::unexpected(visited.error().error);
      report_once(visited.error().error);
      pass.drop_mask(id);
      if (!first) first = visited.error().error;
      continue;
    }
    if (*visited == Visited::SelfContained && asset_version) {
      SceneNode* stamped = scene.node_mut(id);
      stamped->set_runtime_cache(SelfMaskRevision{*asset_version, id, stamped->version()});
    }
    if (*visited == Visited::Linked) ++linked_visits;
    if (*visited == Visited::Linked && pass.linked) {
      SceneNode* stamped = scene.node_mut(id);
      if (const auto kept = stamped->runtime_cache<LinkedMaskRevision>(); !kept || *kept != *pass.linked) {
        stamped->set_runtime_cache(*pass.linked);
      }
      if (!force) {
        const std::optional<NodeId> owner = contact_owner(scene, id);
        const SceneNode* source = scene.node(pass.linked->source);
        if (owner && source) {
          steady.keep_linked(id, {stamped->version() + 1, source->version(), scene.lookup_version(), pass.linked->source,
                                  *owner, pass.linked->offset});
        }
      }
    }
    if (*visited != Visited::Linked && !force) steady.mark(id, *node);
  }
  if (linked_visits > 0) qarto::perf::count("masks.linked_visits", linked_visits);
  if (asset_version) {
    if (SceneNode* stamped = scene.node_mut(root)) stamped->set_runtime_cache(now);
  }
  if (first) return std::unexpected(*first);
  return {};
}

SceneResult<void> sync_contact_masks(Scene& scene, NodeId root, const AssetStore& assets) {
  return sync_masks(scene, root, assets, false);
}

SceneResult<void> compile_contact_masks(Scene& scene, NodeId root, const AssetStore& assets) {
  return sync_masks(scene, root, assets, true);
}

}  // namespace qarto::simulation
