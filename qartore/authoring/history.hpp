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
//
// Patches: a whole copy of a large state per step is too slow for edits that
// touch a few cells of it, such as a pointer stroke over a texture. A state
// type may name a patch type through `PatchOf` (see below); `edit_patched`
// then records, in place of a copy, only the parts its change reports
// before touching them. A patch holds the other version of those parts and
// swaps them with the state's, so the one record serves undo and redo alike.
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

// The patch type of a state type that has none.
struct NoPatch {};

// Specialised beside a state type that has a patch type: `type` must be
// default-constructible and offer `void swap_with(T& state)`, exchanging
// the parts it recorded with the state's.
template <typename T>
struct PatchOf {
  using type = NoPatch;
};

template <typename T>
struct Snapshot {
  // Unused (default) when `patch` is set.
  T state;
  std::string label;
  // The revision `state` had while it was current.
  std::uint64_t revision = 0;
  // Set for a step recorded by `edit_patched`: the parts of the state that
  // step changed, as they were on the other side of it.
  std::optional<typename PatchOf<T>::type> patch;
};

template <typename T>
class History {
 public:
  explicit History(std::size_t limit) : limit(limit) {}

  // A copy of the state with the label and the current revision goes on the
  // undo stack; the redo stack empties. Revisions and coalescing stay.
  void push_snapshot(std::string label, const T& state) {
    push_undo(Snapshot<T>{state, std::move(label), revision, std::nullopt});
  }

  // For owners that changed their state themselves and kept the one before:
  // `before` is recorded (moved in) and the current state gets a fresh revision.
  void record(T before, std::string label) {
    push_undo(Snapshot<T>{std::move(before), std::move(label), revision, std::nullopt});
    last_coalesce_key.reset();
    take_fresh_revision();
  }

  // Like `record`, for an owner that changed its state itself and kept only
  // the parts it changed, as they were before, in a patch.
  void record_patch(typename PatchOf<T>::type before, std::string label) {
    static_assert(!std::is_same_v<typename PatchOf<T>::type, NoPatch>, "record_patch needs a patch type for the state");
    push_undo(Snapshot<T>{T{}, std::move(label), revision, std::move(before)});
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
    if (!continues_run(key, false)) {
      push_snapshot(std::move(label), state);
      last_coalesce_key = key;
    }
    return run_change(state, std::forward<Change>(change));
  }

  // Like `edit_coalesced`, with a patch for the step instead of a copy:
  // `change(state, patch)` must record into the patch every part of the
  // state it is about to change, before changing it. A run of calls with
  // the same key adds to one patch.
  template <typename Change>
  decltype(auto) edit_patched(const char* key, std::string label, T& state, Change&& change) {
    using Patch = typename PatchOf<T>::type;
    static_assert(!std::is_same_v<Patch, NoPatch>, "edit_patched needs a patch type for the state");
    if (!continues_run(key, true)) {
      push_undo(Snapshot<T>{T{}, std::move(label), revision, Patch{}});
      last_coalesce_key = key;
    }
    // With a limit of 0 nothing is kept, and what the change records goes nowhere.
    Patch discarded;
    Patch& patch = undo_stack.empty() ? discarded : *undo_stack.back().patch;
    return run_change(state, [&](T& changed) { return change(changed, patch); });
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

  // Whether an edit under `key` belongs to the step on top of the undo
  // stack: the run of that key goes on, and that step was recorded the same
  // way (a patch only holds what patched edits reported to it).
  bool continues_run(const char* key, bool patched) const {
    if (!last_coalesce_key || std::string_view(*last_coalesce_key) != std::string_view(key)) return false;
    if (undo_stack.empty()) return !patched;
    return undo_stack.back().patch.has_value() == patched;
  }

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
    if constexpr (!std::is_same_v<typename PatchOf<T>::type, NoPatch>) {
      if (popped.patch) {
        popped.patch->swap_with(state);
        to.push_back(Snapshot<T>{T{}, popped.label, revision, std::move(popped.patch)});
        revision = popped.revision;
        last_coalesce_key.reset();
        return std::move(popped.label);
      }
    }
    using std::swap;
    swap(popped.state, state);
    to.push_back(Snapshot<T>{std::move(popped.state), popped.label, revision, std::nullopt});
    revision = popped.revision;
    last_coalesce_key.reset();
    return std::move(popped.label);
  }
};

}  // namespace qartore::authoring
