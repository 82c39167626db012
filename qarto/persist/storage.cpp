#include "qarto/persist/storage.hpp"

#include "qartore/core/diagnostics.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "qartore/core/utf8.hpp"

namespace qarto::persist {

namespace fs = std::filesystem;

namespace {

IoError errno_error(int error) { return IoError::from_errno(error); }

IoError code_error(const std::error_code& ec) { return IoError::from_code(ec); }

// Closes on every path out of the write, so a failure leaks no descriptor.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now, reporting the error close may carry for delayed writes.
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// A per-user root: an absolute XDG variable, else "HOME" joined with the
// usual sub-folder (a set but empty "HOME" gives a relative root), else none.
std::optional<fs::path> discover_root(const char* xdg_variable, const char* home_subfolder) {
  if (const char* xdg = std::getenv(xdg_variable); xdg != nullptr) {
    fs::path base(xdg);
    // Relative values are invalid by the XDG rules and are ignored.
    if (base.is_absolute()) return base / "qarto";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr) return fs::path(home) / home_subfolder / "qarto";
  return std::nullopt;
}

std::once_flag global_once;
std::optional<FsStorage> global_storage;

}  // namespace

std::string_view message_name(StorageKey key) {
  switch (key) {
    case StorageKey::Settings: return "Settings";
    case StorageKey::Profile: return "Profile";
    case StorageKey::HighScores: return "HighScores";
  }
  return "Settings";
}

std::string_view file_name(StorageKey key) {
  switch (key) {
    case StorageKey::Settings: return "settings.json";
    case StorageKey::Profile: return "profile.json";
    case StorageKey::HighScores: return "highscores.json";
  }
  return "settings.json";
}

bool in_config_root(StorageKey key) { return key != StorageKey::HighScores; }

// ---- disk store ----------------------------------------------------------------

FsStorage FsStorage::discovered() {
  return FsStorage(discover_root("XDG_CONFIG_HOME", ".config"), discover_root("XDG_DATA_HOME", ".local/share"));
}

std::optional<fs::path> FsStorage::path_of(StorageKey key) const {
  const auto& root = in_config_root(key) ? config_root : data_root;
  if (!root) return std::nullopt;
  return *root / file_name(key);
}

IoResult<std::string> FsStorage::read(StorageKey key) const {
  const auto path = path_of(key);
  if (!path) return std::unexpected(IoError{IoErrorKind::NotFound, "storage root unavailable"});
  return read_text_file(*path);
}

IoResult<> FsStorage::write(StorageKey key, std::string_view text) {
  const auto path = path_of(key);
  if (!path) return {};
  std::error_code ec;
  fs::create_directories(path->parent_path(), ec);
  if (ec) return std::unexpected(code_error(ec));
  return write_file_atomically(*path, text);
}

// ---- memory store -----------------------------------------------------------------

IoResult<std::string> MemStorage::read(StorageKey key) const {
  std::lock_guard lock(mutex_);
  if (poisoned_) return std::unexpected(IoError{IoErrorKind::Other, "memory storage lock poisoned"});
  const auto found = values_.find(key);
  if (found == values_.end()) return std::unexpected(IoError{IoErrorKind::NotFound, "missing memory value"});
  try {
    return found->second;
  } catch (...) {
    poisoned_ = true;
    return std::unexpected(IoError{IoErrorKind::Other, "memory storage lock poisoned"});
  }
}

IoResult<> MemStorage::write(StorageKey key, std::string_view text) {
  std::lock_guard lock(mutex_);
  if (poisoned_) return std::unexpected(IoError{IoErrorKind::Other, "memory storage lock poisoned"});
  try {
    values_[key] = std::string(text);
  } catch (...) {
    poisoned_ = true;
    return std::unexpected(IoError{IoErrorKind::Other, "memory storage lock poisoned"});
  }
  return {};
}

// ---- process-wide roots ---------------------------------------------------------

void install_fs_roots(fs::path config_root, fs::path data_root) {
  bool installed = false;
  std::call_once(global_once, [&] {
    global_storage.emplace(std::move(config_root), std::move(data_root));
    installed = true;
  });
  if (!installed) log_storage("filesystem roots already initialized; ignoring install");
}

FsStorage& fs_storage() {
  std::call_once(global_once, [] { global_storage.emplace(FsStorage::discovered()); });
  return *global_storage;
}

// ---- file helpers -------------------------------------------------------------------

IoResult<std::string> read_text_file(const fs::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(errno_error(errno));
  std::string text;
  char chunk[16384];
  for (;;) {
    const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_error(errno));
    }
    if (got == 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  if (!qartore::core::is_valid_utf8(text)) return std::unexpected(IoError{IoErrorKind::Other, "file is not valid UTF-8"});
  return text;
}

IoResult<> write_file_atomically(const fs::path& path, std::string_view text) {
  fs::path temporary = path;
  temporary += ".tmp";
  FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.valid()) return std::unexpected(errno_error(errno));
  auto fail = [&](int error) {
    // A partial temporary file is of no use to anyone; the old document stays.
    ::unlink(temporary.c_str());
    return std::unexpected(errno_error(error));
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
  // The data must be on disk before the rename makes it the document, or a
  // power cut could leave an empty file under the real name.
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (fd.close() != 0) return fail(errno);
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    // The complete new text stays in the temporary file.
    return std::unexpected(errno_error(errno));
  }
  // Make the rename itself durable; the document is already complete, so a
  // folder that cannot be synced (some file systems refuse) is no failure.
  const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
  FileDescriptor folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.valid()) ::fsync(folder.get());
  return {};
}

IoResult<fs::path> set_aside(const fs::path& path) {
  constexpr int attempts = 1000;
  for (int n = 1; n <= attempts; ++n) {
    fs::path target = path;
    target += n == 1 ? std::string(".damaged") : ".damaged." + std::to_string(n);
    std::error_code ec;
    const fs::file_type type = fs::symlink_status(target, ec).type();
    // The folder cannot be looked into (no search permission, say): no name
    // beside the file will do better, so give the real reason.
    if (type == fs::file_type::none) return std::unexpected(code_error(ec));
    // Never replace an earlier damaged copy: it may be the only one left.
    if (type != fs::file_type::not_found) continue;
    if (::rename(path.c_str(), target.c_str()) != 0) return std::unexpected(errno_error(errno));
    return target;
  }
  return std::unexpected(IoError{IoErrorKind::Other, "too many damaged copies beside it"});
}

void log_storage(std::string_view message) { qartore::core::report("qarto storage: ", message); }

}  // namespace qarto::persist
