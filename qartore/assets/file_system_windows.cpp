// The file store's calls on Windows. A real path comes from the handle of
// the opened file or folder (links and junctions resolved by the system),
// without the "\\?\" prefix and with "/" between names.
#include <windows.h>

#include <algorithm>
#include <string>

#include "qartore/assets/file_system.hpp"
#include "qartore/core/wide.hpp"

namespace qartore::assets::file_system {
namespace {

// The kinds the store acts on, as the portable conditions it compares with.
std::error_code error_of(DWORD code) {
  // A name the system cannot accept counts as absent, and a file another program holds without
  // sharing counts as a permission failure. Codes not listed still come out as an error, never as
  // success.
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH: return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return std::make_error_code(std::errc::permission_denied);
    case ERROR_DIRECTORY: return std::make_error_code(std::errc::not_a_directory);
    default: return std::make_error_code(std::errc::io_error);
  }
}

// Has to run before another system call replaces the thread's last error.
std::error_code last_error() { return error_of(::GetLastError()); }

// Opened for reading, folders too, shared so that the game never stands in
// the way of an editor saving the same file.
HANDLE open_for_reading(const std::filesystem::path& path) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened at all, and real_path needs a
  // handle to the store's folder as well as to files. Sharing delete access lets another program
  // rename or replace the file while it is open here.
  return ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Built only after the handle was compared with INVALID_HANDLE_VALUE, so it always owns an open
// one.
struct HandleCloser {
  HANDLE handle;
  ~HandleCloser() { ::CloseHandle(handle); }
};

}  // namespace

std::expected<std::string, std::error_code> real_path(const std::filesystem::path& path) {
  HANDLE file = open_for_reading(path);
  if (file == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
  HandleCloser closer{file};
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    // On success the length leaves out the terminator; when the buffer is too small it is the size
    // needed, terminator included. A 300-character path against the initial 260 returns 301, the
    // buffer becomes 302, and the second call returns 300, which fits.
    const DWORD length = ::GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
    if (length == 0) return std::unexpected(last_error());
    if (length < name.size()) {
      name.resize(length);
      break;
    }
    name.resize(length + 1);
  }
  std::wstring_view text = name;
  // The UNC form is tested first because it also begins with the shorter prefix.
  // "\\?\UNC\server\share" becomes "\\server\share", and "\\?\C:\game" becomes "C:\game". Each
  // right-hand side is a new string, finished before the assignment invalidates the view.
  if (text.starts_with(L"\\\\?\\UNC\\")) {
    name = L"\\\\" + std::wstring(text.substr(8));
  } else if (text.starts_with(L"\\\\?\\")) {
    name = std::wstring(text.substr(4));
  }
  std::replace(name.begin(), name.end(), L'\\', L'/');
  auto utf8 = core::wide::to_utf8(name);
  if (!utf8) return std::unexpected(std::make_error_code(std::errc::illegal_byte_sequence));
  return *utf8;
}

std::expected<Kind, std::error_code> kind_of(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = ::GetLastError();
    // Only these codes give Missing. Others, an invalid name included, return as an error even
    // where error_of maps them to no_such_file_or_directory.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_DIRECTORY) return Kind::Missing;
    return std::unexpected(error_of(code));
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Kind::Folder;
  return (attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? Kind::Other : Kind::File;
}

std::expected<std::vector<std::uint8_t>, std::error_code> read_regular_file(const std::string& path) {
  // The path arrives as the UTF-8 text real_path produced and must be wide again for the system
  // call.
  const std::optional<std::wstring> wide = core::wide::from_utf8(path);
  if (!wide) return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
  HANDLE file = open_for_reading(*wide);
  if (file == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
  HandleCloser closer{file};
  BY_HANDLE_FILE_INFORMATION info{};
  // The type check comes first, so a pipe or console is refused before its file information is
  // requested.
  if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info)) {
    return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  }
  std::vector<std::uint8_t> bytes((static_cast<std::size_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  std::size_t filled = 0;
  for (;;) {
    // A file of unchanged size gets here as well: the extra room allows the one further read that
    // returns 0 and ends the loop.
    if (filled == bytes.size()) bytes.resize(bytes.size() + 4096);  // the file grew since it was looked at
    DWORD got = 0;
    // ReadFile takes a 32-bit count, so one request is capped at 1 GiB; a 3 GiB file needs at
    // least three.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - filled, 1u << 30));
    if (!::ReadFile(file, bytes.data() + filled, want, &got, nullptr)) return std::unexpected(last_error());
    if (got == 0) break;
    filled += got;
  }
  // Drops the spare room, and the unread tail if the file shrank meanwhile.
  bytes.resize(filled);
  return bytes;
}

}  // namespace qartore::assets::file_system
