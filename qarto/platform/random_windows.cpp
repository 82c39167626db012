/*
 * Wraps the Windows generator in getrandom's contract, so the shared loop in random_seed_from can
 * use it.
 */
#include <windows.h>

#include <bcrypt.h>

#include <cerrno>
#include <algorithm>
#include <climits>

#include "qarto/platform/random.hpp"

namespace qarto::platform {
namespace {

// The system's preferred generator, with getrandom's contract.
ssize_t system_random(void* buffer, std::size_t length, unsigned int) {
  // A longer request is cut to what ULONG holds; the returned count tells the caller how much was
  // filled.
  const ULONG size = static_cast<ULONG>(std::min<std::size_t>(length, ULONG_MAX));
  if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, static_cast<PUCHAR>(buffer), size, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    // The caller builds its error from errno, so it must be set here.
    errno = EIO;
    return -1;
  }
  return static_cast<ssize_t>(size);
}

}  // namespace

qartore::core::IoResult<std::uint64_t> random_seed() { return random_seed_from(system_random); }

}  // namespace qarto::platform
