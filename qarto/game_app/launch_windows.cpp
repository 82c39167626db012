// The program's start on Windows: the standard streams, the wide command
// line as UTF-8, and the diagnostics log on the C runtime's descriptors.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <system_error>

#include "qartore/console/windows_console.hpp"
#include "qartore/core/diagnostics.hpp"
#include "qartore/core/wide.hpp"
#include "qarto/game_app/launch.hpp"
#include "qarto/game_app/log_file.hpp"

namespace qarto::game_app {
void open_standard_streams() {
  for (int fd : {0, 1, 2}) {
    if (::_get_osfhandle(fd) >= 0) continue;
    const int opened = ::_wopen(L"NUL", _O_RDWR | _O_BINARY);
    if (opened >= 0 && opened != fd) {
      ::_dup2(opened, fd);
      ::_close(opened);
    }
  }
}

void release_own_console() { (void)qartore::console::release_own_console(); }

std::vector<std::string> program_arguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(qartore::core::wide::lossy_to_utf8(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

namespace log_file {

std::int64_t size(int fd) {
  const __int64 length = ::_filelengthi64(fd);
  return length < 0 ? 0 : length;
}

int open_named(const std::filesystem::path& path, std::int64_t max_bytes) {
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  const int fd =
      ::_wopen(path.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  if (fd >= 0 && size(fd) > max_bytes) (void)::_chsize_s(fd, 0);
  return fd;
}

// Removed by the system when closed, however the process ends.
int open_unnamed() {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  if (::GetTempPathW(MAX_PATH + 1, folder) == 0 || ::GetTempFileNameW(folder, L"qlg", 0, name) == 0) return -1;
  HANDLE file = ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    ::DeleteFileW(name);
    return -1;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_APPEND | _O_BINARY);
  if (fd < 0) ::CloseHandle(file);
  return fd;
}

void close(int fd) { ::_close(fd); }

// Read whole before it is written, so that no character is cut between two
// writes to a console, which takes them as wide text.
void copy_to_stderr(int fd) {
  if (::_lseeki64(fd, 0, SEEK_SET) < 0) return;
  std::string text;
  char chunk[4096];
  for (int n; (n = ::_read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
  qartore::core::write_diagnostics(text);
}

}  // namespace log_file
}  // namespace qarto::game_app
