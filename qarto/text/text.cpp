/*
 * Maps font names to engine fonts and draws text through the render resources. Both name lookups
 * search one table of file names, but they differ in their fallback and only the first knows the
 * alias.
 */
#include "qarto/text/text.hpp"

#include <array>
#include <string>

#include "qarto/render/resources.hpp"
#include "qartore/assets/path.hpp"

namespace qarto::text {
namespace {

// The names of the font files under "fonts/", each "fonts/{name}.tlf".
constexpr std::array<std::string_view, 10> kFigletFontNames = {
    "rozuzozar", "doviduz", "qart5050", "smblock", "smbraille", "wideterm", "emboss2", "future", "vorla", "letter",
};

}  // namespace

// "block" is swapped before the search, so it finds the table entry "rozuzozar". "plain" is not in
// the table and reaches the plain font at the end like any unknown name.
qartore::text::Font font_from_name(std::string_view name) {
  // "block" is the one alias.
  if (name == "block") name = "rozuzozar";
  for (const std::string_view known : kFigletFontNames) {
    if (name != known) continue;
    auto path = qartore::assets::AssetPath::make("fonts/" + std::string(known) + ".tlf");
    if (path) return qartore::text::Font::asset(std::move(*path));
  }
  return qartore::text::Font::plain();
}

// Returns the table's own view, not the argument, so the result stays valid after the caller's
// string is gone.
std::string_view figlet_font_name(std::string_view name) {
  for (const std::string_view known : kFigletFontNames) {
    if (name == known) return known;
  }
  return "smblock";
}

std::optional<qartore::render::Buffer> render_text_buffer(const qartore::text::Font& font, std::string_view text,
                                                          const qartore::text::TextStyle& style) {
  return render::with_render_resources(
      [&](qartore::resources::RenderResources& resources) { return resources.text(font, text, style); });
}

}  // namespace qarto::text
