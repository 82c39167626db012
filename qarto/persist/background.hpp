// The background save writer: a thread named "qarto-save" that saves
// documents through a `Storage` off the main thread, each as a change where
// its type allows (persist.hpp). It keeps only the newest copy of each key,
// saves when its queue has run dry, answers a flush once everything queued
// before it is saved, and saves what is left when it is stopped. A save that
// fails is logged at once ("qarto storage: cannot save highscores.json: ...")
// unless the storage has said why already, and reported by the next flush.
#pragma once

#include <memory>
#include <thread>

#include "qarto/persist/persist.hpp"
#include "qarto/persist/storage.hpp"

namespace qarto::persist {

// A stateless handle on the process-wide disk store.
class GlobalStorage final : public Storage {
 public:
  IoResult<std::string> read(StorageKey key) const override;
  IoResult<> write(StorageKey key, std::string_view text) override;
  IoResult<> save(StorageKey key, const DocumentSave& save) override;
};

class BackgroundSaver {
 public:
  // Starts the save thread over the process-wide disk store.
  BackgroundSaver();
  // Starts the save thread over the given storage. A thread that cannot be
  // started stops the program with "failed to spawn background save writer".
  static BackgroundSaver with_storage(std::shared_ptr<Storage> storage);

  BackgroundSaver(BackgroundSaver&&) noexcept = default;
  BackgroundSaver& operator=(BackgroundSaver&&) = delete;
  // Flushes, stops the thread and waits for it: nothing queued is lost.
  ~BackgroundSaver();

  // Serialises on the calling thread and queues the text; never blocks. Fails
  // with the serialiser's error (nothing queued) or, when the thread has
  // ended, with broken pipe "save writer stopped".
  template <Document T>
  IoResult<> save(StorageKey key, const T& doc) {
    auto text = serialize_json(doc);
    if (!text) return std::unexpected(failed_save(key, text.error()));
    return queue_save(key, detail::document_save<T>(std::move(*text)));
  }

  // Waits until every document queued before it has been written. Fails with
  // the errors of the writes that failed since the previous flush (already
  // logged by the thread), or with broken pipe "save writer stopped".
  IoResult<> flush();

  struct Channel;

 private:
  BackgroundSaver(std::shared_ptr<Channel> channel, std::thread handle);
  IoResult<> queue_save(StorageKey key, DocumentSave save);

  std::shared_ptr<Channel> sender_;
  std::thread handle_;
};

}  // namespace qarto::persist
