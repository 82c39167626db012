// The render resources: the one object per thread that owns the asset store
// used for drawing and what is worth keeping between frames — sprites for the
// output colour mode, frame counts of directional sprites, parsed figlet fonts,
// the named fonts and transitions, other subsystems' configuration values by
// type, and the colour mode. Its `ResourceVersion` sums up everything a cached
// drawing may depend on; layout and render caches store it with their results.
//
//   ResourceVersion      three stamps: the resources', the sprites', the fonts'
//   RenderResources      construction, version, colour mode, tables, caches
//   render_text          text drawing with or without resources
//
// The three caches are lent out one writer or many readers at a time; code
// running inside such a loan must not use the same cache through the
// resources again (the program stops if it does).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>

#include "qartore/assets/store.hpp"
#include "qartore/core/debug.hpp"
#include "qartore/core/version.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/render/directional.hpp"
#include "qartore/render/output_color.hpp"
#include "qartore/render/sprite_cache.hpp"
#include "qartore/render/transition.hpp"
#include "qartore/resources/borrow.hpp"
#include "qartore/text/figlet.hpp"
#include "qartore/text/font.hpp"

namespace qartore::resources {

struct ResourceVersion {
  core::ContentVersion resources;
  core::ContentVersion sprites;
  core::ContentVersion figlet_fonts;

  // FNV steps over the six numbers in field order, eight bytes each, least
  // significant first.
  std::uint64_t hash() const;

  friend bool operator==(const ResourceVersion&, const ResourceVersion&) = default;
};

core::DebugRepr debug_repr(const ResourceVersion& version);

class RenderResources {
 public:
  // Empty caches for `mode`, the font "plain", the twelve engine transitions,
  // no configuration values. Fresh identities are drawn for the sprites, the
  // figlet fonts and the resources, in that order.
  RenderResources(std::unique_ptr<assets::AssetStore> assets, render::OutputColorMode mode);
  RenderResources(const RenderResources&) = delete;
  RenderResources& operator=(const RenderResources&) = delete;

  const assets::AssetStore& assets() const { return *assets_; }

  ResourceVersion version() const;
  friend bool operator==(const RenderResources& a, const RenderResources& b) { return a.version() == b.version(); }

  // Forgets everything derived from files: the store is told to invalidate,
  // frame counts start over, sprites and figlet fonts are dropped (each cache's
  // revision + 1). The own stamp, colour mode and tables stay.
  void invalidate();

  render::OutputColorMode color_mode() const;
  // A different mode drops the sprites and raises their revision; the current
  // mode changes nothing.
  void set_color_mode(render::OutputColorMode mode);

  // The style registered under `key` (exact), or none.
  std::optional<render::TransitionStyle> transition(std::string_view key) const;
  // The font registered under `name`; the plain font for any other name.
  text::Font font(std::string_view name) const;

  // The parsed font shared with the cache; none when it cannot be read or parsed.
  std::shared_ptr<const text::FigletFont> figlet_font(const assets::AssetPath& path);
  // The text drawn through the font cache and the resources' store.
  std::optional<render::Buffer> text(const text::Font& font, std::string_view text, const text::TextStyle& style);
  // A directional sprite resolved against `store`, with frame counts kept
  // while that store's version stays.
  std::optional<render::ResolvedSprite> directional_sprite(const assets::AssetStore& store,
                                                           const render::DirectionalSpriteRequest& request);

  // The configuration value of type T, or nullptr.
  template <typename T>
  const T* config() const {
    const auto it = configs_.find(std::type_index(typeid(T)));
    if (it == configs_.end()) return nullptr;
    const auto* slot = dynamic_cast<const ConfigValue<T>*>(it->second.get());
    return slot ? &slot->value : nullptr;
  }

  // Each registration raises the resources' own revision by 1, also when it
  // replaces an equal entry.
  template <typename T>
  void insert_config(T value) {
    configs_[std::type_index(typeid(T))] = std::make_unique<ConfigValue<T>>(std::move(value));
    version_.bump();
  }
  void insert_font(std::string name, text::Font font);
  void insert_transition(std::string key, render::TransitionStyle style);

  // Runs `f(SpriteCache&)` with the sprite cache lent for writing.
  template <typename F>
  decltype(auto) with_sprites(F&& f) {
    return sprites_.write(std::forward<F>(f));
  }
  // Runs `f(FontCache&)` with the figlet font cache lent for writing.
  template <typename F>
  decltype(auto) with_fonts(F&& f) {
    return figlet_fonts_.write(std::forward<F>(f));
  }

 private:
  struct ConfigSlot {
    virtual ~ConfigSlot() = default;
  };
  template <typename T>
  struct ConfigValue final : ConfigSlot {
    explicit ConfigValue(T v) : value(std::move(v)) {}
    T value;
  };

  std::unique_ptr<assets::AssetStore> assets_;
  BorrowCell<render::SpriteCache> sprites_;
  BorrowCell<render::FrameCountCache> frame_counts_;
  BorrowCell<text::FontCache> figlet_fonts_;
  std::map<std::string, text::Font, std::less<>> fonts_;
  std::map<std::string, render::TransitionStyle, std::less<>> transitions_;
  core::ContentVersion version_;
  std::map<std::type_index, std::unique_ptr<ConfigSlot>> configs_;
};

// With resources, their `text`. Without, only the plain font draws (through a
// temporary font cache over an empty store); any other font gives none.
std::optional<render::Buffer> render_text(RenderResources* resources, const text::Font& font, std::string_view text,
                                          const text::TextStyle& style);

}  // namespace qartore::resources

template <>
struct std::hash<qartore::resources::ResourceVersion> {
  std::size_t operator()(const qartore::resources::ResourceVersion& v) const noexcept {
    return static_cast<std::size_t>(v.hash());
  }
};
