#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <cstdlib>

#include "qarto/platform/folders.hpp"

namespace qarto::platform {

UserFolders user_folders() {
  PWSTR roaming = nullptr;
  const HRESULT found = ::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &roaming);
  std::optional<std::filesystem::path> base;
  if (SUCCEEDED(found) && roaming != nullptr) base = std::filesystem::path(roaming) / L"qarto" / L"qarto";
  ::CoTaskMemFree(roaming);
  if (base) return {*base / L"config", *base / L"data"};
  // The wide value, so that a folder name is whatever the system calls it.
  if (const wchar_t* home = ::_wgetenv(L"HOME"); home != nullptr) {
    const std::filesystem::path folder(home);
    return {folder / L".config" / L"qarto", folder / L".local" / L"share" / L"qarto"};
  }
  return {};
}

// Both folders come from the one lookup, so one reason serves either.
std::string missing_folders_reason(bool, bool) {
  return "Windows names no roaming application data folder and HOME is not set";
}

}  // namespace qarto::platform
