// The window's built-in faces and emoji data (the folder "assets-window",
// embedded apart from the asset tables: no store serves it).
#pragma once

#include <expected>

#include "qartore/fb/fonts.hpp"

namespace qarto::fb::fonts {

using qartore::fb::fonts::FontError;
using qartore::fb::fonts::FontSources;
using qartore::fb::fonts::FontStack;

// The built-in data, every block borrowed from the program.
FontSources builtin_font_sources();

// The font stack over the built-in data: the window host's font loader.
std::expected<FontStack, FontError> load_fonts();

}  // namespace qarto::fb::fonts
