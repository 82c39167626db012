// The game's platform utilities: environment variables, the two diagnostics
// lines (a trace switched once by "QARTO_TRACE", and the plain log), and the
// operating system's randomness for session seeds.
//
//   environment.hpp   var, var_from_query
//   diagnostics.hpp   trace::trace, log::info
//   random.hpp        random_seed
#pragma once

#include "qarto/platform/diagnostics.hpp"
#include "qarto/platform/environment.hpp"
#include "qarto/platform/random.hpp"
