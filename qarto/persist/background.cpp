#include "qarto/persist/background.hpp"

#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <optional>
#include <system_error>
#include <variant>

#include <fmt/format.h>

#include "qartore/core/fatal.hpp"
#include "qartore/core/thread_name.hpp"

namespace qarto::persist {

namespace {

IoError stopped() { return IoError{IoErrorKind::BrokenPipe, "save writer stopped"}; }

}  // namespace

// What the saver sends its thread: not file-local, since the channel that
// carries them is a member type of the saver, which has linkage.
struct SaveCommand {
  StorageKey key;
  DocumentSave save;
};
struct FlushCommand {
  std::promise<IoResult<>> answer;
};
struct StopCommand {};
using Command = std::variant<SaveCommand, FlushCommand, StopCommand>;

// An unbounded queue from the saver to its thread. Sending never blocks;
// once the thread has ended, sending fails and queued flushes are released
// unanswered (their waiters see a broken pipe).
struct BackgroundSaver::Channel {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Command> queue;
  bool receiver_gone = false;

  bool send(Command command) {
    {
      std::lock_guard lock(mutex);
      if (receiver_gone) return false;
      queue.push_back(std::move(command));
    }
    ready.notify_one();
    return true;
  }

  Command receive() {
    std::unique_lock lock(mutex);
    ready.wait(lock, [&] { return !queue.empty(); });
    Command command = std::move(queue.front());
    queue.pop_front();
    return command;
  }

  std::optional<Command> try_receive() {
    std::lock_guard lock(mutex);
    if (queue.empty()) return std::nullopt;
    Command command = std::move(queue.front());
    queue.pop_front();
    return command;
  }

  void close_receiver() {
    std::deque<Command> dropped;
    {
      std::lock_guard lock(mutex);
      receiver_gone = true;
      dropped.swap(queue);
    }
  }
};

namespace {

// The save thread's own state; nothing here is shared, so nothing is locked.
class Writer {
 public:
  Writer(std::shared_ptr<Storage> storage, std::shared_ptr<BackgroundSaver::Channel> channel)
      : storage_(std::move(storage)), channel_(std::move(channel)) {}

  void run() {
    for (;;) {
      Command command = channel_->receive();
      if (auto* flush = std::get_if<FlushCommand>(&command)) {
        flush_and_answer(std::move(*flush));
        continue;
      }
      if (std::holds_alternative<StopCommand>(command)) break;
      keep(std::get<SaveCommand>(std::move(command)));
      // Take everything already queued, so a burst of saves of one document
      // becomes one write of its newest text.
      while (auto next = channel_->try_receive()) {
        if (auto* save = std::get_if<SaveCommand>(&*next)) {
          keep(std::move(*save));
        } else if (auto* flush = std::get_if<FlushCommand>(&*next)) {
          flush_and_answer(std::move(*flush));
        } else {
          write_pending();
          return;
        }
      }
      write_pending();
    }
    write_pending();
  }

 private:
  void keep(SaveCommand command) { pending_[index(command.key)] = std::move(command.save); }

  void write_pending() {
    for (StorageKey key : all_storage_keys) {
      auto& slot = pending_[index(key)];
      if (!slot) continue;
      const DocumentSave save = std::move(*slot);
      slot.reset();
      auto written = storage_->save(key, save);
      if (written) {
        failures_[index(key)].reset();
      } else {
        log_failed_save(file_name(key), written.error());
        failures_[index(key)] = std::move(written.error());
      }
    }
  }

  // The flush waits in a member while the pending documents are written: if
  // the storage throws, the waiter is released only after the channel has
  // been closed, so it sees the thread as ended rather than racing it.
  void flush_and_answer(FlushCommand flush) {
    answering_ = std::move(flush);
    write_pending();
    answer(*answering_);
    answering_.reset();
  }

  // Success only when no write failed since the previous answer; a document
  // written again successfully in between no longer counts as failed.
  void answer(FlushCommand& flush) {
    std::optional<IoError> failed;
    for (StorageKey key : all_storage_keys) {
      auto& failure = failures_[index(key)];
      if (!failure) continue;
      IoError named = failed_save(key, *failure);
      if (failed) {
        failed->text += "; " + named.text;
      } else {
        failed = std::move(named);
      }
      failure.reset();
    }
    if (failed) {
      flush.answer.set_value(std::unexpected(std::move(*failed)));
    } else {
      flush.answer.set_value({});
    }
  }

  static std::size_t index(StorageKey key) { return static_cast<std::size_t>(key); }

  std::shared_ptr<Storage> storage_;
  std::shared_ptr<BackgroundSaver::Channel> channel_;
  std::array<std::optional<DocumentSave>, std::size(all_storage_keys)> pending_;
  std::array<std::optional<IoError>, std::size(all_storage_keys)> failures_;
  std::optional<FlushCommand> answering_;
};

void writer_thread(std::shared_ptr<Storage> storage, std::shared_ptr<BackgroundSaver::Channel> channel) {
  qartore::core::set_thread_name("qarto-save");
  Writer writer(std::move(storage), channel);
  try {
    writer.run();
  } catch (const std::exception& error) {
    log_storage(fmt::format("save writer failed: {}", error.what()));
  } catch (...) {
    log_storage("save writer failed");
  }
  channel->close_receiver();
  // `writer` goes last, releasing a flush it was answering when it failed.
}

}  // namespace

// ---- GlobalStorage ------------------------------------------------------------------

IoResult<std::string> GlobalStorage::read(StorageKey key) const { return fs_storage().read(key); }

IoResult<> GlobalStorage::write(StorageKey key, std::string_view text) { return fs_storage().write(key, text); }

IoResult<> GlobalStorage::save(StorageKey key, const DocumentSave& save) { return fs_storage().save(key, save); }

// ---- BackgroundSaver ------------------------------------------------------------------

BackgroundSaver::BackgroundSaver() : BackgroundSaver(with_storage(std::make_shared<GlobalStorage>())) {}

BackgroundSaver::BackgroundSaver(std::shared_ptr<Channel> channel, std::thread handle)
    : sender_(std::move(channel)), handle_(std::move(handle)) {}

BackgroundSaver BackgroundSaver::with_storage(std::shared_ptr<Storage> storage) {
  auto channel = std::make_shared<Channel>();
  std::thread handle;
  try {
    handle = std::thread(writer_thread, std::move(storage), channel);
  } catch (const std::system_error&) {
    qartore::core::fatal("failed to spawn background save writer");
  }
  return BackgroundSaver(std::move(channel), std::move(handle));
}

BackgroundSaver::~BackgroundSaver() {
  if (!sender_) return;  // moved from
  // A failed write was logged by the thread when it happened.
  (void)flush();
  sender_->send(StopCommand{});
  if (handle_.joinable()) handle_.join();
}

IoResult<> BackgroundSaver::queue_save(StorageKey key, DocumentSave save) {
  if (!sender_->send(SaveCommand{key, std::move(save)})) return std::unexpected(stopped());
  return {};
}

IoResult<> BackgroundSaver::flush() {
  FlushCommand command;
  auto answer = command.answer.get_future();
  if (!sender_->send(std::move(command))) return std::unexpected(stopped());
  try {
    return answer.get();
  } catch (const std::future_error&) {
    // The thread ended with the flush still queued.
    return std::unexpected(stopped());
  }
}

}  // namespace qarto::persist
