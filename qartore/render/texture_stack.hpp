// All layers of one texture held together, for the texture editor and the
// sprite import: loaded from a stem, shown merged per colour mode, flattened
// and resized. A plain value its user owns; a copy clones every layer (each
// copied sprite with a fresh identity). Layer files and merging: texture.hpp.
//
//   PerMode          one value per output colour mode
//   ModeLayer        a layer as one mode sees it (stored, or a reduced copy)
//   TextureStack     load, base_for / overlay_for, collapse, collapse_hiding_base,
//                    collapsed_cell, flatten_layers, resize
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "qartore/assets/store.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/render/output_color.hpp"
#include "qartore/render/sprite.hpp"

namespace qartore::render {

// One T per mode, in the order truecolour, indexed256, ansi16.
template <typename T>
struct PerMode {
  std::array<T, 3> values{};

  T& operator[](OutputColorMode mode) { return values[static_cast<std::size_t>(mode)]; }
  const T& operator[](OutputColorMode mode) const { return values[static_cast<std::size_t>(mode)]; }
  friend bool operator==(const PerMode&, const PerMode&) = default;
};

// A layer for one mode: the stored sprite itself (no copy), a reduced copy
// owned here, or none. Callers must accept both kinds. A stored layer is
// borrowed: it is valid while the stack lives and its layers are not replaced.
class ModeLayer {
 public:
  ModeLayer() = default;
  static ModeLayer stored(const Sprite& sprite) {
    ModeLayer layer;
    layer.stored_ = &sprite;
    return layer;
  }
  static ModeLayer owned(Sprite sprite) {
    ModeLayer layer;
    layer.owned_ = std::move(sprite);
    return layer;
  }

  const Sprite* get() const { return owned_ ? &*owned_ : stored_; }
  explicit operator bool() const { return get() != nullptr; }
  const Sprite& operator*() const { return *get(); }
  const Sprite* operator->() const { return get(); }
  // True for the stack's own sprite, false for a reduced copy or none.
  bool is_stored() const { return stored_ != nullptr; }

 private:
  const Sprite* stored_ = nullptr;
  std::optional<Sprite> owned_;
};

struct TextureStack {
  // The stem it was loaded from: the path builders name its files again.
  std::string stem;
  // Every present layer has exactly this size after load and resize.
  core::Size2i size;
  PerMode<std::optional<Sprite>> base;
  PerMode<std::optional<Sprite>> overlay;
  std::optional<Sprite> mask;
  std::optional<Sprite> hits;

  // The layers of `stem`; none without a readable truecolour base, whose size
  // becomes the stack's. Other layers of another size are cropped or padded.
  static std::optional<TextureStack> load(const assets::AssetStore& store, std::string_view stem);

  // The mode's stored base, else the truecolour base reduced, else none.
  ModeLayer base_for(OutputColorMode mode) const;
  ModeLayer overlay_for(OutputColorMode mode) const;

  // Base, mask and overlay merged; without a base for the mode, a blank
  // sprite of the stack's size (the overlay is not shown then).
  Sprite collapse(OutputColorMode mode) const;
  // The visible overlay cells alone, with the mask's holes, at the stack's size.
  Sprite collapse_hiding_base(OutputColorMode mode) const;
  // What the merged picture shows at (x, y), the overlay applied even without
  // a base; none outside and for a blank cell. Reduces only that cell.
  std::optional<Cell> collapsed_cell(OutputColorMode mode, std::int32_t x, std::int32_t y) const;

  // Every mode's base becomes its merged picture (a mode without a base keeps
  // its overlay as collapse_hiding_base shows it); mask and overlays go. The
  // hits layer and the size stay.
  void flatten_layers();
  // Every present layer cropped or padded to the new size. A size that is not
  // positive, is the current one, or is more than a buffer may hold changes nothing.
  void resize(std::int32_t width, std::int32_t height);
};

}  // namespace qartore::render
