// The undo and redo history every editor shares: whole copies ("snapshots")
// of the edited state, each with a label for display, and a revision number
// per state that tells whether the current state is the one last saved.
//
// The history never owns the live state: its owner keeps it and passes it in
// to every operation, and the history copies, swaps or restores it. A state
// type only needs to be copyable (and movable, so undo and redo swap rather
// than copy).
//
// Revisions: every state an edit produces gets a number never used before in
// this history; undo and redo give a state back the number it had, so a
// revision names a state, not a moment. Undoing back to the saved state is
// therefore clean again, and a branch abandoned after an undo never is.
//
// Limits: `undo_stack` keeps at most `limit` snapshots (the oldest goes
// first); while `last_coalesce_key` is set, `redo_stack` is empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace qartore::authoring {

template <typename T>
struct Snapshot {
  T state;
  std::string label;
  // The revision `state` had while it was current.
  std::uint64_t revision = 0;
};

template <typename T>
class History {
 public:
  explicit History(std::size_t limit) : limit(limit) {}

  // A copy of the state with the label and the current revision goes on the
  // undo stack; the redo stack empties. Revisions and coalescing stay.
  void push_snapshot(std::string label, const T& state) { push_undo(Snapshot<T>{state, std::move(label), revision}); }

  // For owners that changed their state themselves and kept the one before:
  // `before` is recorded (moved in) and the current state gets a fresh revision.
  void record(T before, std::string label) {
    push_undo(Snapshot<T>{std::move(before), std::move(label), revision});
    last_coalesce_key.reset();
    take_fresh_revision();
  }

  // One step: the state is recorded, then `change(state)` runs; returns what it returns.
  template <typename Change>
  decltype(auto) edit(std::string label, T& state, Change&& change) {
    push_snapshot(std::move(label), state);
    last_coalesce_key.reset();
    return run_change(state, std::forward<Change>(change));
  }

  // Like `edit`, but a run of calls with the same key and nothing else
  // between them is one step, recorded before the first of them.
  template <typename Change>
  decltype(auto) edit_coalesced(const char* key, std::string label, T& state, Change&& change) {
    if (!last_coalesce_key || std::string_view(*last_coalesce_key) != std::string_view(key)) {
      push_snapshot(std::move(label), state);
      last_coalesce_key = key;
    }
    return run_change(state, std::forward<Change>(change));
  }

  // One step back: the state becomes the top snapshot's and the label comes
  // back; none (and nothing changes) when there is no step.
  std::optional<std::string> undo(T& state) { return step(undo_stack, redo_stack, state); }
  // The mirror of `undo`. No limit applies: every redo entry came from the undo stack.
  std::optional<std::string> redo(T& state) { return step(redo_stack, undo_stack, state); }

  void mark_saved() { saved_revision = revision; }
  bool is_dirty() const { return !saved_revision || *saved_revision != revision; }

  std::optional<std::uint64_t> saved_revision = 0;
  // Oldest first; the last entry is undone (or redone) first.
  std::vector<Snapshot<T>> undo_stack;
  std::vector<Snapshot<T>> redo_stack;
  std::size_t limit = 0;
  std::uint64_t next_revision = 1;
  std::uint64_t revision = 0;
  // Compared as text; the pointer only has to outlive the history.
  std::optional<const char*> last_coalesce_key;

 private:
  void push_undo(Snapshot<T> snapshot) {
    undo_stack.push_back(std::move(snapshot));
    // Each push adds one entry, so one removal always restores the limit.
    if (undo_stack.size() > limit) undo_stack.erase(undo_stack.begin());
    redo_stack.clear();
  }

  void take_fresh_revision() { revision = next_revision++; }

  template <typename Change>
  decltype(auto) run_change(T& state, Change&& change) {
    if constexpr (std::is_void_v<decltype(change(state))>) {
      change(state);
      take_fresh_revision();
    } else {
      auto result = change(state);
      take_fresh_revision();
      return result;
    }
  }

  std::optional<std::string> step(std::vector<Snapshot<T>>& from, std::vector<Snapshot<T>>& to, T& state) {
    if (from.empty()) return std::nullopt;
    Snapshot<T> popped = std::move(from.back());
    from.pop_back();
    using std::swap;
    swap(popped.state, state);
    to.push_back(Snapshot<T>{std::move(popped.state), popped.label, revision});
    revision = popped.revision;
    last_coalesce_key.reset();
    return std::move(popped.label);
  }
};

}  // namespace qartore::authoring
