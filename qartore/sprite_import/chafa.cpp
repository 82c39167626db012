/*
 * Gets a sprite from a PNG by running the external converter and parsing the ANSI text it prints.
 * The argument list is built first, run_converter runs the child process, and its outcome becomes
 * either one error kind or a parsed sprite. The quoting helper is not called on that path here;
 * the Windows side of run_converter uses it to join the arguments into one command line.
 */
#include "qartore/sprite_import/chafa.hpp"

#include <fmt/format.h>

#include "qartore/core/utf8.hpp"
#include "qartore/sprite_import/converter_run.hpp"

namespace qartore::sprite_import {
namespace {

SpriteImportError failed(std::string text) { return SpriteImportError{SpriteImportError::ChafaFailed{std::move(text)}}; }

// Counts in fractional seconds, so a limit of 1500 ms reads as 1.5 rather than being cut to 1.
std::string seconds_text(std::chrono::milliseconds limit) {
  return fmt::format("{}", std::chrono::duration<double>(limit).count());
}

}  // namespace

std::vector<std::string> chafa_arguments(const std::filesystem::path& png, std::int32_t columns, std::int32_t rows,
                                         render::OutputColorMode mode, bool foreground_only) {
  const char* colours = mode == render::OutputColorMode::Truecolor    ? "full"
                        : mode == render::OutputColorMode::Indexed256 ? "256"
                                                                      : "16";
  std::vector<std::string> args = {"-f", "symbols", "-c", colours, "--threshold", "0.5"};
  if (mode == render::OutputColorMode::Ansi16) args.insert(args.end(), {"--dither", "ordered"});
  if (foreground_only) args.emplace_back("--fg-only");
  // Stretched to the whole box: the caller chose the rows from the image's
  // aspect, and without it chafa keeps a small image at its own scale and
  // hands back fewer cells than were asked for.
  args.insert(args.end(), {"-w", "9", "--size", fmt::format("{}x{}", columns, rows), "--stretch", png.string()});
  return args;
}

std::string quote_command_line_argument(std::string_view argument) {
  // An empty argument would vanish from the command line without its quotes. Backslashes alone
  // need none, since they are literal away from a quote.
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) return std::string(argument);
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  // For a\"b the one pending backslash becomes three before the quote (2 * 1 + 1), which reads
  // back as one backslash and a literal quote.
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count as such only before a quote: there they are doubled,
    // and the quote itself escaped.
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  // Before the closing quote, too.
  quoted.append(2 * backslashes, '\\');
  quoted += '"';
  return quoted;
}

ImportResult<render::Sprite> run_chafa(const std::filesystem::path& png, std::int32_t columns, std::int32_t rows,
                                       render::OutputColorMode mode, bool foreground_only,
                                       std::chrono::milliseconds time_limit, const core::WorkControl* control) {
  std::vector<std::string> argv = chafa_arguments(png, columns, rows, mode, foreground_only);
  argv.insert(argv.begin(), "chafa");
  auto ran = run_converter(std::move(argv), time_limit, control);
  if (!ran) return std::unexpected(std::move(ran.error()));
  // The three flags are tested before the exit status: a child killed for one of them has not
  // exited with zero either, and would be reported as a failed exit.
  if (ran->cancelled) return std::unexpected(SpriteImportError{SpriteImportError::Cancelled{}});
  if (ran->timed_out) return std::unexpected(failed(fmt::format("timed out after {}s", seconds_text(time_limit))));
  if (ran->flooded) return std::unexpected(failed(fmt::format("output larger than {} bytes", kChafaStreamLimit)));
  if (!ran->exited_zero) return std::unexpected(failed(core::lossy_utf8(ran->err)));
  auto sprite = render::Sprite::from_ansi(core::lossy_utf8(ran->out));
  if (!sprite) return std::unexpected(SpriteImportError{SpriteImportError::ChafaParse{sprite.error()}});
  return std::move(*sprite);
}

}  // namespace qartore::sprite_import
