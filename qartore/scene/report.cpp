#include "qartore/scene/report.hpp"

#include <cstdio>
#include <string>

namespace qartore::scene {

void report_scene_problem(std::string_view message) {
  // One write, so lines from other threads do not interleave with it.
  std::string line = "qartore scene: ";
  line += message;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace qartore::scene
