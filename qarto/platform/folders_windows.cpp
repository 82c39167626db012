#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "qarto/platform/folders.hpp"

namespace qarto::platform {

UserFolders user_folders() {
  PWSTR roaming = nullptr;
  const HRESULT found = ::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &roaming);
  std::optional<std::filesystem::path> base;
  if (SUCCEEDED(found) && roaming != nullptr) base = std::filesystem::path(roaming) / L"qarto" / L"qarto";
  ::CoTaskMemFree(roaming);
  if (!base) return {};
  return {*base / L"config", *base / L"data"};
}

}  // namespace qarto::platform
