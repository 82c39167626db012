// Running the external image-to-text converter `chafa` for one colour mode
// and one kind of pass, and reading what it draws as a sprite.
//
// The program is started by name through the search path with an argument
// vector (never through a shell; on Windows one command line, each argument
// quoted so that it reaches the converter whole), standard input from the null device and
// standard output and error captured through pipes, each drained on a thread
// of its own while the caller polls for the exit every 25 ms. Whatever
// happens, the run returns only after the child has exited or been killed and
// reaped and both readers have been joined:
//   - past the time limit, or when a stream passes its byte bound, the child
//     and everything it started (its own process group; on Windows its job)
//     are killed;
//   - a child that exits while something it started still holds a pipe open
//     gets the rest of the time limit, then the same;
//   - when polling for the exit fails, the child is killed and reaped all the same.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/render/output_color.hpp"
#include "qartore/render/sprite.hpp"
#include "qartore/sprite_import/image_prep.hpp"

namespace qartore::sprite_import {

inline constexpr std::chrono::milliseconds kChafaTimeLimit{60'000};
// The most each captured stream may carry; a picture of a few hundred cells
// is far less.
inline constexpr std::size_t kChafaStreamLimit = std::size_t{16} << 20;

// The arguments after the program name: "-f symbols -c full|256|16
// --threshold 0.5 [--dither ordered] [--fg-only] -w 9 --size CxR <png>".
std::vector<std::string> chafa_arguments(const std::filesystem::path& png, std::int32_t columns, std::int32_t rows,
                                         render::OutputColorMode mode, bool foreground_only);

// One conversion of the PNG at `png`: the sprite the converter drew (its size
// is the converter's), ChafaMissing, ChafaFailed ("timed out after 60s", the
// error output of a failed exit, or a stream past its bound), ChafaParse, or Io.
// Cancelled when `control` asked it to stop.
ImportResult<render::Sprite> run_chafa(const std::filesystem::path& png, std::int32_t columns, std::int32_t rows,
                                       render::OutputColorMode mode, bool foreground_only,
                                       std::chrono::milliseconds time_limit = kChafaTimeLimit,
                                       const core::WorkControl* control = nullptr);

// One argument of a Windows command line, written so that the C runtime's
// splitting gives the child exactly this argument: quoted when empty or
// holding white space or a quote, backslashes doubled before a quote.
std::string quote_command_line_argument(std::string_view argument);

// POSIX only: what one reader got from its pipe.
struct Drained {
  std::string bytes;
  // The pipe held more than the bound; reading stopped there.
  bool overflowed = false;
};

// Reads the pipe until its end, the bound, or until `stop` becomes readable
// or hung up (the caller's way of ending a reader early); a read error keeps
// what was read. Closes the pipe.
Drained drain_pipe(int pipe, int stop, std::size_t limit);

}  // namespace qartore::sprite_import
