/*
 * Turns a system error code into an IoError by choosing a kind and fetching the system's message.
 * Codes without a case keep the kind Other but still get their text.
 */
#include <windows.h>

#include <string>

#include "qartore/core/windows_error.hpp"

namespace qartore::core {

IoError from_windows_error(unsigned long code) {
  IoErrorKind kind = IoErrorKind::Other;
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: kind = IoErrorKind::NotFound; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: kind = IoErrorKind::PermissionDenied; break;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: kind = IoErrorKind::BrokenPipe; break;
    default: break;
  }
  char* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the message and stores its address in `text`, hence
  // the cast and the LocalFree below.
  const DWORD size = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = size > 0 ? std::string(text, size) : "system error " + std::to_string(code);
  if (text != nullptr) ::LocalFree(text);
  // Strips the closing line break and full stop, so "Failed.\r\n" becomes "Failed".
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
    message.pop_back();
  return IoError{kind, message};
}

}  // namespace qartore::core
