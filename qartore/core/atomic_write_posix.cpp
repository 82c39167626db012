#include "qartore/core/atomic_write.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "qartore/core/file_descriptor.hpp"

namespace qartore::core {

namespace fs = std::filesystem;

namespace {

// How many names one write tries before giving up: each taken name is
// something a crash or another program left there.
constexpr unsigned temporary_attempts = 100;

// The permission bits of the file a write replaces; none when there is none.
std::optional<mode_t> existing_permissions(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // Set-id and sticky bits are not carried over to a file nobody chose them for.
  return st.st_mode & 0777;
}

}  // namespace

fs::path temporary_path(const fs::path& path, unsigned attempt) {
  fs::path temporary = path;
  temporary += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
  return temporary;
}

IoResult<> write_file_atomically(const fs::path& path, std::string_view text, FileMode mode) {
  const std::optional<mode_t> kept = mode.keep_existing ? existing_permissions(path) : std::nullopt;
  // A file that keeps its bits is written owner-only until they are set, so
  // its text is never readable by more people than before.
  const mode_t create_bits = kept ? S_IRUSR | S_IWUSR : static_cast<mode_t>(mode.fresh & 0777);

  // Exclusive creation never opens an existing name, and with it a link is
  // never followed, so a left-over file, a FIFO or a planted link at the
  // name only makes the write try the next name.
  fs::path temporary;
  int opened = -1;
  for (unsigned attempt = 0; attempt < temporary_attempts && opened < 0; ++attempt) {
    temporary = temporary_path(path, attempt);
    opened = open_retrying(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, create_bits);
    if (opened < 0 && errno != EEXIST) return std::unexpected(IoError::from_errno(errno));
  }
  if (opened < 0) return std::unexpected(IoError::other("no free name for a temporary file beside the file"));
  FileDescriptor fd(opened);

  auto fail = [&](int error) {
    // A partial temporary file is of no use to anyone; the old file stays.
    ::unlink(temporary.c_str());
    return std::unexpected(IoError::from_errno(error));
  };
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = ::write(fd.get(), text.data() + done, text.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<std::size_t>(put);
  }
  if (kept && ::fchmod(fd.get(), *kept) != 0) return fail(errno);
  // The data must be on disk before the rename makes it the file, or a power
  // cut could leave an empty file under the real name.
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (fd.close() != 0) return fail(errno);
  if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(errno);
  // Make the rename itself durable; the file is already complete, so a folder
  // that cannot be synced (some file systems refuse) is no failure.
  const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
  FileDescriptor folder(open_retrying(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.valid()) ::fsync(folder.get());
  remove_stale_temporaries(path);
  return {};
}

bool detail::left_by_gone_process(const fs::path& file, std::int64_t owner, std::chrono::hours age) {
  if (owner == ::getpid()) return false;
  // Alive, or someone else's (EPERM): not ours to touch.
  if (::kill(static_cast<pid_t>(owner), 0) == 0 || errno != ESRCH) return false;
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
  const auto modified = std::chrono::system_clock::from_time_t(st.st_mtime);
  return std::chrono::system_clock::now() - modified > age;
}

}  // namespace qartore::core
