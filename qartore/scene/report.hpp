// Problems in scene data met while a scene is in use (a missing instance
// template, a runaway event chain) are reported on standard error and the
// piece of work is skipped; they never end the program.
#pragma once

#include <string_view>

namespace qartore::scene {

// Writes "qartore scene: " and the message as one line to standard error.
void report_scene_problem(std::string_view message);

}  // namespace qartore::scene
