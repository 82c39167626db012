// What a shell command prints on its standard output, for the tests that
// start the program itself (under tmux, on an X server of its own).
#pragma once

#include <cstdio>
#include <string>

namespace qarto::game_app::testing {

inline std::string command_output(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[4096];
    while (const std::size_t n = fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
    pclose(pipe);
  }
  return output;
}

}  // namespace qarto::game_app::testing
