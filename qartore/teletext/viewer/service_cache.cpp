/*
 * Looks a service up in a small table and loads it on a miss. Each thread has its own table, so no
 * lock is needed, and a service pushed out lives on while a caller still holds it.
 */
#include "qartore/teletext/viewer/service_cache.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace qartore::teletext::viewer {

namespace {

struct Entry {
  core::ContentVersion version;
  std::string path;
  // The two defaults belong to the key because they are passed to load_service and can shape its
  // result.
  std::uint64_t cycle_ms = 0;
  std::uint16_t home_page = 0;
  std::shared_ptr<const LoadedService> service;
  std::uint64_t last_use = 0;
};

struct Cache {
  std::array<Entry, kCachedServices> entries;
  std::uint64_t uses = 0;
};

thread_local Cache cache;

}  // namespace

std::expected<std::shared_ptr<const LoadedService>, TeletextLoadError> cached_service(
    const assets::AssetStore& store, std::string_view path, std::uint64_t default_cycle_ms,
    std::uint16_t default_home_page) {
  const auto version = store.version();
  if (version) {
    for (auto& entry : cache.entries) {
      if (entry.service && entry.version == *version && entry.path == path && entry.cycle_ms == default_cycle_ms &&
          entry.home_page == default_home_page) {
        entry.last_use = ++cache.uses;
        return entry.service;
      }
    }
  }
  auto loaded = load_service(store, path, default_cycle_ms, default_home_page);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  auto service = std::make_shared<const LoadedService>(std::move(*loaded));
  if (version) {
    // Used slots are stamped from 1 upwards and unused ones hold 0, so free slots fill first. With
    // stamps 5, 2, 7 and 4, the slot with 2 is replaced.
    auto& slot = *std::min_element(cache.entries.begin(), cache.entries.end(),
                                   [](const Entry& a, const Entry& b) { return a.last_use < b.last_use; });
    slot = Entry{*version, std::string(path), default_cycle_ms, default_home_page, service, ++cache.uses};
  }
  return service;
}

}  // namespace qartore::teletext::viewer
