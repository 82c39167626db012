/*
 * Hands getrandom to random_seed_from, which deals with short and interrupted reads.
 */
#include <sys/random.h>

#include "qarto/platform/random.hpp"

namespace qarto::platform {

qartore::core::IoResult<std::uint64_t> random_seed() { return random_seed_from(::getrandom); }

}  // namespace qarto::platform
