// The game's access to parsed figlet fonts: by font name, and the font cache
// of the current thread's render resources.
#pragma once

#include <memory>
#include <string_view>
#include <utility>

#include "qarto/render/resources.hpp"
#include "qartore/text/figlet.hpp"
#include "qartore/text/figlet_font.hpp"

namespace qarto::text {

// The font "fonts/{name}.tlf" from the current thread's font cache, parsed on
// first use; none when the name gives no valid asset path or the file cannot
// be read or parsed.
std::shared_ptr<const qartore::text::FigletFont> load_font(std::string_view name);

// Runs `f(FontCache&)` with the current thread's font cache lent for writing;
// using the cache again from inside `f` stops the program.
template <typename F>
decltype(auto) with_font_cache(F&& f) {
  return render::with_render_resources([&](qartore::resources::RenderResources& resources) -> decltype(auto) {
    return resources.with_fonts(std::forward<F>(f));
  });
}

}  // namespace qarto::text
