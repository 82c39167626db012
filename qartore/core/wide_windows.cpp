/*
 * Converts text with the system in two calls: the first, without a buffer, returns the length
 * needed, and the second fills a string of that size. Both calls must get the same flags and
 * input, or the measured length would not fit. Empty text is answered first because the system
 * functions report a length of 0 as an error.
 */
#include <windows.h>

#include "qartore/core/wide.hpp"

namespace qartore::core::wide {

std::optional<std::wstring> from_utf8(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  // The length is passed explicitly, so the text needs no terminating zero and none is counted in
  // the result.
  const int units = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (units <= 0) return std::nullopt;
  std::wstring out(static_cast<std::size_t>(units), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, out.data(), units);
  return out;
}

std::optional<std::string> to_utf8(std::wstring_view text) {
  if (text.empty()) return std::string();
  const int size = static_cast<int>(text.size());
  const int bytes = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, nullptr, 0, nullptr, nullptr);
  // With WC_ERR_INVALID_CHARS a lone surrogate makes the call return 0.
  if (bytes <= 0) return std::nullopt;
  std::string out(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, out.data(), bytes, nullptr, nullptr);
  return out;
}

std::string lossy_to_utf8(std::wstring_view text) {
  if (text.empty()) return std::string();
  // Without WC_ERR_INVALID_CHARS the system writes U+FFFD for a lone surrogate.
  const int size = static_cast<int>(text.size());
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string out(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), bytes, nullptr, nullptr);
  return out;
}

}  // namespace qartore::core::wide
