// The operating system's randomness, for the seed of a game session.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "qartore/core/io_error.hpp"

namespace qarto::platform {

// 8 random bytes from the system (getrandom(2); on Windows its preferred
// generator), read as a little-endian number. A refusal
// is "cannot generate session seed: " and the system's text.
qartore::core::IoResult<std::uint64_t> random_seed();

// The same over another source of bytes with getrandom's contract (bytes
// read, or -1 and errno); for tests.
using RandomSource = ssize_t (*)(void* buffer, std::size_t length, unsigned int flags);
qartore::core::IoResult<std::uint64_t> random_seed_from(RandomSource source);

}  // namespace qarto::platform
