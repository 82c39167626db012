/*
 * Checks an editable text's state as a whole: text, caret, anchor and optional composition range
 * are compared together, so a side effect on any of them fails the case. Positions count
 * characters, not bytes. Two tables drive the parameterised tests, one for edits and one for
 * normalising alone; an edit cleans the state first, then applies typed text or a named key.
 * Cleaning drops control characters, cuts to the limit and moves positions to match, while make
 * clamps the position and leaves controls in.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "qartore/text_edit/text_state.hpp"

namespace {

using qartore::text_edit::TextEdit;
using qartore::text_edit::TextRange;
using qartore::text_edit::TextState;
using Limit = std::optional<std::size_t>;

// Fills the fields as given, without clamping or cleaning, so a case can start from a state such
// as caret 40 in a three-character text.
TextState state(std::string text, std::size_t caret, std::size_t anchor,
                std::optional<TextRange> composition = std::nullopt) {
  return TextState{std::move(text), caret, anchor, composition};
}

TEST(TextStateMake, CountsCharactersAndDoesNotClean) {
  // "héllo" is six bytes and five characters.
  EXPECT_EQ(TextState::make("h\xc3\xa9llo", 99), state("h\xc3\xa9llo", 5, 5));
  EXPECT_EQ(TextState::make("abc", std::numeric_limits<std::size_t>::max()), state("abc", 3, 3));
  // The tab counts as a character here, so position 1 falls just before it; normalising would
  // remove it.
  EXPECT_EQ(TextState::make("a\tb", 1), state("a\tb", 1, 1));
}

struct EditCase {
  // Becomes the last part of the test's name, so it must be unique within its table and hold no
  // spaces or punctuation.
  const char* name;
  TextState before;
  TextEdit edit;
  Limit limit;
  TextState after;
  // What edit returns: false for a key it does not handle. The composition then stays in place,
  // though the text may still be cleaned.
  bool recognised = true;
};

class TextStateEdit : public testing::TestWithParam<EditCase> {};

TEST_P(TextStateEdit, GivesTheWholeState) {
  const EditCase& c = GetParam();
  TextState s = c.before;
  EXPECT_EQ(s.edit(c.edit, c.limit), c.recognised);
  EXPECT_EQ(s, c.after);
}

const std::string sixteen = "abcdefghijklmnop";

// The selection is removed before room is counted: taking "cd" from the sixteen letters leaves 14,
// so with limit 16 only "XY" of "XYZ" fits and the caret lands at 2 + 2 = 4. Caret 40 and anchor 7
// both clamp to 3 before typing, so nothing counts as selected. Left and right on a selection go
// to its lower or higher end, whichever end holds the caret, without a further step.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextStateEdit,
    testing::Values(
        EditCase{"TypingDropsControls", state("", 0, 0), TextEdit::text("\tab\n"), {}, state("ab", 2, 2)},
        EditCase{"TypingAtTheCaret", state("ace", 1, 1), TextEdit::text("b"), {}, state("abce", 2, 2)},
        EditCase{"NonAsciiIsAllowed", state("a", 1, 1), TextEdit::text("\xc3\xa9 \xe2\x98\x83"), {},
                 state("a\xc3\xa9 \xe2\x98\x83", 4, 4)},
        EditCase{"FullTextTakesNothing", state(sixteen, 16, 16), TextEdit::text("x"), 16, state(sixteen, 16, 16)},
        EditCase{"SelectionMakesRoom", state(sixteen, 2, 4), TextEdit::text("XYZ"), 16,
                 state("abXYefghijklmnop", 4, 4)},
        EditCase{"OverLongTextIsCut", state("abc", 3, 3), TextEdit::text("defg"), 5, state("abcde", 5, 5)},
        EditCase{"ControlsOnlyDeleteTheSelection", state("abcdef", 1, 4), TextEdit::text("\r\n"), {},
                 state("aef", 1, 1)},
        EditCase{"LeftCollapsesToLow", state("abcdef", 5, 2), TextEdit::key("left"), {}, state("abcdef", 2, 2)},
        EditCase{"LeftCollapsesToLowReversed", state("abcdef", 2, 5), TextEdit::key("left"), {},
                 state("abcdef", 2, 2)},
        EditCase{"RightCollapsesToHigh", state("abcdef", 2, 5), TextEdit::key("right"), {}, state("abcdef", 5, 5)},
        EditCase{"LeftAtStart", state("ab", 0, 0), TextEdit::key("left"), {}, state("ab", 0, 0)},
        EditCase{"RightAtEnd", state("ab", 2, 2), TextEdit::key("right"), {}, state("ab", 2, 2)},
        EditCase{"LeftMovesOne", state("ab", 2, 2), TextEdit::key("left"), {}, state("ab", 1, 1)},
        EditCase{"Home", state("abc", 2, 1), TextEdit::key("home"), {}, state("abc", 0, 0)},
        EditCase{"End", state("abc", 0, 1), TextEdit::key("end"), {}, state("abc", 3, 3)},
        EditCase{"BackspaceAtStart", state("ab", 0, 0), TextEdit::key("backspace"), {}, state("ab", 0, 0)},
        EditCase{"DeleteAtEnd", state("ab", 2, 2), TextEdit::key("delete"), {}, state("ab", 2, 2)},
        EditCase{"Backspace", state("abc", 2, 2), TextEdit::key("backspace"), {}, state("ac", 1, 1)},
        EditCase{"Delete", state("abc", 1, 1), TextEdit::key("delete"), {}, state("ac", 1, 1)},
        EditCase{"DeleteSelection", state("abcdef", 4, 1), TextEdit::key("delete"), {}, state("aef", 1, 1)},
        EditCase{"BackspaceSelection", state("abcdef", 1, 4), TextEdit::key("backspace"), {}, state("aef", 1, 1)},
        EditCase{"EditEndsComposition", state("abc", 3, 3, TextRange{1, 3}), TextEdit::key("end"), {},
                 state("abc", 3, 3)},
        EditCase{"TabKeyIsNotAnEdit", state("abc", 1, 1, TextRange{0, 2}), TextEdit::key("tab"), {},
                 state("abc", 1, 1, TextRange{0, 2}), false},
        EditCase{"UpIsNotAnEdit", state("abc", 1, 1), TextEdit::key("up"), {}, state("abc", 1, 1), false},
        EditCase{"CapitalLeftIsNotAnEdit", state("abc", 1, 1, TextRange{1, 1}), TextEdit::key("Left"), {},
                 state("abc", 1, 1, TextRange{1, 1}), false},
        // The cleaning that opens every edit stays even when the key is not one.
        EditCase{"UnknownKeyStillCleans", state("a\tbc", 4, 4), TextEdit::key("tab"), {}, state("abc", 3, 3), false},
        EditCase{"OutOfRangeCaretIsCleaned", state("abc", 40, 7), TextEdit::text("d"), {}, state("abcd", 4, 4)}),
    [](const testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

struct NormalizeCase {
  const char* name;
  TextState before;
  Limit limit;
  TextState after;
};

class TextStateNormalize : public testing::TestWithParam<NormalizeCase> {};

TEST_P(TextStateNormalize, GivesTheWholeState) {
  TextState s = GetParam().before;
  s.normalize(GetParam().limit);
  EXPECT_EQ(s, GetParam().after);
}

// A position drops by the number of removed characters before it: in "ab\ncd" caret 4 becomes 3.
// With limit 0 an existing composition becomes 0 to 0 rather than none. The literals are split
// after \x7f and \x85 because a hex escape would take the following "b" as another digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextStateNormalize,
    testing::Values(
        NormalizeCase{"ZeroEmptiesAndZeroesComposition", state("abc", 2, 1, TextRange{1, 3}), 0,
                      state("", 0, 0, TextRange{0, 0})},
        NormalizeCase{"ZeroLeavesNoComposition", state("abc", 2, 1), 0, state("", 0, 0)},
        NormalizeCase{"PositionsFollowTheirCharacters", state("ab\ncd", 4, 4), {}, state("abcd", 3, 3)},
        NormalizeCase{"CutAtTheLimit", state("abcdefghijklmnopqrst", 20, 20), 16, state(sixteen, 16, 16)},
        NormalizeCase{"BeyondTheEndCountsEverything", state("a\x7f" "b", 9, 0, TextRange{1, 9}), {},
                      state("ab", 2, 0, TextRange{1, 2})},
        NormalizeCase{"C1ControlsGo", state("a\xc2\x85" "b", 3, 2), {}, state("ab", 2, 1)},
        NormalizeCase{"CleanTextStays", state("h\xc3\xa9llo", 2, 4, TextRange{0, 5}), 16,
                      state("h\xc3\xa9llo", 2, 4, TextRange{0, 5})}),
    [](const testing::TestParamInfo<NormalizeCase>& info) { return std::string(info.param.name); });

}  // namespace
