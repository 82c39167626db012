/*
 * Turns a set of texture layer files into one merged picture per colour mode. Loading fixes the
 * size from the truecolour base and brings the other layers to it, so the merging code can take
 * equal sizes for granted. A mode without a layer of its own is served by reducing the truecolour
 * one on demand, through layer_for for whole sprites and layer_cell for single cells; both must
 * follow the same fallback, or a cell lookup and a full collapse would disagree. Flattening runs a
 * collapse for each mode and then replaces the layers it read.
 */
#include "qartore/render/texture_stack.hpp"

#include "qartore/render/texture.hpp"

namespace qartore::render {

namespace {

constexpr std::string_view kStackSizeInvariant = "stack size comes from a loaded base";

ModeLayer layer_for(const PerMode<std::optional<Sprite>>& layers, OutputColorMode mode) {
  if (const auto& own = layers[mode]) return ModeLayer::stored(*own);
  if (mode != OutputColorMode::Truecolor) {
    // Reduced afresh on every call and owned by the result; nothing is cached in the stack.
    if (const auto& truecolor = layers[OutputColorMode::Truecolor]) return ModeLayer::owned(reduce_sprite(*truecolor, mode));
  }
  return ModeLayer();
}

// The visible cell that the layer shows at (x, y) for the mode, reducing only
// that cell when the mode has no layer of its own.
std::optional<Cell> layer_cell(const PerMode<std::optional<Sprite>>& layers, OutputColorMode mode, std::int32_t x,
                               std::int32_t y) {
  const auto visible_at = [&](const std::optional<Sprite>& layer) -> const Cell* {
    const Cell* cell = layer ? layer->cell(x, y) : nullptr;
    return cell && is_visible(*cell) ? cell : nullptr;
  };
  // A stored layer for the mode is final: a cell it leaves blank stays blank and does not fall
  // through to the truecolour layer.
  if (layers[mode]) {
    if (const Cell* cell = visible_at(layers[mode])) return *cell;
    return std::nullopt;
  }
  if (mode == OutputColorMode::Truecolor) return std::nullopt;
  if (const Cell* cell = visible_at(layers[OutputColorMode::Truecolor])) return reduce_cell(*cell, mode);
  return std::nullopt;
}

// The layer at the stack's size: cropped or padded when its size differs.
std::optional<Sprite> fitted(std::optional<Sprite> layer, core::Size2i size) {
  if (layer && layer->size() != size) return resized_sprite(*layer, size.width, size.height);
  return layer;
}

}  // namespace

std::optional<TextureStack> TextureStack::load(const assets::AssetStore& store, std::string_view stem) {
  TextureStack stack;
  for (OutputColorMode mode : all_output_color_modes) stack.base[mode] = read_layer(store, base_layer_path(stem, mode));
  const auto& truecolor = stack.base[OutputColorMode::Truecolor];
  if (!truecolor) return std::nullopt;
  stack.size = truecolor->size();
  stack.mask = fitted(read_layer(store, mask_layer_path(stem)), stack.size);
  stack.hits = fitted(read_layer(store, hits_layer_path(stem)), stack.size);
  for (OutputColorMode mode : all_output_color_modes) {
    stack.overlay[mode] = fitted(read_layer(store, overlay_layer_path(stem, mode)), stack.size);
  }
  // Only these two are left to fit: the truecolour base defined the size, which was not yet known
  // when the bases were read.
  for (OutputColorMode mode : {OutputColorMode::Indexed256, OutputColorMode::Ansi16}) {
    stack.base[mode] = fitted(std::move(stack.base[mode]), stack.size);
  }
  stack.stem = std::string(stem);
  return stack;
}

ModeLayer TextureStack::base_for(OutputColorMode mode) const { return layer_for(base, mode); }

ModeLayer TextureStack::overlay_for(OutputColorMode mode) const { return layer_for(overlay, mode); }

Sprite TextureStack::collapse(OutputColorMode mode) const {
  const ModeLayer picture = base_for(mode);
  if (!picture) return blank_sprite(size.width, size.height, kStackSizeInvariant);
  // A reduced layer lives inside its ModeLayer, so picture and over are kept as locals until the
  // merge below has finished.
  const ModeLayer over = overlay_for(mode);
  return collapse_layers(*picture, mask ? &*mask : nullptr, over.get());
}

Sprite TextureStack::collapse_hiding_base(OutputColorMode mode) const {
  const Sprite blank = blank_sprite(size.width, size.height, kStackSizeInvariant);
  const ModeLayer over = overlay_for(mode);
  return collapse_layers(blank, mask ? &*mask : nullptr, over.get());
}

std::optional<Cell> TextureStack::collapsed_cell(OutputColorMode mode, std::int32_t x, std::int32_t y) const {
  if (x < 0 || y < 0) return std::nullopt;
  if (auto cell = layer_cell(overlay, mode, x, y)) return cell;
  // The overlay has been tried already, so a visible mask cell hides only the base.
  if (const Cell* hole = mask ? mask->cell(x, y) : nullptr; hole && is_visible(*hole)) return std::nullopt;
  return layer_cell(base, mode, x, y);
}

void TextureStack::flatten_layers() {
  PerMode<std::optional<Sprite>> merged;
  for (OutputColorMode mode : all_output_color_modes) {
    const bool has_base = base[mode] || base[OutputColorMode::Truecolor];
    // Results go to merged because later modes may still reduce the truecolour base and overlay;
    // writing into base here would apply mask and overlay to such modes twice.
    merged[mode] = has_base ? collapse(mode) : collapse_hiding_base(mode);
  }
  base = std::move(merged);
  mask.reset();
  overlay = PerMode<std::optional<Sprite>>{};
}

void TextureStack::resize(std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0 || (width == size.width && height == size.height)) return;
  // Widened first: 65536 × 65536 would overflow 32 bits.
  if (std::int64_t{width} * height > Buffer::kMaxCells) return;
  const auto fit = [&](std::optional<Sprite>& layer) {
    if (layer) layer = resized_sprite(*layer, width, height);
  };
  for (OutputColorMode mode : all_output_color_modes) {
    fit(base[mode]);
    fit(overlay[mode]);
  }
  fit(mask);
  fit(hits);
  size = {width, height};
}

}  // namespace qartore::render
