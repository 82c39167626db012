// A pseudo-terminal for tests: the test writes what a terminal would send
// into `master`, and the code under test reads `slave` as its terminal.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string_view>

namespace test_support {

struct PtyPair {
  int master = -1;
  int slave = -1;

  PtyPair() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
    slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~PtyPair() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return master >= 0 && slave >= 0; }
  bool send(std::string_view bytes) const {
    return ::write(master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  bool set_size(unsigned short columns, unsigned short rows) const {
    winsize size{rows, columns, 0, 0};
    return ::ioctl(master, TIOCSWINSZ, &size) == 0;
  }
};

}  // namespace test_support
