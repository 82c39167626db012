/*
 * Picks the player's folders from environment variables. Configuration and data are looked up
 * separately, so one may come from its XDG variable and the other from HOME.
 */
#include <cstdlib>

#include "qarto/platform/folders.hpp"

namespace qarto::platform {
namespace {

namespace fs = std::filesystem;

// Paths keep the variables' bytes as they are: a path need not be text.
std::optional<fs::path> folder(const char* xdg_variable, const char* home_subfolder) {
  if (const char* xdg = std::getenv(xdg_variable); xdg != nullptr) {
    fs::path base(xdg);
    // An empty variable makes an empty path, which is not absolute, so it falls through to HOME.
    if (base.is_absolute()) return base / "qarto";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr) return fs::path(home) / home_subfolder / "qarto";
  return std::nullopt;
}

}  // namespace

UserFolders user_folders() { return {folder("XDG_CONFIG_HOME", ".config"), folder("XDG_DATA_HOME", ".local/share")}; }

// Pass at least one true flag; with neither set the text speaks of the data folder.
std::string missing_folders_reason(bool config, bool data) {
  const char* variables = config && data ? "neither XDG_CONFIG_HOME nor XDG_DATA_HOME is"
                          : config       ? "XDG_CONFIG_HOME is not"
                                         : "XDG_DATA_HOME is not";
  return std::string("HOME is not set and ") + variables + " an absolute path";
}

}  // namespace qarto::platform
