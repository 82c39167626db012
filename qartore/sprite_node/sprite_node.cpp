/*
 * Turns a node's `sprite.*` attributes into a drawable layer. Registration hands the scene the
 * hooks; for a picture, the render hook resolves path, facing and frame to one file and a
 * transform, fetches the transformed sprite from the cache, then works out placement and depth
 * from its size and anchor. The sensitivity hook tells the scene how often the beat can change
 * that picture, so it must apply the same frame, file and beat rules as the path resolution. The
 * attribute readers share one table of keys.
 */
#include "qartore/sprite_node/sprite_node.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "qartore/assets/path.hpp"
#include "qartore/attributes/access.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/render/sprite_cache.hpp"
#include "qartore/resources/resources.hpp"

namespace qartore::sprite_node {

using attributes::AttributeId;
using attributes::AttributeKey;
using attributes::AttributeSpec;
using attributes::AttributeValue;
using attributes::NodeTypeId;
using glyph::GlyphTransform;
namespace spec = attributes::spec;

namespace {

// Read of every sprite every frame: the keys are made once.
struct Keys {
  AttributeKey path{attr_sprite_path()};
  AttributeKey frame{attr_sprite_frame()};
  AttributeKey beats{attr_sprite_beats_per_frame()};
  AttributeKey anchor{attr_sprite_anchor()};
};
const Keys& keys() {
  // Built on the first call rather than at program start, so it does not depend on the order in
  // which other static objects are set up.
  static const Keys table;
  return table;
}

// The test is case-sensitive: "hero.ans" is one file, while "hero.ANS" or "hero" is taken as a
// directional folder.
bool is_single_file(std::string_view path) { return path.size() >= 4 && path.ends_with(".ans"); }

// `sprite.frame` when it is an Int of at least 0.
std::optional<std::int32_t> fixed_frame(const scene::SceneNode& node) {
  // The default of -1 ends up as none here, just like a missing value or one of another type, and
  // none leaves the choice of frame to the beat.
  const AttributeValue* value = node.stored_attribute(keys().frame);
  const auto* frame = value ? value->get_if<std::int32_t>() : nullptr;
  if (frame == nullptr || *frame < 0) return std::nullopt;
  return *frame;
}

}  // namespace

NodeTypeId sprite_node_type() { return NodeTypeId("sprite.node"); }
AttributeId attr_sprite_path() { return AttributeId("sprite.path"); }
AttributeId attr_sprite_beats_per_frame() { return AttributeId("sprite.beats_per_frame"); }
AttributeId attr_sprite_frame() { return AttributeId("sprite.frame"); }
AttributeId attr_sprite_anchor() { return AttributeId("sprite.anchor"); }

std::vector<AttributeSpec> sprite_node_attributes() {
  // The beat default of 3 is repeated as the fallback in resolve_sprite_path and in the
  // sensitivity hook; change all three together.
  return {
      spec::string_attr(attr_sprite_path(), "sprite path", ""),
      spec::int_attr(attr_sprite_beats_per_frame(), "beats per frame", 3),
      spec::running_state(spec::int_attr(attr_sprite_frame(), "frame", -1)),
      AttributeSpec{attr_sprite_anchor(), "anchor", attributes::KindIndex::Vec2i, AttributeValue(core::Vec2i{}),
                    attributes::EditorHint::of(attributes::EditorHint::Kind::Position), 0},
  };
}

// Returns a copy, and an empty text comes back as an empty string, not as none;
// resolve_sprite_path treats that same empty text as no sprite.
std::optional<std::string> sprite_path_value(const scene::SceneNode& node) {
  const AttributeValue* value = node.stored_attribute(keys().path);
  const auto* text = value ? value->get_if<std::string>() : nullptr;
  if (text == nullptr) return std::nullopt;
  return *text;
}

core::Vec2i sprite_anchor(const scene::SceneNode& node) {
  return attributes::vec2i_or(node.stored_attribute(keys().anchor), core::Vec2i{});
}

std::int32_t sprite_ground_row(std::int32_t height, std::int32_t anchor_row) {
  // A sprite 5 rows high with its anchor on row 1 gives 4 - 1 = 3; with the anchor on its bottom
  // line, row 4, it gives 0.
  return core::wrapping_sub(height >= 2 ? height - 1 : 0, anchor_row);
}

std::optional<render::ResolvedSprite> resolve_sprite_path(const scene::SceneNode& node,
                                                          const renderer::RenderContext& context,
                                                          const assets::AssetStore& store) {
  const AttributeValue* value = node.stored_attribute(keys().path);
  const auto* path = value ? value->get_if<std::string>() : nullptr;
  if (path == nullptr || path->empty()) return std::nullopt;
  if (is_single_file(*path)) {
    // The check has to come first, because the path is then built with `unchecked`. An invalid
    // path means no sprite.
    if (!assets::is_valid_asset_path(*path)) return std::nullopt;
    return render::ResolvedSprite{assets::AssetPath::unchecked(*path), GlyphTransform::None};
  }
  const std::int32_t beats = attributes::int_or(node.stored_attribute(keys().beats), 3);
  render::DirectionalSpriteRequest request;
  request.path = *path;
  request.direction = node.attr_direction(scene::attr_node_direction(), core::Direction2::Right);
  request.beat = context.beat;
  // Values below 2 become 1 before the cast; a negative count turned straight into an unsigned
  // number would hold one frame for an enormous number of beats.
  request.beats_per_frame = beats < 2 ? 1 : static_cast<std::uint64_t>(beats);
  // The cast keeps the value because fixed_frame lets no negative number through. Without a fixed
  // frame, `request.frame` stays as it was made and the beat decides.
  if (const auto frame = fixed_frame(node)) request.frame = static_cast<std::uint64_t>(*frame);
  if (context.resources != nullptr) return context.resources->directional_sprite(store, request);
  return render::resolve_directional_sprite(store, request);
}

std::optional<NodeSprite> lookup_node_sprite(resources::RenderResources& resources,
                                             const renderer::RenderContext& context, const scene::SceneNode& node) {
  return resources.with_sprites([&](render::SpriteCache& sprites) -> std::optional<NodeSprite> {
    // The path is resolved anew on each call, since facing, frame and beat may have changed; the
    // cache is then asked for the file and transform together.
    const auto resolved = resolve_sprite_path(node, context, resources.assets());
    if (!resolved) return std::nullopt;
    auto sprite = sprites.get_transformed(resources.assets(), resolved->path.str(), resolved->transform);
    if (!sprite) return std::nullopt;
    // The transform travels with the picture because the pixels are already flipped, while the
    // anchor attribute is not: render_sprite_node has to mirror it.
    return NodeSprite{std::move(sprite), resolved->transform};
  });
}

std::optional<renderer::LayerRequest> render_sprite_node(const scene::SceneNode& node,
                                                         const renderer::RenderContext& context) {
  if (context.resources == nullptr) return std::nullopt;
  auto found = lookup_node_sprite(*context.resources, context, node);
  if (!found) return std::nullopt;
  const std::int32_t width = found->sprite->width();
  const std::int32_t height = found->sprite->height();
  if (width < 1 || height < 1) return std::nullopt;

  // Mirrored anchors use width - ax (not width - 1 - ax): content is authored to it.
  core::Vec2i anchor = sprite_anchor(node);
  // The transform is read as a set of bits, so a sprite flipped both ways has both coordinates
  // mirrored. With a width of 10, an anchor x of 3 becomes 7.
  const auto bits = static_cast<std::uint8_t>(found->transform);
  if (bits & static_cast<std::uint8_t>(GlyphTransform::FlipX)) anchor.x = core::wrapping_sub(width, anchor.x);
  if (bits & static_cast<std::uint8_t>(GlyphTransform::FlipY)) anchor.y = core::wrapping_sub(height, anchor.y);

  // The buffer pointer set below points at the sprite's buffer but shares ownership of the whole
  // sprite, so the picture stays alive for as long as the request does.
  renderer::LayerRequest request;
  // The cached sprite is never changed, so the request shares its cells
  // instead of copying them every frame.
  request.buffer = std::shared_ptr<const render::Buffer>(found->sprite, &found->sprite->buffer());
  request.src = core::Rect2i{{0, 0}, found->sprite->size()};
  // Shifting the picture back by its anchor puts the anchor cell on the node: an anchor of (7, 4)
  // gives an offset of (-7, -4).
  request.offset = {core::wrapping_sub(0, anchor.x), core::wrapping_sub(0, anchor.y)};
  // Uses the anchor row after mirroring, so it must follow the flips above. The product is taken
  // in 64 bits and clamped afterwards; in 32 bits a large anchor or row weight could overflow.
  // Ground row 3 with a weight of 100 gives a bias of 300.
  const std::int64_t bias = std::int64_t{sprite_ground_row(height, anchor.y)} * std::int64_t{context.row_weight};
  request.depth = {core::clamp_cast<std::int32_t>(bias)};
  request.material.kind = render::MaterialKind::Normal;
  request.material.depth_mode = render::DepthMode::GreaterOrEqual;
  request.material.write_depth = true;
  request.depth_by_row = true;
  return request;
}

std::optional<core::Box3i> sprite_node_bounds(const scene::SceneNode& node, const renderer::LayerRequest& layer) {
  const core::Box3i bounds = node.effective_bounds();
  // A request without a buffer still has a size, that of its source rectangle.
  const core::Size2i size = layer.buffer ? layer.buffer->size() : layer.src.size;
  return core::Box3i{{0, 0, bounds.origin.z}, {size.width, size.height, std::max(bounds.size.depth, 1)}};
}

scene::RenderContextSensitivity sprite_render_context_sensitivity(const scene::SceneNode& node) {
  // Asked of every sprite every frame: the path is read in place rather than copied.
  scene::RenderContextSensitivity flags;
  const AttributeValue* frame_value = node.stored_attribute(keys().frame);
  const auto* frame = frame_value ? frame_value->get_if<std::int32_t>() : nullptr;
  // A fixed frame wins over the beat in resolve_sprite_path too, so such a sprite never needs
  // asking again because of the beat.
  if (frame != nullptr && *frame >= 0) return flags;
  const AttributeValue* path_value = node.stored_attribute(keys().path);
  const auto* path = path_value ? path_value->get_if<std::string>() : nullptr;
  if (path != nullptr && is_single_file(*path)) return flags;
  flags.beat = true;
  // A frame stands for its beats: the picture is asked again only when the
  // next one is due (`frame_for_beat`), not at every beat between.
  const std::int32_t beats = attributes::int_or(node.stored_attribute(keys().beats), 3);
  // Must equal `beats_per_frame` in resolve_sprite_path. A longer period would show frames late
  // and a shorter one would repeat work: with 3, the picture is due once in three beats; with 0 or
  // 1, on every beat.
  flags.beat_period = beats < 2 ? 1 : static_cast<std::uint64_t>(beats);
  return flags;
}

// The picture reads the sprite's own attributes (and the direction, a core
// attribute, which always counts): an animator saving a sprite's base
// position, or a layout hint, leaves it as it was.
namespace {
// Goes by the prefix alone, so a new attribute that changes the picture must also start with
// "sprite." to count here.
bool sprite_shows_attribute(const AttributeId& id) { return id.as_str().starts_with("sprite."); }
}  // namespace

scene::SceneResult<void> register_sprite_types(scene::TypeRegistry& registry) {
  scene::NodeTypeRegistration registration(sprite_node_type(), "sprite");
  registration.specs = sprite_node_attributes();
  registration.render = render_sprite_node;
  registration.intrinsic_bounds = sprite_node_bounds;
  registration.render_context_sensitivity = sprite_render_context_sensitivity;
  registration.shows_attribute = sprite_shows_attribute;
  return registry.register_type(std::move(registration));
}

}  // namespace qartore::sprite_node
