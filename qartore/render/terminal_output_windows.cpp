// The descriptor is the C runtime's; the bytes go to its handle unchanged
// (a console the display holds has an output of its own).
#include <io.h>
#include <windows.h>

#include <algorithm>

#include "qartore/render/terminal.hpp"

namespace qartore::render {

std::error_code FdTerminalOutput::write(std::string_view bytes) {
  const intptr_t handle = ::_get_osfhandle(fd_);
  if (handle == -1) return std::make_error_code(std::errc::bad_file_descriptor);
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!::WriteFile(reinterpret_cast<HANDLE>(handle), bytes.data(), size, &written, nullptr)) {
      return {static_cast<int>(::GetLastError()), std::system_category()};
    }
    bytes.remove_prefix(written);
  }
  return {};
}

}  // namespace qartore::render
