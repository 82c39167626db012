/*
 * Answers the file store's questions about paths through POSIX calls and hands failures back as
 * errno values. The store looks at a target's kind first, then resolves links, and reads by the
 * resolved path.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "qartore/assets/file_system.hpp"

namespace qartore::assets::file_system {
namespace {

// Call it straight after the failing call, since a later one may overwrite errno. In returns
// below, the error is built before the destructors run, so closing the descriptor cannot disturb
// it.
std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

std::expected<std::string, std::error_code> real_path(const std::filesystem::path& path) {
  // Given a null buffer, realpath allocates the result with malloc, hence free as the deleter.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::unexpected(last_error());
  return std::string(resolved.get());
}

std::expected<Kind, std::error_code> kind_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    // ENOTDIR arises when a path runs through a file, as in "a.ans/x".
    if (errno == ENOENT || errno == ENOTDIR) return Kind::Missing;
    return std::unexpected(last_error());
  }
  if (S_ISDIR(info.st_mode)) return Kind::Folder;
  return S_ISREG(info.st_mode) ? Kind::File : Kind::Other;
}

std::expected<std::vector<std::uint8_t>, std::error_code> read_regular_file(const std::string& path) {
  // Non-blocking so that a fifo cannot hang the reader; it is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(last_error());
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // Asks the open descriptor, not the path, so the checks apply to the very file being read.
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(last_error());
  if (S_ISDIR(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t filled = 0;
  while (true) {
    // Also reached when the size was exact: 100 bytes fill the buffer, it grows to 4196, the next
    // read returns 0 and the final resize trims to 100. An empty file grows first too, so read
    // never gets a zero count that would look like the end.
    if (filled == bytes.size()) bytes.resize(bytes.size() + 4096);  // the file grew since fstat
    const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace qartore::assets::file_system
