#include <windows.h>

#include <string>

#include "qarto/persist/system.hpp"
#include "qartore/core/hash.hpp"

namespace qarto::persist::detail {

// A folder cannot be locked as a file can here: the lock is a mutex named
// after the folder's absolute path, shared by every game of this session.
FolderLock::FolderLock(const std::filesystem::path& folder) {
  std::error_code ec;
  std::wstring path = std::filesystem::absolute(folder, ec).lexically_normal().wstring();
  if (ec) return;
  ::CharLowerBuffW(path.data(), static_cast<DWORD>(path.size()));  // names differ by case alone
  qartore::core::FnvHasher hash(qartore::core::FnvHasher::offset_basis);
  hash.write_bytes({reinterpret_cast<const std::uint8_t*>(path.data()), path.size() * sizeof(wchar_t)});
  const std::wstring name = L"Local\\qarto-save-" + std::to_wstring(hash.finish());
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) return;
  const DWORD waited = ::WaitForSingleObject(
      mutex, static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(lock_patience).count()));
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    ::CloseHandle(mutex);  // saved into unlocked
    return;
  }
  handle_ = reinterpret_cast<std::intptr_t>(mutex);
}

FolderLock::~FolderLock() {
  if (handle_ == -1) return;
  const HANDLE mutex = reinterpret_cast<HANDLE>(handle_);
  ::ReleaseMutex(mutex);
  ::CloseHandle(mutex);
}

}  // namespace qarto::persist::detail
