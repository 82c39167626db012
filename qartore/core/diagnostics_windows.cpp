#include <io.h>
#include <windows.h>

#include <cstdio>

#include "qartore/core/diagnostics.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/core/wide.hpp"

namespace qartore::core {

void write_diagnostics(std::string_view text) {
  // Descriptor 2 rather than the process's standard handle: the terminal
  // display moves descriptor 2 to its log while it holds the screen.
  std::fflush(stderr);
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stderr)));
  DWORD mode = 0;
  if (handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode)) {
    std::optional<std::wstring> wide = wide::from_utf8(text);
    if (!wide) wide = wide::from_utf8(lossy_utf8(text));
    DWORD written = 0;
    if (wide) ::WriteConsoleW(handle, wide->data(), static_cast<DWORD>(wide->size()), &written, nullptr);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace qartore::core
