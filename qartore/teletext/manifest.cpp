/*
 * Reads and writes the JSON manifest of a teletext service and loads the service it names from an
 * asset store. Control runs from load_service through load_manifest, parse_manifest and
 * deserialize_manifest; the bytes of the manifest's source then go to parse_service, which picks
 * the T42 or TTI reader by the path's ending. A path that does not end in ".json" skips the JSON
 * steps and gets a manifest built from the caller's defaults, so both ways meet at the same source
 * check and read. Nothing is kept between calls, and a failure at one step ends the load with a
 * TeletextLoadError naming the kind of step.
 */
#include "qartore/teletext/manifest.hpp"

#include <fmt/format.h>

#include <array>

#include "qartore/assets/path.hpp"
#include "qartore/core/overloaded.hpp"
#include "qartore/json/codec.hpp"
#include "qartore/json/read.hpp"
#include "qartore/json/reader.hpp"
#include "qartore/json/write.hpp"
#include "qartore/teletext/t42.hpp"
#include "qartore/teletext/tti.hpp"

namespace qartore::teletext {

namespace {

// The position of an entry is the field index that deserialize_manifest switches on, and also the
// order of values in the array form, so entries and cases must be reordered together. "home_page"
// and "broadcast_cycle_ms" can be marked true although objects may omit them, because the defaults
// are inserted before the record is read.
constexpr std::array<json::FieldSpec, 4> kFields{{
    {"source", true},
    {"home_page", true},
    {"broadcast_cycle_ms", true},
    {"templates", false},
}};

// For a suffix of one or more characters the size test means "at least as long": ".t42" needs 4 >
// 3. An empty suffix matches nothing here, because its size minus one wraps to the largest size_t.
bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() > suffix.size() - 1 && text.ends_with(suffix);
}

TeletextLoadError asset_error(assets::AssetError error) { return {TeletextLoadError::Asset{std::move(error)}}; }

}  // namespace

// The parameters come as cycle then page, while the fields are filled by position as page then
// cycle; a new field in the struct has to be placed in this list too.
TeletextManifest TeletextManifest::for_source(std::string source, std::uint64_t cycle_ms, std::uint16_t home_page) {
  return TeletextManifest{std::move(source), home_page, cycle_ms, {}};
}

core::DebugRepr debug_repr(const TeletextManifest& m) {
  std::vector<std::pair<core::DebugRepr, core::DebugRepr>> templates;
  for (const auto& [name, node] : m.templates) {
    // A template is shown as one line of compact JSON, through the same scene writer that handles
    // nodes, rather than as a nested record.
    templates.emplace_back(core::debug_repr(name), core::DebugRepr::leaf(json::write_compact(json::write(node))));
  }
  return core::DebugRepr::record("TeletextManifest", {core::debug_field("source", m.source),
                                                      core::debug_field("home_page", m.home_page),
                                                      core::debug_field("broadcast_cycle_ms", m.broadcast_cycle_ms),
                                                      {"templates", core::DebugRepr::map(std::move(templates))}});
}

// The value is taken by copy or move because the defaults are written into it before reading. The
// record reader then sees a complete object and needs no knowledge of the caller's defaults.
json::Result<TeletextManifest> deserialize_manifest(json::Value value, std::uint64_t default_cycle_ms,
                                                    std::uint16_t default_home_page) {
  // Only an object can be completed by key. An array is left alone, so it must bring its own page
  // and cycle, and a value of another kind goes on to read_record unchanged.
  if (value.is_object()) {
    // The key is looked up first so that a value in the text wins over the default:
    // {"source":"a.tti","home_page":200} keeps 200 and gains only the cycle.
    if (!value.find("home_page")) value.insert("home_page", json::Value::unsigned_integer(default_home_page));
    if (!value.find("broadcast_cycle_ms")) {
      value.insert("broadcast_cycle_ms", json::Value::unsigned_integer(default_cycle_ms));
    }
  }
  TeletextManifest manifest;
  const json::Node node(value, json::Route::Value);
  const json::RecordShape shape{"struct TeletextManifest", kFields, true};
  // The callback writes straight into the local manifest. If a later field fails, the error is
  // returned and the partly filled manifest is dropped, so callers get a whole manifest or none.
  auto read = json::read_record(node, shape, [&](std::size_t field, const json::Node& v) -> json::Result<void> {
    switch (field) {
      case 0: {
        auto source = v.read_string();
        if (!source) return std::unexpected(source.error());
        manifest.source = std::move(*source);
        return {};
      }
      case 1: {
        auto home = v.read_u16();
        if (!home) return std::unexpected(home.error());
        manifest.home_page = *home;
        return {};
      }
      case 2: {
        auto cycle = v.read_u64();
        if (!cycle) return std::unexpected(cycle.error());
        manifest.broadcast_cycle_ms = *cycle;
        return {};
      }
      // Index 3, the templates. When they are left out this case does not run and the map stays
      // empty, which is also what for_source gives.
      default: {
        auto templates = scene::read_template_map(v);
        if (!templates) return std::unexpected(templates.error());
        manifest.templates = std::move(*templates);
        return {};
      }
    }
  });
  if (!read) return std::unexpected(read.error());
  return manifest;
}

json::Result<TeletextManifest> parse_manifest(std::string_view text, std::uint64_t default_cycle_ms,
                                              std::uint16_t default_home_page) {
  auto value = json::parse(text);
  if (!value) return std::unexpected(value.error());
  return deserialize_manifest(std::move(*value), default_cycle_ms, default_home_page);
}

// Page and cycle are written even when they equal the defaults, so reading the text back does not
// depend on which defaults the later caller passes.
std::string write_manifest(const TeletextManifest& manifest) {
  auto object = json::Value::object();
  object.insert("source", json::Value::string(manifest.source));
  object.insert("home_page", json::Value::unsigned_integer(manifest.home_page));
  object.insert("broadcast_cycle_ms", json::Value::unsigned_integer(manifest.broadcast_cycle_ms));
  // An absent key reads back as an empty map, so leaving it out loses nothing.
  if (!manifest.templates.empty()) object.insert("templates", scene::write_template_map(manifest.templates));
  return json::write_pretty(object);
}

// Asset and parse errors keep their own wording; the other two get a prefix saying which text was
// at fault. The visitor has no catch-all, so a new alternative in the variant does not compile
// until it is given a message here and in debug_repr.
std::string TeletextLoadError::message() const {
  return std::visit(core::Overloaded{
                        [](const Asset& e) { return e.error.message(); },
                        [](const NotUtf8& e) { return fmt::format("teletext text is not UTF-8: {}", e.error); },
                        [](const Parse& e) { return e.error.message(); },
                        [](const Manifest& e) { return fmt::format("invalid teletext manifest: {}", e.error.message()); },
                    },
                    value);
}

core::DebugRepr debug_repr(const TeletextLoadError& error) {
  return std::visit(core::Overloaded{
                        [](const TeletextLoadError::Asset& e) { return core::DebugRepr::tuple("Asset", {assets::debug_repr(e.error)}); },
                        [](const TeletextLoadError::NotUtf8& e) { return core::DebugRepr::tuple("NotUtf8", {core::debug_repr(e.error)}); },
                        [](const TeletextLoadError::Parse& e) { return core::DebugRepr::tuple("Parse", {debug_repr(e.error)}); },
                        [](const TeletextLoadError::Manifest& e) {
                          // The JSON error appears as its message string, not as a structured
                          // value like the asset and parse errors.
                          return core::DebugRepr::tuple("Manifest", {core::debug_repr(e.error.message())});
                        },
                    },
                    error.value);
}

// There are three outcomes: an empty optional when the path names no manifest, a manifest, or an
// error. A ".json" path that cannot be read or parsed is an error and does not fall back to being
// treated as a service file.
std::expected<std::optional<TeletextManifest>, TeletextLoadError> load_manifest(
    const assets::AssetStore& store, std::string_view path, std::uint64_t default_cycle_ms,
    std::uint16_t default_home_page) {
  // The comparison is case-sensitive, so "news.JSON" counts as a service file. The empty optional
  // is returned before the store is touched.
  if (path.size() < 5 || !path.ends_with(".json")) return std::optional<TeletextManifest>{};
  auto asset_path = assets::AssetPath::make(std::string(path));
  if (!asset_path) return std::unexpected(asset_error(std::move(asset_path.error())));
  auto bytes = store.read(*asset_path);
  if (!bytes) return std::unexpected(asset_error(std::move(bytes.error())));
  auto manifest = parse_manifest(bytes->chars(), default_cycle_ms, default_home_page);
  if (!manifest) return std::unexpected(TeletextLoadError{TeletextLoadError::Manifest{std::move(manifest.error())}});
  return std::optional<TeletextManifest>(std::move(*manifest));
}

// The source is looked up in the store exactly as the manifest spells it, not relative to the
// manifest's own path. It is also not followed further: a source that itself ends in ".json" is
// handed to the TTI reader.
std::expected<LoadedService, TeletextLoadError> load_service(const assets::AssetStore& store, std::string_view path,
                                                             std::uint64_t default_cycle_ms,
                                                             std::uint16_t default_home_page) {
  auto found = load_manifest(store, path, default_cycle_ms, default_home_page);
  if (!found) return std::unexpected(std::move(found.error()));
  // The outer expected was checked above, so *found is the optional and **found the manifest in
  // it.
  TeletextManifest manifest = *found ? std::move(**found)
                                     : TeletextManifest::for_source(std::string(path), default_cycle_ms, default_home_page);
  // This check has to come before the read, since AssetPath::unchecked below takes the string as
  // it is. It covers a bare service path too, because for_source has put that path into source.
  if (!assets::is_valid_asset_path(manifest.source)) {
    return std::unexpected(asset_error(assets::AssetError{assets::AssetError::InvalidPath{manifest.source}}));
  }
  auto bytes = store.read(assets::AssetPath::unchecked(manifest.source));
  if (!bytes) return std::unexpected(asset_error(std::move(bytes.error())));
  // The format follows the source's ending, not that of the path the caller gave, which may be the
  // manifest's.
  auto service = parse_service(manifest.source, bytes->bytes());
  if (!service) return std::unexpected(std::move(service.error()));
  return LoadedService{std::move(manifest), std::move(*service)};
}

std::expected<TeletextService, TeletextLoadError> parse_service(std::string_view path,
                                                                std::span<const std::uint8_t> bytes) {
  // Starts out holding an empty service, which one of the two branches replaces. Keeping the
  // reader's result here lets both formats share the wrapping of their error into Parse below.
  std::expected<TeletextService, ServiceError> service;
  if (ends_with(path, ".t42")) {
    service = parse_t42(bytes);
  } else {
    // Text that is not UTF-8 is the format's 8-bit form, which the reader takes.
    service = parse_tti(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  if (!service) return std::unexpected(TeletextLoadError{TeletextLoadError::Parse{std::move(service.error())}});
  return std::move(*service);
}

}  // namespace qartore::teletext
