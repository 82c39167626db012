/*
 * Converts between paths and UTF-8 by way of char8_t, which std::filesystem reads as UTF-8 on
 * every platform; plain char would mean the native narrow encoding.
 */
#include "qartore/core/file_open.hpp"

#include "qartore/core/utf8.hpp"

namespace qartore::core {

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string path_to_utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return lossy_utf8(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

}  // namespace qartore::core
