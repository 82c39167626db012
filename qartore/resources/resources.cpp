/*
 * Lends the sprite, frame count and figlet font caches to one call at a time and keeps the named
 * font and transition tables beside them. Each drawing call holds a write loan for its whole
 * length, so it must not be entered again from inside a loan of the same cache. Table changes bump
 * the object's own stamp, changes to sprites and figlet fonts show in those caches' stamps, and
 * version() joins the three into the value by which cached drawings are compared.
 */
#include "qartore/resources/resources.hpp"

#include "qartore/core/hash.hpp"

namespace qartore::resources {

std::uint64_t ResourceVersion::hash() const {
  core::FnvHasher h;
  for (const core::ContentVersion& v : {resources, sprites, figlet_fonts}) {
    h.write_u64(v.identity);
    h.write_u64(v.revision);
  }
  return h.finish();
}

core::DebugRepr debug_repr(const ResourceVersion& version) {
  return core::DebugRepr::record("ResourceVersion", {core::debug_field("resources", version.resources),
                                                     core::debug_field("sprites", version.sprites),
                                                     core::debug_field("figlet_fonts", version.figlet_fonts)});
}

// Members are built in the order the class declares them, not in the order written here, so moving
// a declaration would change the order in which identities are drawn.
RenderResources::RenderResources(std::unique_ptr<assets::AssetStore> assets, render::OutputColorMode mode)
    : assets_(std::move(assets)),
      sprites_("sprite cache", render::SpriteCache(mode)),
      frame_counts_("frame count cache", render::FrameCountCache()),
      figlet_fonts_("font cache", text::FontCache()),
      version_(core::ContentVersion::fresh()) {
  // These first entries need no bump, since the stamp is fresh. Replacing "plain" later changes
  // that name alone: font() still answers unknown names with the built-in plain font.
  fonts_.emplace("plain", text::Font::plain());
  for (render::TransitionStyle::Builtin style : render::builtin_transition_styles) {
    const render::TransitionStyle value(style);
    transitions_.emplace(std::string(value.key()), value);
  }
}

// Takes read loans on two caches, so a closure running inside with_sprites or with_fonts stops the
// program if it asks for the version. Frame counts have no part in the result.
ResourceVersion RenderResources::version() const {
  ResourceVersion out;
  out.resources = version_;
  out.sprites = sprites_.read([](const render::SpriteCache& c) { return c.version(); });
  out.figlet_fonts = figlet_fonts_.read([](const text::FontCache& c) { return c.version(); });
  return out;
}

void RenderResources::invalidate() {
  // The store goes first, so that whatever the emptied caches load next comes from an invalidated
  // store.
  assets_->invalidate();
  frame_counts_.write([](render::FrameCountCache& c) { c = render::FrameCountCache(); });
  sprites_.write([](render::SpriteCache& c) { c.clear(); });
  figlet_fonts_.write([](text::FontCache& c) { c.clear(); });
}

render::OutputColorMode RenderResources::color_mode() const {
  return sprites_.read([](const render::SpriteCache& c) { return c.mode(); });
}

void RenderResources::set_color_mode(render::OutputColorMode mode) {
  sprites_.write([mode](render::SpriteCache& c) { c.set_mode(mode); });
}

std::optional<render::TransitionStyle> RenderResources::transition(std::string_view key) const {
  const auto it = transitions_.find(key);
  if (it == transitions_.end()) return std::nullopt;
  return it->second;
}

text::Font RenderResources::font(std::string_view name) const {
  const auto it = fonts_.find(name);
  return it == fonts_.end() ? text::Font::plain() : it->second;
}

std::shared_ptr<const text::FigletFont> RenderResources::figlet_font(const assets::AssetPath& path) {
  return figlet_fonts_.write([&](text::FontCache& c) { return c.get(*assets_, path); });
}

std::optional<render::Buffer> RenderResources::text(const text::Font& font, std::string_view text,
                                                    const text::TextStyle& style) {
  return figlet_fonts_.write(
      [&](text::FontCache& c) { return text::render_text_buffer(font, text, style, c, *assets_); });
}

std::optional<render::ResolvedSprite> RenderResources::directional_sprite(
    const assets::AssetStore& store, const render::DirectionalSpriteRequest& request) {
  return frame_counts_.write([&](render::FrameCountCache& c) { return c.resolve(store, request); });
}

void RenderResources::insert_font(std::string name, text::Font font) {
  fonts_.insert_or_assign(std::move(name), std::move(font));
  version_.bump();
}

void RenderResources::insert_transition(std::string key, render::TransitionStyle style) {
  transitions_.insert_or_assign(std::move(key), style);
  version_.bump();
}

std::optional<render::Buffer> render_text(RenderResources* resources, const text::Font& font, std::string_view text,
                                          const text::TextStyle& style) {
  if (resources) return resources->text(font, text, style);
  if (!font.is_plain()) return std::nullopt;
  // Dropped on return, so nothing is kept between calls made without resources.
  text::FontCache fonts;
  return text::render_text_buffer(font, text, style, fonts, assets::EmptyAssetStore());
}

}  // namespace qartore::resources
