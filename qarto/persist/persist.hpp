// The player's JSON documents on top of the storage: loading that never fails
// and saving as pretty JSON through a temporary file. A missing document
// gives the defaults silently. A damaged one (read whole, but its text does
// not parse or map) is kept beside as "<file>.damaged" and the defaults take
// its place. One that cannot be read, or a damaged one that cannot be set
// aside, gives the defaults and stays as it is: no save of this run replaces it.
//
// A document type with an `apply_changes` beside it (settings, profile, high
// scores) is saved as a change: only what this game changed since it loaded
// or last saved the document is applied to the document on disk, so that
// another game of the same player keeps its changes (storage.hpp).
//
// The errors of saves name their document: "cannot save settings.json: ...".
#pragma once

#include <concepts>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "qarto/persist/storage.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/json/codec.hpp"
#include "qartore/json/read.hpp"
#include "qartore/json/value.hpp"

namespace qarto::persist {

// A document type: a default value and a JSON codec whose writer puts the
// members in declared order.
template <typename T>
concept Document = std::default_initializable<T> && requires(const T& doc, const qartore::json::Node& node) {
  { qartore::json::Codec<T>::read(node) } -> std::same_as<qartore::json::Result<T>>;
  { qartore::json::Codec<T>::write(doc) } -> std::same_as<qartore::json::Value>;
};

// The pretty JSON text of a value. A number that has no JSON text (NaN, an
// infinity) is refused with an error of kind other rather than written as
// null, which the document's reader would refuse at the next start.
IoResult<std::string> serialize_value(const qartore::json::Value& value);

template <Document T>
IoResult<std::string> serialize_json(const T& doc) {
  return serialize_value(qartore::json::write(doc));
}

// A document whose saves are changes: `apply_changes(seen, mine, stored)`,
// found beside the type, gives `stored` with what changed from `seen` to
// `mine` applied to it.
template <typename T>
concept Mergeable = Document<T> && requires(const T& seen, const T& mine, T stored) {
  { apply_changes(seen, mine, std::move(stored)) } -> std::same_as<T>;
};

namespace detail {

// Parses a document's text; the error is the reader's message. Text that is
// not UTF-8 is no document.
template <Document T>
std::expected<T, std::string> parse_document(std::string_view text) {
  if (!qartore::core::is_valid_utf8(text)) return std::unexpected(std::string("file is not valid UTF-8"));
  auto read = qartore::json::read_text<T>(text, &qartore::json::read<T>);
  if (!read) return std::unexpected(read.error().message());
  return std::move(*read);
}

// Parses a document's text into the caller's value, or gives the reader's error.
using Accept = std::function<std::expected<void, std::string>(std::string_view)>;

// The steps every load shares; the value stays at its default unless
// `accept` took the text. `default_text` is written in the place of a
// damaged document once it has been set aside.
void load_key(FsStorage& fs, StorageKey key, const Accept& accept, const std::function<IoResult<std::string>()>& default_text);
void load_path(const std::filesystem::path& path, const Accept& accept,
               const std::function<IoResult<std::string>()>& default_text);

template <Document T>
Accept accept_into(T& value) {
  return [&value](std::string_view text) -> std::expected<void, std::string> {
    auto read = parse_document<T>(text);
    if (!read) return std::unexpected(std::move(read.error()));
    value = std::move(*read);
    return {};
  };
}

IoResult<> save_text_path(const std::filesystem::path& path, const IoResult<std::string>& text);

// The `MergeTexts` of a mergeable document type (storage.hpp).
template <Mergeable T>
std::expected<std::string, std::string> merge_texts(std::string_view seen, std::string_view mine,
                                                    std::optional<std::string_view> stored) {
  auto from = parse_document<T>(seen);
  auto to = parse_document<T>(mine);
  // Texts of this game's own; should one not read back, it is the whole copy.
  if (!from || !to) return std::string(mine);
  auto onto = stored ? parse_document<T>(*stored) : std::expected<T, std::string>(T{});
  if (!onto) return std::unexpected(std::move(onto.error()));
  auto text = serialize_json(apply_changes(*from, *to, std::move(*onto)));
  if (!text) return std::unexpected(text.error().message());
  return std::move(*text);
}

// How a save of the type is laid over the stored document: whole, or as a change.
template <Document T>
DocumentSave document_save(std::string text) {
  if constexpr (Mergeable<T>) {
    return DocumentSave{std::move(text), &merge_texts<T>};
  } else {
    return DocumentSave{std::move(text)};
  }
}

}  // namespace detail

// "cannot save {file name}: {reason}", of the reason's kind: how a failed
// save of a key's document reads everywhere.
IoError failed_save(StorageKey key, const IoError& reason);

// Loads the key's document from the given disk store; never fails.
template <Document T>
T load_json(FsStorage& fs, StorageKey key) {
  T value{};
  detail::load_key(fs, key, detail::accept_into(value), [] { return serialize_json(T{}); });
  return value;
}

// Loads the key's document from the process-wide disk store.
template <Document T>
T load_json(StorageKey key) {
  return load_json<T>(fs_storage(), key);
}

// The same for a document named by a file path.
template <Document T>
T load_json_path(const std::filesystem::path& path) {
  T value{};
  detail::load_path(path, detail::accept_into(value), [] { return serialize_json(T{}); });
  return value;
}

// Saves the document under the key, as a change where the type is mergeable.
// The error names the document (`failed_save`).
template <Document T>
IoResult<> save_json(Storage& storage, StorageKey key, const T& doc) {
  auto text = serialize_json(doc);
  if (!text) return std::unexpected(failed_save(key, text.error()));
  auto saved = storage.save(key, detail::document_save<T>(std::move(*text)));
  if (!saved) return std::unexpected(failed_save(key, saved.error()));
  return {};
}

// Writes synchronously through the process-wide disk store.
template <Document T>
IoResult<> save_json(StorageKey key, const T& doc) {
  return save_json(storage(), key, doc);
}

// Creates missing parent folders, then writes through a temporary file.
template <Document T>
IoResult<> save_json_path(const std::filesystem::path& path, const T& doc) {
  return detail::save_text_path(path, serialize_json(doc));
}

// For document readers: stores a field that was read, or passes its error on.
template <typename T>
qartore::json::Result<void> read_into(qartore::json::Result<T> read, T& field) {
  if (!read) return std::unexpected(std::move(read.error()));
  field = std::move(*read);
  return {};
}

// "qarto storage: cannot save {document}: {error}": the one report of a
// failed save. An error that names the document already (`failed_save`) is
// not named twice; one the storage has explained already
// (`reported_by_storage`) is not reported again; a save refused because the
// document is left in place is reported for its first save in the process
// only.
void log_failed_save(std::string_view document, const IoError& error);
// How many failed saves `log_failed_save` reported in this process: the game
// tells the player when it grows, since the line itself goes to a log.
std::uint64_t failed_save_count();

}  // namespace qarto::persist
