#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "qarto/persist/files.hpp"
#include "qarto/persist/system.hpp"
#include "qartore/core/file_descriptor.hpp"

namespace qarto::persist {

namespace fs = std::filesystem;
using qartore::core::FileDescriptor;
using qartore::core::open_retrying;

IoResult<std::string> read_document(const fs::path& path) {
  // Non-blocking, so that opening a FIFO returns at once instead of waiting
  // for a writer; the check below then refuses it.
  FileDescriptor fd(open_retrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) return std::unexpected(IoError::from_errno(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(IoError::from_errno(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(IoError::other("not a regular file"));
  if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > max_document_size) {
    return std::unexpected(detail::document_too_large());
  }
  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[16384];
  for (;;) {
    const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::from_errno(errno));
    }
    if (got == 0) return text;
    // The file may grow while it is read.
    if (text.size() + static_cast<std::size_t>(got) > max_document_size) return std::unexpected(detail::document_too_large());
    text.append(chunk, static_cast<std::size_t>(got));
  }
}


}  // namespace qarto::persist
