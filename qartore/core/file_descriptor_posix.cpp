#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "qartore/core/file_descriptor.hpp"

namespace qartore::core {

// Not repeated on EINTR: Linux has already released the descriptor by then, and a second close
// could hit one another thread just opened.
int close_descriptor(int fd) { return ::close(fd); }

int open_retrying(const char* path, int flags, mode_t mode) {
  for (;;) {
    const int fd = ::open(path, flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

}  // namespace qartore::core
