/*
 * Offers the bytes to a POSIX descriptor until none are left or an error ends the loop.
 */
#include <unistd.h>

#include <cerrno>

#include "qartore/render/terminal.hpp"

namespace qartore::render {

std::error_code FdTerminalOutput::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      // EINTR means no byte was taken, so the same view is offered again.
      if (errno == EINTR) continue;
      return {errno, std::system_category()};
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace qartore::render
