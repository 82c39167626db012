/*
 * Runs the installed prelude, if there is one, then writes the message and aborts.
 */
#include "qartore/core/fatal.hpp"

#include <atomic>
#include <cstdlib>
#include <string>

#include "qartore/core/diagnostics.hpp"

namespace qartore::core {
namespace {

// Atomic, so one thread can install a prelude while another is failing.
std::atomic<void (*)()> fatal_prelude{nullptr};

}  // namespace

void set_fatal_prelude(void (*prelude)()) { fatal_prelude.store(prelude); }

void fatal(std::string_view message) {
  if (void (*prelude)() = fatal_prelude.load()) prelude();
  // The newline joins the message first, so both go out in one write.
  std::string line(message);
  line += '\n';
  write_diagnostics(line);
  std::abort();
}

}  // namespace qartore::core
