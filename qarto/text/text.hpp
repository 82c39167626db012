// The game's text drawing: its font names and the engine's text entry over
// the current thread's render resources.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "qartore/render/buffer.hpp"
#include "qartore/text/font.hpp"

namespace qarto::text {

// The font names the game offers wherever a node chooses a font, in order.
inline constexpr std::array<std::string_view, 11> font_choices{
    "plain", "block", "doviduz", "smblock", "smbraille", "wideterm", "qart5050", "emboss2", "future", "vorla", "letter",
};

// The font a name stands for, matched exactly: "plain" and every unknown
// name are plain; "block" is "fonts/rozuzozar.tlf"; each of "rozuzozar",
// "doviduz", "qart5050", "smblock", "smbraille", "wideterm", "emboss2",
// "future", "vorla" and "letter" is "fonts/{name}.tlf".
qartore::text::Font font_from_name(std::string_view name);

// The name when it names a figlet font file ("block" and "plain" do not),
// else "smblock".
std::string_view figlet_font_name(std::string_view name);

// The engine's render_text_buffer with the font cache and the asset store of
// the current thread's render resources. Calling it while that font cache is
// lent out (from inside with_font_cache) stops the program.
std::optional<qartore::render::Buffer> render_text_buffer(const qartore::text::Font& font, std::string_view text,
                                                          const qartore::text::TextStyle& style);

}  // namespace qarto::text
