#include <windows.h>

#include <string>

#include "qarto/persist/files.hpp"
#include "qarto/persist/system.hpp"
#include "qartore/core/windows_error.hpp"

namespace qarto::persist {

namespace fs = std::filesystem;

IoResult<std::string> read_document(const fs::path& path) {
  // Shared for writing and deleting too, so that reading never stands in
  // the way of a save replacing the file.
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // A folder at the name cannot be opened as a file at all.
    if (error == ERROR_ACCESS_DENIED && fs::is_directory(path)) return std::unexpected(IoError::other("not a regular file"));
    return std::unexpected(qartore::core::from_windows_error(error));
  }
  struct Closer {
    HANDLE handle;
    ~Closer() { ::CloseHandle(handle); }
  } closer{file};
  if (::GetFileType(file) != FILE_TYPE_DISK) return std::unexpected(IoError::other("not a regular file"));
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file, &size)) return std::unexpected(qartore::core::from_windows_error(::GetLastError()));
  if (size.QuadPart < 0 || static_cast<std::uintmax_t>(size.QuadPart) > max_document_size) {
    return std::unexpected(detail::document_too_large());
  }
  std::string text;
  text.reserve(static_cast<std::size_t>(size.QuadPart));
  char chunk[16384];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file, chunk, sizeof chunk, &got, nullptr)) {
      return std::unexpected(qartore::core::from_windows_error(::GetLastError()));
    }
    if (got == 0) return text;
    // The file may grow while it is read.
    if (text.size() + got > max_document_size) return std::unexpected(detail::document_too_large());
    text.append(chunk, got);
  }
}


}  // namespace qarto::persist
