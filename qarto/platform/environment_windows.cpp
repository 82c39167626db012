#include <windows.h>

#include "qarto/platform/environment.hpp"
#include "qartore/core/wide.hpp"

namespace qarto::platform::environment {

// The wide environment, so that a value is the text it is whatever the
// console's code page.
std::optional<std::string> var(std::string_view name) {
  if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string_view::npos) return std::nullopt;
  const auto key = qartore::core::wide::from_utf8(name);
  if (!key) return std::nullopt;
  std::wstring value(64, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD needed = ::GetEnvironmentVariableW(key->c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (needed == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (needed < value.size()) {
      value.resize(needed);
      return qartore::core::wide::to_utf8(value);
    }
    value.resize(needed);
  }
}

}  // namespace qarto::platform::environment
