// Teletext: services of 40 by 25 pages with colours, mosaics, subpages and
// fastext links, the page shown as 80 by 25 terminal cells, and the carousel
// and receiver that imitate a broadcast. No scene here: the node types live
// in the module `qartore/teletext/viewer`.
//
//   service.hpp       page records, the service, lookups by code and subpage
//   tti.hpp, t42.hpp  the file formats: TTI text in and out, T42 packets, raw pages
//   decode.hpp        level-1 decoding of page bytes into cells
//   present.hpp       cells as two-column terminal text (full-width forms, sextants)
//   manifest.hpp      the JSON manifest and loading a service from the assets
//   options.hpp       the options of the node types
//   markers.hpp       marker fields and filling the live ones from the clock
//   page_numbers.hpp  page codes, header patches, links to page numbers
//   page_render.hpp   a page drawn into a cell buffer, flashing included
//   broadcaster.hpp   the carousel
//   receiver.hpp      one screen's receiver and the remote control
#pragma once

#include "qartore/teletext/broadcaster.hpp"
#include "qartore/teletext/decode.hpp"
#include "qartore/teletext/manifest.hpp"
#include "qartore/teletext/markers.hpp"
#include "qartore/teletext/options.hpp"
#include "qartore/teletext/page_numbers.hpp"
#include "qartore/teletext/page_render.hpp"
#include "qartore/teletext/present.hpp"
#include "qartore/teletext/receiver.hpp"
#include "qartore/teletext/service.hpp"
#include "qartore/teletext/t42.hpp"
#include "qartore/teletext/tti.hpp"
