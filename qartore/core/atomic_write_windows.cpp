#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>

#include "qartore/core/atomic_write.hpp"
#include "qartore/core/windows_error.hpp"

namespace qartore::core {

namespace fs = std::filesystem;

namespace {

constexpr unsigned temporary_attempts = 100;

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (valid()) ::CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  bool close() { return ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0; }

 private:
  HANDLE handle_;
};

// A name that is taken, or that names a folder: the next name is tried.
bool name_taken(DWORD error) {
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED;
}

}  // namespace

fs::path temporary_path(const fs::path& path, unsigned attempt) {
  fs::path temporary = path;
  temporary += ".tmp-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(attempt);
  return temporary;
}

// Permission bits mean nothing here: a new file takes the folder's access
// rights, which for the player's own folders are the player's alone, and a
// replaced file's rights go with the name.
IoResult<> write_file_atomically(const fs::path& path, std::string_view text, FileMode) {
  // CREATE_NEW never opens an existing name, so a left-over file or
  // anything planted at the name only makes the write try the next one.
  fs::path temporary;
  HANDLE opened = INVALID_HANDLE_VALUE;
  for (unsigned attempt = 0; attempt < temporary_attempts && opened == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = temporary_path(path, attempt);
    opened = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (opened == INVALID_HANDLE_VALUE && !name_taken(::GetLastError()))
      return std::unexpected(from_windows_error(::GetLastError()));
  }
  Handle file(opened);
  if (!file.valid()) return std::unexpected(IoError::other("no free name for a temporary file beside the file"));

  auto fail = [&](DWORD error) {
    if (file.valid()) file.close();
    ::DeleteFileW(temporary.c_str());
    return std::unexpected(from_windows_error(error));
  };
  while (!text.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
    DWORD put = 0;
    if (!::WriteFile(file.get(), text.data(), chunk, &put, nullptr)) return fail(::GetLastError());
    text.remove_prefix(put);
  }
  // On disk before the rename makes it the file.
  if (!::FlushFileBuffers(file.get())) return fail(::GetLastError());
  if (!file.close()) return fail(::GetLastError());
  if (!::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return fail(::GetLastError());
  remove_stale_temporaries(path);
  return {};
}

bool detail::left_by_gone_process(const fs::path& file, std::int64_t owner, std::chrono::hours age) {
  if (owner == static_cast<std::int64_t>(::GetCurrentProcessId()) || owner > MAXDWORD) return false;
  if (HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(owner))) {
    DWORD code = 0;
    const bool running = !::GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
    ::CloseHandle(process);
    if (running) return false;
  } else if (::GetLastError() != ERROR_INVALID_PARAMETER) {
    return false;  // there is such a process, and it is not this user's to ask about
  }
  // The files in the player's own folders are the player's: no owner to check.
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(file, ec))) return false;
  const auto modified = fs::last_write_time(file, ec);
  if (ec) return false;
  return fs::file_time_type::clock::now() - modified > age;
}

}  // namespace qartore::core
