// A file descriptor that is closed on every way out, and `open` that retries
// when a signal interrupts it: what the file readers and writers of engine
// and game share. On Windows the descriptor is the C runtime's.
#pragma once

#ifndef _WIN32
#include <fcntl.h>
#include <sys/types.h>
#endif

namespace qartore::core {

// Closes `fd`: 0, or -1 with the system's error (delayed writes among them).
int close_descriptor(int fd);

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) close_descriptor(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now, reporting the error close may carry for delayed writes.
  int close() {
    const int result = close_descriptor(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

#ifndef _WIN32
// POSIX only: open(2) again after EINTR.
int open_retrying(const char* path, int flags, mode_t mode = 0);
#endif

}  // namespace qartore::core
