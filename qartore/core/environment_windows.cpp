/*
 * Converts the name to wide text, reads the value into a buffer that grows until it fits, and
 * converts the result back to UTF-8.
 */
#include <windows.h>

#include "qartore/core/environment.hpp"
#include "qartore/core/wide.hpp"

namespace qartore::core {

std::optional<std::string> environment_value(std::string_view name) {
  if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string_view::npos) return std::nullopt;
  const auto key = wide::from_utf8(name);
  if (!key) return std::nullopt;
  std::wstring value(64, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD needed = ::GetEnvironmentVariableW(key->c_str(), value.data(), static_cast<DWORD>(value.size()));
    // Zero means either a failure or an empty value, so the last error, cleared before the call,
    // tells them apart.
    if (needed == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (needed < value.size()) {
      value.resize(needed);
      return wide::to_utf8(value);
    }
    // When the buffer is too small, the call returns the size including the NUL. The loop asks
    // again, as the value may have grown meanwhile.
    value.resize(needed);
  }
}

}  // namespace qartore::core
