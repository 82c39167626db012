// The teletext manifest: the JSON file beside a service that names the
// service file, the home page, the carousel's cycle and the templates placed
// over marker fields of pages; and loading a service through a manifest or
// straight from its file.
//
//   TeletextManifest      source, home_page, broadcast_cycle_ms, templates
//   TeletextLoadError     asset | not UTF-8 | parse | manifest, with their texts
//   load_manifest, load_service, parse_service
//
// A manifest reads from an object (a missing "home_page" or
// "broadcast_cycle_ms" takes the caller's default, "templates" may be left
// out) or from an array of three or four values in field order.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "qartore/assets/store.hpp"
#include "qartore/core/debug.hpp"
#include "qartore/json/error.hpp"
#include "qartore/json/value.hpp"
#include "qartore/scene/serialization.hpp"
#include "qartore/teletext/service.hpp"

namespace qartore::teletext {

struct TeletextManifest {
  std::string source;
  // As users see it: 800 is page 800.
  std::uint16_t home_page = 100;
  // One full carousel cycle; 0 counts as 1.
  std::uint64_t broadcast_cycle_ms = 2000;
  // Keyed by the marker name that places them.
  scene::TemplateMap templates;

  // A manifest for a bare service file: no templates.
  static TeletextManifest for_source(std::string source, std::uint64_t cycle_ms, std::uint16_t home_page);

  friend bool operator==(const TeletextManifest&, const TeletextManifest&) = default;
};

core::DebugRepr debug_repr(const TeletextManifest& manifest);

// Reads a manifest out of a parsed value (on the value route: the last of
// repeated keys counts, errors carry no position), filling in the defaults.
json::Result<TeletextManifest> deserialize_manifest(json::Value value, std::uint64_t default_cycle_ms,
                                                    std::uint16_t default_home_page);
// The same from a whole text; only white space may follow the value.
json::Result<TeletextManifest> parse_manifest(std::string_view text, std::uint64_t default_cycle_ms,
                                              std::uint16_t default_home_page);
// Two-space indented JSON: source, home_page, broadcast_cycle_ms, then
// templates when there are any.
std::string write_manifest(const TeletextManifest& manifest);

struct TeletextLoadError {
  struct Asset {
    assets::AssetError error;
    friend bool operator==(const Asset&, const Asset&) = default;
  };
  struct NotUtf8 {
    std::string error;
    friend bool operator==(const NotUtf8&, const NotUtf8&) = default;
  };
  struct Parse {
    ServiceError error;
    friend bool operator==(const Parse&, const Parse&) = default;
  };
  struct Manifest {
    json::Error error;
    friend bool operator==(const Manifest&, const Manifest&) = default;
  };
  std::variant<Asset, NotUtf8, Parse, Manifest> value;

  // The asset error's own text; "teletext text is not UTF-8: {error}"; the
  // reader's message; "invalid teletext manifest: {json error}". The loaders
  // here never give NotUtf8: TTI text that is not UTF-8 is the format's 8-bit
  // form, which the reader takes.
  std::string message() const;
  friend bool operator==(const TeletextLoadError&, const TeletextLoadError&) = default;
};

core::DebugRepr debug_repr(const TeletextLoadError& error);

struct LoadedService {
  TeletextManifest manifest;
  TeletextService service;
};

// None when the path does not end in ".json" (it then names no manifest).
std::expected<std::optional<TeletextManifest>, TeletextLoadError> load_manifest(
    const assets::AssetStore& store, std::string_view path, std::uint64_t default_cycle_ms,
    std::uint16_t default_home_page);

// Through the manifest at `path`, or straight from the service file there.
// A service may come back without pages; callers that need one say so.
std::expected<LoadedService, TeletextLoadError> load_service(const assets::AssetStore& store, std::string_view path,
                                                             std::uint64_t default_cycle_ms,
                                                             std::uint16_t default_home_page);

// Bytes already read: T42 packets when the path ends in ".t42", else TTI text
// (UTF-8 or 8-bit, tti.hpp).
std::expected<TeletextService, TeletextLoadError> parse_service(std::string_view path,
                                                                std::span<const std::uint8_t> bytes);

}  // namespace qartore::teletext
