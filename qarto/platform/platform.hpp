// The game's platform utilities: environment variables, the two diagnostics
// lines (a trace switched once by "QARTO_TRACE", and the plain log), and the
// operating system's randomness for session seeds, and the player's folders.
//
//   environment.hpp   var, var_from_query
//   folders.hpp       user_folders
//   diagnostics.hpp   trace::trace, log::info
//   random.hpp        random_seed
#pragma once

#include "qarto/platform/diagnostics.hpp"
#include "qarto/platform/environment.hpp"
#include "qarto/platform/folders.hpp"
#include "qarto/platform/random.hpp"
