// The teletext node types: a viewer that draws one page of a service, and the
// clickable hotspots, regions and fastext links over it.
//
//   ids.hpp            type and attribute ids
//   options.hpp        the options in force (render resources or defaults)
//   register.hpp       the four types and their attributes
//   render.hpp         drawing the viewer and the hotspots
//   hotspot.hpp        the shared event hook (the GUI's action event)
//   regions.hpp        a viewer's regions in reading order, fastext boxes
//   templates.hpp      the live widgets kept in step with the page
//   service_cache.hpp  parsed services per thread, by store version and path
#pragma once

#include "qartore/teletext/viewer/hotspot.hpp"
#include "qartore/teletext/viewer/ids.hpp"
#include "qartore/teletext/viewer/options.hpp"
#include "qartore/teletext/viewer/register.hpp"
#include "qartore/teletext/viewer/regions.hpp"
#include "qartore/teletext/viewer/render.hpp"
#include "qartore/teletext/viewer/service_cache.hpp"
#include "qartore/teletext/viewer/templates.hpp"
