/*
 * Turns accessory paths into positioned picture layers and composes them with a snake's picture.
 * The layers are loaded, rendered and placed within one use of the thread's render resources. The
 * two compose functions share that step and differ in whether the result is clipped to the picture
 * or grown around it.
 */
#include "qarto/accessory/layers.hpp"

#include <cmath>

#include "qarto/accessory/catalog.hpp"
#include "qarto/render/resources.hpp"
#include "qartore/attachment/attached_object.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/renderer/context.hpp"

namespace qarto::accessory {
namespace {

using qartore::attachment::AttachmentLayer;
using qartore::core::Direction2;
using qartore::glyph::GlyphTransform;

constexpr Direction2 accepted_directions[] = {Direction2::Right, Direction2::Up};

using qartore::core::is_vertical;

}  // namespace

std::int32_t layer_row(float r, Direction2 heading) {
  const float whole = std::floor(r);
  // For r = 2.5, up gives 3, down and left give 2, and right falls through to the rounding below,
  // which gives 3. For r = -2.5 the floor is -3, so up gives -2 and the other headings -3.
  if (std::fabs(r - whole - 0.5f) < 1e-4f) {
    if (heading == Direction2::Up) return qartore::core::saturating_cast<std::int32_t>(std::ceil(r));
    if (heading == Direction2::Down || heading == Direction2::Left) {
      return qartore::core::saturating_cast<std::int32_t>(whole);
    }
  }
  return qartore::core::saturating_cast<std::int32_t>(qartore::core::round_half_away(r));
}

std::vector<AttachmentLayer> accessory_layers(const AccessoryMount& mount,
                                              std::span<const qartore::assets::AssetPath> paths,
                                              std::uint64_t beat) {
  std::vector<AttachmentLayer> layers;
  if (paths.empty()) return layers;
  render::with_render_resources([&](qartore::resources::RenderResources& resources) {
    const AttachmentCatalog* catalog = resources.config<AttachmentCatalog>();
    if (!catalog) return;
    const Direction2 facing = is_vertical(mount.heading) ? Direction2::Up : Direction2::Right;
    const bool mirrored = mount.heading == Direction2::Down || mount.heading == Direction2::Left;
    qartore::renderer::RenderContext context;
    context.resources = &resources;
    context.beat = beat;
    for (const qartore::assets::AssetPath& path : paths) {
      // The loan covers the lookup alone. Rendering comes after it, with the cache free again,
      // because a second borrow inside a loan ends the program.
      const auto object = catalog->borrow(
          [&](const qartore::scene::TypeRegistry& registry, qartore::attachment::AttachmentCache& cache) {
            return cache.get(resources, registry, path.view(), accepted_directions);
          });
      if (!object) continue;
      const auto variant = object->variant_for(mount.width, facing);
      if (!variant) continue;
      auto rendered = object->render(*variant, mirrored ? GlyphTransform::Both : GlyphTransform::None,
                                     catalog->registry(), context);
      if (!rendered) continue;
      // Columns are floored whatever the heading: mount.x 10.5 with handle.x 3 gives 7.5 and so
      // column 7. The heading affects rows alone, through layer_row.
      const qartore::core::Vec2i position{
          qartore::core::saturating_cast<std::int32_t>(std::floor(mount.x - rendered->handle.x)),
          layer_row(mount.y - rendered->handle.y, mount.heading)};
      layers.push_back(AttachmentLayer{std::move(rendered->buffer), position, rendered->depth});
    }
  });
  return layers;
}

void compose_accessories(qartore::render::Buffer& buffer, const AccessoryMount& mount,
                         std::span<const qartore::assets::AssetPath> paths, std::uint64_t beat) {
  std::vector<AttachmentLayer> layers = accessory_layers(mount, paths, beat);
  if (!layers.empty()) qartore::attachment::compose_attached_layers(buffer, std::move(layers));
}

std::optional<std::pair<qartore::render::Buffer, qartore::core::Vec2i>> compose_accessories_unclipped(
    const qartore::render::Buffer& buffer, const AccessoryMount& mount,
    std::span<const qartore::assets::AssetPath> paths, std::uint64_t beat) {
  std::vector<AttachmentLayer> layers = accessory_layers(mount, paths, beat);
  if (layers.empty()) return std::pair{buffer, qartore::core::Vec2i{0, 0}};
  auto composed = qartore::attachment::compose_attached_layers_unclipped(buffer, std::move(layers));
  if (!composed) return std::nullopt;
  const qartore::core::Vec2i origin = composed->second;
  // The composed origin is relative to the input picture, so negating it gives the input's place
  // in the grown one: (-3, -1) becomes (3, 1).
  return std::pair{std::move(composed->first), qartore::core::Vec2i{-origin.x, -origin.y}};
}

}  // namespace qarto::accessory
