// Services the viewers have loaded, kept per thread and keyed by the store's
// version stamp, the path and the two defaults: drawing a page then costs no
// reading and parsing while the store's files stay as they are. A store
// without a version stamp is read every time; failures are not kept.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string_view>

#include "qartore/assets/store.hpp"
#include "qartore/teletext/manifest.hpp"

namespace qartore::teletext::viewer {

// At most this many services are kept; the one used longest ago goes first.
inline constexpr std::size_t kCachedServices = 4;

std::expected<std::shared_ptr<const LoadedService>, TeletextLoadError> cached_service(
    const assets::AssetStore& store, std::string_view path, std::uint64_t default_cycle_ms,
    std::uint16_t default_home_page);

}  // namespace qartore::teletext::viewer
