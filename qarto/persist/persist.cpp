#include "qarto/persist/persist.hpp"

#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "qartore/core/utf8.hpp"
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

// What messages call a document, where its file is (none when its root is
// unknown), how the defaults are written back over a damaged one, and who
// keeps the text the game now holds (none: nobody).
struct Source {
  std::string name;
  std::optional<fs::path> path;
  std::function<IoResult<>(const std::string&)> write;
  std::function<void(std::string)> remember = nullptr;
};

// The last word on every document that stays where it is after a failed load.
void leave(const Source& source) {
  leave_in_place(*source.path);
  log_storage(fmt::format("{} is left as it is and not saved over in this run", source.name));
}

// Only a document read whole whose text does not parse or map is damaged:
// it is set aside and the defaults take its place. Anything that kept the
// document from being read (a transient error, a FIFO, a size no document
// has) says nothing about its content, so the file stays as it is and no
// save of this run replaces it.
void load(const Source& source, const detail::Accept& accept,
          const std::function<IoResult<std::string>()>& default_text) {
  if (!source.path) return;  // no folder: the defaults, silently
  const auto remember = [&](IoResult<std::string> text) {
    if (source.remember && text) source.remember(std::move(*text));
  };
  auto text = read_document(*source.path);
  if (!text) {
    if (text.error().kind == IoErrorKind::NotFound) {
      remember(default_text());
      return;
    }
    log_storage(fmt::format("cannot read {}: {}; using defaults", source.name, text.error().message()));
    leave(source);
    return;
  }
  const auto accepted = accept(*text);
  if (accepted) {
    remember(std::move(*text));
    return;
  }
  auto kept = set_aside(*source.path);
  if (!kept) {
    // Never write the defaults over the only copy of the player's data.
    log_storage(fmt::format("invalid {}: {}; using defaults", source.name, accepted.error()));
    log_storage(fmt::format("cannot keep damaged {} aside: {}", source.name, kept.error().message()));
    leave(source);
    return;
  }
  log_storage(fmt::format("invalid {}: {}; resetting to defaults", source.name, accepted.error()));
  log_storage(fmt::format("kept damaged {} as {}", source.name, kept->string()));
  const auto reset = default_text();
  const auto written = reset ? source.write(*reset) : IoResult<>(std::unexpected(reset.error()));
  if (!written) log_storage(fmt::format("cannot save reset {}: {}", source.name, written.error().message()));
  // Written or not, the defaults are what the game holds now.
  remember(reset);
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
  load(Source{std::string(message_name(key)), fs.path_of(key), [&](const std::string& text) { return fs.write(key, text); },
              [&](std::string text) { fs.remember(key, std::move(text)); }},
       accept, default_text);
}

void load_path(const fs::path& path, const Accept& accept, const std::function<IoResult<std::string>()>& default_text) {
  load(Source{path.string(), path, [&](const std::string& text) { return save_text_path(path, text); }},
       accept, default_text);
}

IoResult<> save_text_path(const fs::path& path, const IoResult<std::string>& text) {
  if (path.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected(IoError::from_code(ec));
  }
  if (!text) return std::unexpected(text.error());
  return write_file_atomically(path, *text);
}

}  // namespace detail

IoError failed_save(StorageKey key, const IoError& reason) {
  return IoError{reason.kind, fmt::format("cannot save {}: {}", file_name(key), reason.message())};
}

namespace {
std::atomic<std::uint64_t> failed_saves{0};

std::mutex refused_mutex;
std::set<std::string, std::less<>> refused_documents;

// True the first time a document's save is refused as left in place.
bool first_refusal(std::string_view document) {
  std::lock_guard lock(refused_mutex);
  return refused_documents.emplace(document).second;
}
}  // namespace

// A failure the storage has already explained (no folder to save into) is
// neither logged again nor counted towards the player's notice. A document
// left as it is after a failed load refuses every save of the run: the
// first is told (the load's line went to a log the player has not seen,
// and a change the player just made is what is lost), the rest would only
// repeat it.
void log_failed_save(std::string_view document, const IoError& error) {
  if (reported_by_storage(error)) return;
  if (refused_as_left_in_place(error) && !first_refusal(document)) return;
  const std::string named = fmt::format("cannot save {}: ", document);
  log_storage(error.text.starts_with(named) ? error.text : named + error.text);
  failed_saves.fetch_add(1);
}

std::uint64_t failed_save_count() { return failed_saves.load(); }

}  // namespace qarto::persist
