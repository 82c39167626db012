#include "qarto/persist/persist.hpp"

#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "qartore/json/write.hpp"

namespace qarto::persist {

namespace fs = std::filesystem;
namespace json = qartore::json;

namespace {

bool all_finite(const json::Value& value) {
  switch (value.type()) {
    case json::Value::Type::Float: return std::isfinite(value.as_f64());
    case json::Value::Type::Array:
      for (const auto& item : value.items()) {
        if (!all_finite(item)) return false;
      }
      return true;
    case json::Value::Type::Object:
      for (const auto& member : value.members()) {
        if (!all_finite(member.value)) return false;
      }
      return true;
    default: return true;
  }
}

// Where a load reads from, what messages call it, and how it puts a bad
// file aside and writes the defaults back.
struct Source {
  std::string name;
  std::function<IoResult<std::string>()> read;
  std::optional<fs::path> path;
  std::function<IoResult<>(const std::string&)> write;
};

void load(const Source& source, const detail::Accept& accept,
          const std::function<IoResult<std::string>()>& default_text) {
  auto text = source.read();
  if (!text) {
    if (text.error().kind == IoErrorKind::NotFound) return;
    log_storage(fmt::format("cannot read {}: {}; using defaults", source.name, text.error().message()));
    // The file stays as it was, but out of the way of the next save, which
    // would otherwise replace it.
    if (source.path) {
      auto kept = set_aside(*source.path);
      if (kept) {
        log_storage(fmt::format("kept unreadable {} as {}", source.name, kept->string()));
      } else if (kept.error().kind != IoErrorKind::NotFound) {
        log_storage(fmt::format("cannot keep unreadable {} aside: {}", source.name, kept.error().message()));
      }
    }
    return;
  }
  auto accepted = accept(*text);
  if (accepted) return;
  log_storage(fmt::format("invalid {}: {}; resetting to defaults", source.name, accepted.error().message()));
  if (source.path) {
    auto kept = set_aside(*source.path);
    if (!kept) {
      // Never write the defaults over the only copy of the player's data.
      log_storage(fmt::format("cannot keep damaged {} aside: {}; leaving it in place", source.name,
                              kept.error().message()));
      return;
    }
    log_storage(fmt::format("kept damaged {} as {}", source.name, kept->string()));
  }
  const auto reset = default_text();
  const auto written = reset ? source.write(*reset) : IoResult<>(std::unexpected(reset.error()));
  if (!written) log_storage(fmt::format("cannot save reset {}: {}", source.name, written.error().message()));
}

}  // namespace

IoResult<std::string> serialize_value(const json::Value& value) {
  if (!all_finite(value)) {
    return std::unexpected(IoError{IoErrorKind::Other, "a number that is not finite has no JSON text"});
  }
  return json::write_pretty(value);
}

namespace detail {

void load_key(FsStorage& fs, StorageKey key, const Accept& accept,
              const std::function<IoResult<std::string>()>& default_text) {
  load(Source{std::string(message_name(key)), [&] { return fs.read(key); }, fs.path_of(key),
              [&](const std::string& text) { return fs.write(key, text); }},
       accept, default_text);
}

void load_path(const fs::path& path, const Accept& accept, const std::function<IoResult<std::string>()>& default_text) {
  load(Source{path.string(), [&] { return read_text_file(path); }, path,
              [&](const std::string& text) { return save_text_path(path, text); }},
       accept, default_text);
}

IoResult<> save_text_path(const fs::path& path, const IoResult<std::string>& text) {
  if (path.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected(IoError{IoErrorKind::Other, ec.message()});
  }
  if (!text) return std::unexpected(text.error());
  return write_file_atomically(path, *text);
}

}  // namespace detail

void log_failed_save(std::string_view document, const IoError& error) {
  log_storage(fmt::format("cannot save {}: {}", document, error.message()));
}

}  // namespace qarto::persist
