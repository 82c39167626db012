// The game's render resources, whole: what every drawing thread of the game
// shares beyond the asset store and the colour mode, namely the typed
// configuration documents of the GUI, teletext and accessories, the named
// fonts and the sixteen page transitions. They belong to modules above the
// thread's slot (`qarto/render/resources.hpp`), so they are put together
// here and this builder is installed into the slot at start.
#pragma once

#include <memory>
#include <string_view>

#include "qarto/accessory/catalog.hpp"
#include "qartore/gui/bubble.hpp"
#include "qartore/gui/bubble_tail.hpp"
#include "qartore/resources/resources.hpp"

namespace qarto::game_resources {

// Fresh resources, filled in this order (each insertion raises their
// revision by one): the default asset store and the detected colour mode;
// the configuration documents (bubble catalog, bubble depths 1000, 1001 and
// 1002, bubble tail presets, attachment catalog); the 21 font
// insertions by name; the 16 transitions by key.
std::shared_ptr<qartore::resources::RenderResources> resources();

// Every thread slot filled from now on holds `resources()`. A program calls
// it once at start, before anything draws.
void install();

// The built-in file the bubble tail presets are read from: always the copy
// built into the program, never one laid over it.
inline constexpr std::string_view bubble_tail_presets_path = "gui/bubble_tail_defaults.json";

// The four bubble sets, nine parts each under "sprites/ui/text_bubble/",
// "default" standing for "speech". A path the asset rules refuse stops the
// program ("application bubble asset path").
qartore::gui::BubbleCatalog bubble_catalog();
// Read from the built-in copy; a fault stops the program ("application
// bubble tail presets").
qartore::gui::BubbleTailPresets bubble_tail_presets();

// A catalog over its own registry: the game's core registry without render
// resources, extended by every game registrar. Either failing is a broken
// program and stops it ("core schemas", "application schemas").
accessory::AttachmentCatalog attachment_catalog();

}  // namespace qarto::game_resources
