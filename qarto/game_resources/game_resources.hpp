// The game's render resources, whole: what every drawing thread of the game
// shares beyond the asset store and the colour mode, namely the typed
// configuration documents of the GUI, teletext and accessories, the named
// fonts and the sixteen page transitions. They belong to modules above the
// thread's slot (`qarto/render/resources.hpp`), so they are put together
// here and this builder is installed into the slot at start.
#pragma once

#include <memory>

#include "qarto/accessory/catalog.hpp"
#include "qartore/resources/resources.hpp"

namespace qarto::game_resources {

// Fresh resources, filled in this order (each insertion raises their
// revision by one): the default asset store and the detected colour mode;
// the configuration documents (the attachment catalog); the 21 font
// insertions by name; the 16 transitions by key.
std::shared_ptr<qartore::resources::RenderResources> resources();

// Every thread slot filled from now on holds `resources()`. A program calls
// it once at start, before anything draws.
void install();

// A catalog over its own registry: the game's core registry without render
// resources, extended by every game registrar. Either failing is a broken
// program and stops it ("core schemas", "application schemas").
accessory::AttachmentCatalog attachment_catalog();

}  // namespace qarto::game_resources
