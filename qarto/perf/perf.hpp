// The former name of game_perf.hpp, kept only while qarto/editor's files
// still include it; new code includes qarto/perf/game_perf.hpp.
#pragma once

#include "qarto/perf/game_perf.hpp"
