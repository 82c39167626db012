/*
 * Fills eight bytes from a source that may deliver them in pieces, then packs them into a seed.
 * Interrupted calls are repeated; other failures end the read.
 */
#include "qarto/platform/random.hpp"

#include <array>
#include <cerrno>

namespace qarto::platform {

qartore::core::IoResult<std::uint64_t> random_seed_from(RandomSource source) {
  std::array<unsigned char, 8> bytes{};
  for (std::size_t got = 0; got < bytes.size();) {
    const ssize_t n = source(bytes.data() + got, bytes.size() - got, 0);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) errno = EIO;  // a source that gives nothing would never finish
      qartore::core::IoError error = qartore::core::IoError::from_errno(errno);
      error.text = "cannot generate session seed: " + error.text;
      return std::unexpected(std::move(error));
    }
    got += static_cast<std::size_t>(n);
  }
  std::uint64_t seed = 0;
  // Runs from the last byte down, so the first ends lowest: 01 02 and six zeros give 513.
  for (std::size_t i = bytes.size(); i-- > 0;) seed = (seed << 8) | bytes[i];
  return seed;
}

}  // namespace qarto::platform
