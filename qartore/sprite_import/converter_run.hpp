// The converter's run as a child process, one side per system
// (chafa_posix.cpp, chafa_windows.cpp): started by name through the search
// path with an argument vector, never through a shell; standard input from
// the null device; both streams captured up to `kChafaStreamLimit`; the
// child and everything it started killed past the time limit or a bound.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "qartore/sprite_import/image_prep.hpp"

namespace qartore::sprite_import {

struct ConverterRun {
  std::string out;
  std::string err;
  bool exited_zero = false;
  bool timed_out = false;
  bool flooded = false;  // a stream passed its bound
  bool cancelled = false;  // the control asked it to stop; the child was killed
};

// `argv[0]` is the program's name. ChafaMissing when it is not found, Io
// when it cannot be started or waited for. A stop asked of `control` is
// seen at the next poll and ends the child as the time limit does.
ImportResult<ConverterRun> run_converter(std::vector<std::string> argv, std::chrono::milliseconds time_limit,
                                         const core::WorkControl* control = nullptr);

}  // namespace qartore::sprite_import
