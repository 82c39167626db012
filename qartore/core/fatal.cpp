#include "qartore/core/fatal.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace qartore::core {
namespace {

std::atomic<void (*)()> fatal_prelude{nullptr};

}  // namespace

void set_fatal_prelude(void (*prelude)()) { fatal_prelude.store(prelude); }

void fatal(std::string_view message) {
  if (void (*prelude)() = fatal_prelude.load()) prelude();
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace qartore::core
