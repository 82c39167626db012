/*
 * Checks an undo history by running short scripts against it and comparing the final state, stack
 * sizes, last label and dirty flag. An edit stores the state from before the change, undo and redo
 * move between stored states, and a new edit discards what could be redone. Whether the state is
 * dirty depends on revision numbers and not on its content, so an equal state on another branch
 * still counts as changed. The later tests look directly at the coalescing key and the revisions.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "qartore/authoring/history.hpp"

using qartore::authoring::History;

namespace {

// A script of history operations over an int state, run against one history;
// each step says what it expects afterwards.
enum class Op { Edit, Coalesce, Record, Undo, Redo, MarkSaved };

// Undo, Redo and MarkSaved use neither key nor value, so the operation alone is enough to build
// such a step.
struct Step {
  Op op;
  const char* key = "";  // coalescing key
  int value = 0;         // the state after an edit (added to it for Coalesce)
};

struct HistoryCase {
  const char* name;
  std::size_t limit;
  std::vector<Step> steps;
  int state;
  std::size_t undo_size;
  std::size_t redo_size;
  bool dirty;
  std::optional<std::string> last_label;  // of the last undo or redo step
};

struct Outcome {
  int state = 0;
  std::size_t undo_size = 0;
  std::size_t redo_size = 0;
  bool dirty = false;
  std::optional<std::string> last_label;
};

Outcome run_history(std::size_t limit, const std::vector<Step>& steps) {
  History<int> history(limit);
  Outcome out;
  int n = 0;
  for (const Step& step : steps) {
    // The number counts every step of the script, undos included, so a label names the position of
    // an edit in the script.
    const std::string label = "step " + std::to_string(++n);
    switch (step.op) {
      case Op::Edit:
        history.edit(label, out.state, [&](int& s) { s = step.value; });
        break;
      case Op::Coalesce:
        // Adds instead of setting, so the state shows how many edits ran even when they share one
        // undo step.
        history.edit_coalesced(step.key, label, out.state, [&](int& s) { s += step.value; });
        break;
      case Op::Record: {
        // record is told about a change that has already been made, so the old state must be
        // copied before it is overwritten. With edit the history makes the change itself.
        const int before = out.state;
        out.state = step.value;
        history.record(before, label);
        break;
      }
      case Op::Undo:
        // Overwritten each time, also with nothing when the stack is empty; that is how the 101st
        // undo ends without a label.
        out.last_label = history.undo(out.state);
        break;
      case Op::Redo:
        out.last_label = history.redo(out.state);
        break;
      case Op::MarkSaved:
        history.mark_saved();
        break;
    }
  }
  out.undo_size = history.undo_stack.size();
  out.redo_size = history.redo_stack.size();
  out.dirty = history.is_dirty();
  return out;
}

std::vector<Step> repeat(std::vector<Step> head, Step step, int times) {
  for (int i = 0; i < times; ++i) head.push_back(step);
  return head;
}

std::vector<Step> counting_edits(int count) {
  std::vector<Step> steps;
  // Edit number i sets the state to i, so after some undos the state tells which edit it has gone
  // back to.
  for (int i = 1; i <= count; ++i) steps.push_back({Op::Edit, "", i});
  return steps;
}

}  // namespace

TEST(History, ScriptedCases) {
  const Step undo{Op::Undo};
  const Step redo{Op::Redo};
  // With 101 edits and limit 100 the oldest snapshot, state 0, is dropped: 100 undos end at state
  // 1, the last one undoing "step 2", and the saved state can no longer be reached, so the history
  // stays dirty. At limit 0 the edits still apply, but the undo finds nothing and leaves 2. In the
  // row that saves and then branches, the state is 1 again as when saved, yet it is dirty because
  // the new edit has its own revision.
  const HistoryCase cases[] = {
      {"new history", 100, {}, 0, 0, 0, false, std::nullopt},
      {"one edit", 100, {{Op::Edit, "", 5}}, 5, 1, 0, true, std::nullopt},
      {"edit, undo: clean again", 100, {{Op::Edit, "", 5}, undo}, 0, 0, 1, false, "step 1"},
      {"edit, undo, redo: dirty again", 100, {{Op::Edit, "", 5}, undo, redo}, 5, 1, 0, true, "step 1"},
      {"record keeps the state from before", 100, {{Op::Record, "", 9}, undo}, 0, 0, 1, false, "step 1"},
      {"101 steps at limit 100: 100 undos reach the first step's state", 100,
       repeat(counting_edits(101), undo, 100), 1, 0, 100, true, "step 2"},
      {"101 steps at limit 100: the 101st undo has nothing", 100, repeat(counting_edits(101), undo, 101), 1, 0, 100,
       true, std::nullopt},
      {"limit 0 drops every snapshot", 0, {{Op::Edit, "", 1}, {Op::Edit, "", 2}, undo}, 2, 0, 0, true, std::nullopt},
      {"empty undo changes nothing", 100, {undo}, 0, 0, 0, false, std::nullopt},
      {"three coalesced edits are one step", 100,
       {{Op::Coalesce, "pointer", 1}, {Op::Coalesce, "pointer", 1}, {Op::Coalesce, "pointer", 1}}, 3, 1, 0, true,
       std::nullopt},
      {"one undo returns to before the first coalesced edit", 100,
       {{Op::Coalesce, "pointer", 1}, {Op::Coalesce, "pointer", 1}, {Op::Coalesce, "pointer", 1}, undo}, 0, 0, 1,
       false, "step 1"},
      {"an edit between coalesced edits starts a new step", 100,
       {{Op::Coalesce, "pointer", 1}, {Op::Edit, "", 10}, {Op::Coalesce, "pointer", 1}}, 11, 3, 0, true,
       std::nullopt},
      {"an undo between coalesced edits starts a new step", 100,
       {{Op::Coalesce, "pointer", 1}, {Op::Coalesce, "pointer", 1}, undo, {Op::Coalesce, "pointer", 1}}, 1, 1, 0,
       true, "step 1"},
      {"different keys each push", 100, {{Op::Coalesce, "pointer", 1}, {Op::Coalesce, "brush", 1}}, 2, 2, 0, true,
       std::nullopt},
      {"a new step after undos empties the redo stack", 100,
       {{Op::Edit, "", 1}, {Op::Edit, "", 2}, undo, undo, {Op::Edit, "", 7}, redo}, 7, 1, 0, true, std::nullopt},
      {"saved, then undone and branched: dirty", 100,
       {{Op::Edit, "", 1}, {Op::MarkSaved}, undo, {Op::Edit, "", 1}}, 1, 1, 0, true, "step 1"},
      {"saved, undone: dirty; redone: clean", 100, {{Op::Edit, "", 1}, {Op::MarkSaved}, undo, redo}, 1, 1, 0, false,
       "step 1"},
  };
  for (const HistoryCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome out = run_history(c.limit, c.steps);
    EXPECT_EQ(out.state, c.state);
    EXPECT_EQ(out.undo_size, c.undo_size);
    EXPECT_EQ(out.redo_size, c.redo_size);
    EXPECT_EQ(out.dirty, c.dirty);
    EXPECT_EQ(out.last_label, c.last_label);
  }
}

// An empty undo keeps the coalescing key (with limit 0 the stack is empty
// right after a coalesced edit); a real undo ends the run.
TEST(History, OnlyARealUndoEndsACoalescedRun) {
  int state = 0;
  History<int> unlimited(0);
  unlimited.edit_coalesced("pointer", "paint", state, [](int& s) { ++s; });
  EXPECT_EQ(unlimited.undo(state), std::nullopt);
  EXPECT_TRUE(unlimited.last_coalesce_key.has_value());

  // The same variable is used again, so the state goes from 1 to 2 and back to 1. This time a
  // snapshot is there to undo, and that clears the key.
  History<int> history(100);
  history.edit_coalesced("pointer", "paint", state, [](int& s) { ++s; });
  EXPECT_EQ(history.undo(state), "paint");
  EXPECT_FALSE(history.last_coalesce_key.has_value());

  // The key is compared as text: two pointers to equal texts are one key.
  const std::string a = "stroke";
  // Two string objects make sure the pointers differ; equal literals could share one address and
  // hide a comparison by pointer.
  const std::string b = "stroke";
  History<int> by_text(100);
  by_text.edit_coalesced(a.c_str(), "one", state, [](int& s) { ++s; });
  by_text.edit_coalesced(b.c_str(), "two", state, [](int& s) { ++s; });
  EXPECT_EQ(by_text.undo_stack.size(), 1u);
}

// No sequence of undos and redos returns to a saved state whose branch was
// abandoned: its revision is never handed out again.
TEST(History, AnAbandonedSavedRevisionIsNeverReached) {
  History<int> history(100);
  int state = 0;
  history.edit("a", state, [](int& s) { s = 1; });
  history.edit("b", state, [](int& s) { s = 2; });
  history.mark_saved();
  // Edits "a" and "b" have revisions 1 and 2, and 2 is the saved one. After this undo the next
  // edit gets 3 and not 2 again, so its state does not pass for the saved one.
  history.undo(state);
  history.edit("c", state, [](int& s) { s = 2; });  // the saved text again, on a new branch
  // The loops below walk to the oldest state and back to the newest, checking after each step;
  // each ends when there is no label left to return.
  EXPECT_TRUE(history.is_dirty());
  while (history.undo(state)) EXPECT_TRUE(history.is_dirty());
  while (history.redo(state)) EXPECT_TRUE(history.is_dirty());
}

TEST(History, EditReturnsWhatTheChangeReturns) {
  History<std::vector<int>> history(2);
  std::vector<int> state;
  const std::size_t size = history.edit("push", state, [](std::vector<int>& s) {
    s.push_back(4);
    return s.size();
  });
  EXPECT_EQ(size, 1u);
  // revision belongs to the present state, and next_revision is the number the next edit will get.
  // Both start one lower, at 0 and 1.
  EXPECT_EQ(history.revision, 1u);
  EXPECT_EQ(history.next_revision, 2u);
  // Must hold before going on, since the last check reads the back of the redo stack, which would
  // be empty if nothing had been undone.
  ASSERT_EQ(history.undo(state), "push");
  EXPECT_TRUE(state.empty());
  // Undo puts the state it leaves on the redo stack, so a redo can restore the pushed 4.
  EXPECT_EQ(history.redo_stack.back().state, std::vector<int>{4});
}
