// Small helpers the whole game shares: wall-clock seconds, identifier slugs,
// and the conversion of the engine's error values into the general I/O error.
//
//   time.hpp    unix_seconds
//   slug.hpp    ascii_slug
//   to_io.hpp   to_io
#pragma once

#include "qarto/core/slug.hpp"
#include "qarto/core/time.hpp"
#include "qarto/core/to_io.hpp"
