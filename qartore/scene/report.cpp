/*
 * Prefixes scene messages and hands them to the shared core reporter.
 */
#include "qartore/scene/report.hpp"

#include "qartore/core/diagnostics.hpp"

namespace qartore::scene {

void report_scene_problem(std::string_view message) { core::report("qartore scene: ", message); }

}  // namespace qartore::scene
