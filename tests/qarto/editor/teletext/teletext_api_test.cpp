// The teletext request interface: the request reader and its arguments text,
// the replay cache, the checks every request passes in order (id, a held
// stroke, the mutation gate, page selection), and each command's answer,
// compared as the exact text a client reads.
#include <gtest/gtest.h>

#include <fmt/core.h>

#include <string>
#include <tuple>
#include <vector>

#include "qarto/editor/host/app.hpp"
#include "qarto/editor/teletext/teletext_api.hpp"
#include "qartore/teletext/tti.hpp"
#include "tests/qarto/editor/app_fixture.hpp"
#include "tests/qarto/persist/fixtures.hpp"

namespace {

using namespace editor_app_test;
using qarto::editor::TeletextRequest;

// Page 100 has no subpage of its own; 804 has two.
constexpr std::string_view api_fixture_tti = "DE,request fixture\nPN,100\nOL,1,Hello\nPN,80400\nPN,80401\nPN,8AB00\n";

// Holds a store with two small services and an editor loaded over it, with no teletext document
// open yet. Tests send request lines through ask() and compare whole answers, mostly through
// failed() and succeeded(). State carries over from one request to the next within a test: the
// cache, version, shown page and cursor.
struct TeletextApiTest : ::testing::Test {
  TestStore store = [] {
    TestStore made;
    made.files["t/api.tti"] = std::string(api_fixture_tti);
    made.files["t/other.tti"] = "PN,20000\n";
    return made;
  }();
  // Must stay below store: members are initialised in the order they are declared, and loading the
  // editor reads the store.
  EditorApp app = load_editor(store);

  std::string ask(std::string_view line) { return app.answer_teletext_line(editor_types(), store, line); }
  // Uses up the request id "open", which then takes one place in the cache. The ASSERT leaves only
  // this helper, so a test goes on after a failed open.
  void open() {
    const std::string answer = ask(R"({"request_id":"open","command":"open","path":"t/api.tti"})");
    ASSERT_NE(answer.find(R"("ok":true)"), std::string::npos) << answer;
  }
  // The ids a mutation must carry to be current.
  std::string current() const {
    // A piece of JSON without braces or outer commas, for pasting into a request. It holds the
    // numbers of the moment it is called, so a request built before another mutation carries a
    // version that is out of date.
    return fmt::format(R"("document_id":{},"expected_version":{})", app.teletext.document_id, app.teletext.version);
  }
  // An answer as it should read once the request has run: its text is made
  // when it is compared, with the document id and version as they stand then.
  struct Expected {
    // Borrowed, not owned: an Expected is meant for use inside the test that made it.
    const TeletextApiTest* test;
    std::string id;
    std::string body;
    bool ok;
    std::string text() const {
      const auto& tt = test->app.teletext;
      // The body goes in as raw JSON here and the keys stand in alphabetical order, as the whole
      // text is compared.
      if (ok) {
        return fmt::format(R"({{"data":{},"document_id":{},"ok":true,"request_id":"{}","version":{}}})", body,
                           tt.document_id, id, tt.version);
      }
      // The body goes between quotes as it is, so an error that contains quotes has to be passed
      // with its JSON escapes already in place.
      return fmt::format(R"({{"document_id":{},"error":"{}","ok":false,"request_id":"{}","version":{}}})",
                         tt.document_id, body, id, tt.version);
    }
    // C++ does not fix the order in which the arguments of EXPECT_EQ are evaluated, so the
    // Expected may be built before ask() has run. Making the text only in the comparison keeps
    // that order from mattering.
    friend bool operator==(const std::string& got, const Expected& want) { return got == want.text(); }
    friend std::ostream& operator<<(std::ostream& out, const Expected& want) { return out << want.text(); }
  };
  Expected failed(std::string_view id, std::string_view error) const {
    return {this, std::string(id), std::string(error), false};
  }
  Expected succeeded(std::string_view id, std::string_view data) const {
    return {this, std::string(id), std::string(data), true};
  }
  // Needs an open document, since the model is dereferenced. A page stored without a subpage reads
  // as subpage 0, so page 100 gives "100/0000".
  std::string page_label() const {
    const auto& page = app.teletext.model->service.pages[app.teletext.page_index];
    return qarto::editor::teletext_page_label(page.code.value_or(0), page.subpage.value_or(0));
  }
};

TEST(TeletextRequestText, AbsentKeysReadAsNullAndUnknownKeysAreRefused) {
  auto read = qarto::editor::read_teletext_request(
      R"({"request_id":"r1","command":"batch","page":"100","zoom":null,"operations":[{"op":"raw","x":1,"y":2,"byte":65}],"crop_cells":[0,1,2,3]})");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->page, "100");
  EXPECT_FALSE(read->zoom);
  // The text lists all 16 keys in a fixed order, not in the order of the request: zoom came before
  // operations and is written after crop_cells. A null zoom and an absent pan come out alike.
  EXPECT_EQ(qarto::editor::teletext_arguments(*read),
            R"({"request_id":"r1","command":"batch","document_id":null,"expected_version":null,"page":"100",)"
            R"("subpage":null,"path":null,"label":null,"operations":[{"op":"raw","x":1,"y":2,"byte":65}],)"
            R"("crop_cells":[0,1,2,3],"overlay":null,"focus":null,"view":null,"zoom":null,"pan":null,"workspace_size":null})");

  // The column counts characters from 1. For an unknown or repeated key it is where the key's
  // closing quote stands, which is 53 for the second pan.
  const std::vector<std::pair<std::string, std::string>> refused{
      {R"({"request_id":"r","command":"status","colour":1})",
       "unknown field `colour`, expected one of `request_id`, `command`, `document_id`, `expected_version`, `page`, "
       "`subpage`, `path`, `label`, `operations`, `crop_cells`, `overlay`, `focus`, `view`, `zoom`, `pan`, "
       "`workspace_size` at line 1 column 45"},
      {R"({"command":"status"})", "missing field `request_id` at line 1 column 19"},
      {R"({"request_id":"r","command":"view","zoom":"2"})", "invalid type: string \"2\", expected i32 at line 1 column 45"},
      {R"({"request_id":"r","command":"inspect","crop_cells":[1,2,3]})",
       "invalid length 3, expected an array of length 4 at line 1 column 52"},
      {R"({"request_id":"r","command":"view","pan":[-1,2],"pan":[0,0]})", "duplicate field `pan` at line 1 column 53"},
      {R"(["r","status"])", "invalid type: sequence, expected struct TeletextRequest at line 1 column 1"},
      {R"({"request_id":"r")", "EOF while parsing an object at line 1 column 17"},
  };
  for (const auto& [text, message] : refused) {
    auto refusal = qarto::editor::read_teletext_request(text);
    ASSERT_FALSE(refusal) << text;
    EXPECT_EQ(refusal.error(), message) << text;
  }
}

TEST(TeletextRequestText, PageNumbersAreHexadecimalTexts) {
  using qarto::editor::identity;
  // One leading plus and any number of leading zeros are accepted, in either letter case. The
  // value must fit 16 bits, so "000FFFF" passes and "10000" does not. A text without digits is
  // refused; only an absent one takes the default.
  const std::vector<std::tuple<std::optional<std::string>, std::optional<std::uint16_t>>> cases{
      {std::nullopt, 0x100}, {"804", 0x804},  {"0804", 0x804},     {"+804", 0x804},      {"8ab", 0x8AB},
      {"8AB", 0x8AB},        {"0000", 0},     {"000FFFF", 0xFFFF}, {"", std::nullopt},   {"+", std::nullopt},
      {"-804", std::nullopt}, {"80G", std::nullopt}, {"10000", std::nullopt}, {" 804", std::nullopt},
      {"++1", std::nullopt}, {"+-1", std::nullopt}, {"0x804", std::nullopt},
      {"000000000000000000000804", 0x804}, {"FFFFFFFFF", std::nullopt},
  };
  for (const auto& [text, value] : cases) {
    // The default is not zero, so the absent case cannot be confused with "0000", which reads as
    // 0.
    const auto read = identity(text, 0x100);
    const std::string shown = text.value_or("(absent)");
    if (value) {
      ASSERT_TRUE(read) << shown;
      EXPECT_EQ(*read, *value) << shown;
    } else {
      ASSERT_FALSE(read) << shown;
      EXPECT_EQ(read.error(), "page/subpage must be hexadecimal strings, e.g. 804/0000") << shown;
    }
  }
}

TEST(TeletextRequestText, CropsMustLieInsideTheGrid) {
  // A crop is x, y, width and height on a grid of 40 by 25. At x 39 a width of 1 ends at 40 and
  // fits, a width of 2 ends at 41 and does not. Empty crops are refused. In 32 bits 1 + 0xFFFFFFFF
  // is 0, so adding first would let the last two cases through.
  const std::vector<std::tuple<std::array<std::uint32_t, 4>, bool>> cases{
      {{0, 0, 40, 25}, true},  {{39, 24, 1, 1}, true},  {{39, 24, 2, 1}, false}, {{0, 0, 0, 1}, false},
      {{0, 0, 1, 0}, false},   {{40, 0, 1, 1}, false},  {{0, 25, 1, 1}, false},
      // A sum would wrap past 2^32 and land inside.
      {{1, 0, 0xFFFFFFFF, 1}, false}, {{0, 1, 1, 0xFFFFFFFF}, false},
  };
  for (const auto& [crop, inside] : cases) {
    const auto checked = qarto::editor::check_crop(crop, 40, 25);
    EXPECT_EQ(checked.has_value(), inside) << crop[0] << "," << crop[1] << "," << crop[2] << "," << crop[3];
    if (!checked) {
      EXPECT_EQ(checked.error(), "crop outside page");
    }
  }
}

TEST(TeletextRequestText, TheStandardHeaderRow) {
  const auto row = qarto::editor::standard_header_row(qartore::teletext::PageRecord{});
  // The pieces add up to one full row: 8 + 1 + 5 + 1 + 16 + 1 + 8 = 40. A hexadecimal escape takes
  // in every hexadecimal digit that follows it, so a letter from A to F placed right after one
  // would change the byte.
  const std::string expected = std::string(8, ' ') + "\x05QARTO\x07 _PN _DATE____  \x03_TIME___";
  EXPECT_EQ(std::string(row.begin(), row.end()), expected);
}

TEST_F(TeletextApiTest, AnswersBeforeAnyDocumentIsOpen) {
  // Status answers even though no page 999 exists, so it does not go through page selection. With
  // nothing open, the document id and the version are both 0.
  EXPECT_EQ(ask(R"({"request_id":"s","command":"status","page":"999"})"),
            R"({"data":{"open":false},"document_id":0,"ok":true,"request_id":"s","version":0})");
  EXPECT_EQ(ask(R"({"request_id":"p","command":"page","page":"100"})"), failed("p", "no teletext document open"));
  EXPECT_EQ(ask(R"({"request_id":"i","command":"inspect"})"), failed("i", "no teletext document open"));
  EXPECT_EQ(ask(R"({"request_id":"o","command":"open"})"), failed("o", "open needs an asset-relative path"));
  EXPECT_EQ(ask(R"({"request_id":"o2","command":"open","path":"../x.tti"})"),
            failed("o2", R"(InvalidPath(\"../x.tti\"))"));
  // Without a readable request there is no id to answer to, so the answer also leaves out the
  // document id and version.
  EXPECT_EQ(ask("not json"), R"({"error":"expected ident at line 1 column 2","ok":false})");
  // The five are s, p, i, o and o2: refused requests are cached as well as successful ones.
  EXPECT_EQ(app.teletext.api_cache.size(), 5u) << "a line that is no request is not cached";
}

TEST_F(TeletextApiTest, OpeningAnswersTheStatusAndShowsTheWorkspace) {
  // Open can choose the page in the same request. Subpage "1" is read as a number and comes back
  // as "0001", and page 100, stored without a subpage, is listed as 100/0000.
  EXPECT_EQ(ask(R"({"request_id":"o","command":"open","path":"t/api.tti","page":"804","subpage":"1"})"),
            succeeded("o", R"({"dirty":false,"open":true,"page":"804","pages":["100/0000","804/0000","804/0001",)"
                           R"("8AB/0000"],"stroke_active":false,"subpage":"0001"})"));
  EXPECT_NE(app.teletext.document_id, 0u);
  EXPECT_EQ(app.active_workspace, 3u);
  EXPECT_EQ(app.status, "teletext 804/0001 Visual cell 0,0: blank");

  // A page that is missing leaves the new document open.
  const std::uint64_t first = app.teletext.document_id;
  // The Expected takes the document id after the request has run, so this failure already carries
  // the id of the newly opened document.
  EXPECT_EQ(ask(R"({"request_id":"o2","command":"open","path":"t/other.tti","page":"123"})"),
            failed("o2", "page/subpage not found"));
  EXPECT_GT(app.teletext.document_id, first);
  EXPECT_EQ(page_label(), "200/0000");
}

TEST_F(TeletextApiTest, RequestIdsOfOneTo128Bytes) {
  open();
  // The longest id accepted and the shortest one refused for its length. The letters are ASCII, so
  // characters and bytes are the same count.
  const std::string longest(128, 'i');
  const std::string too_long(129, 'i');
  EXPECT_EQ(ask(R"({"request_id":"","command":"status"})"), failed("", "request_id must contain 1..128 bytes"));
  EXPECT_EQ(ask(fmt::format(R"({{"request_id":"{}","command":"status"}})", too_long)),
            failed(too_long, "request_id must contain 1..128 bytes"));
  EXPECT_NE(ask(fmt::format(R"({{"request_id":"{}","command":"status"}})", longest)).find(R"("ok":true)"),
            std::string::npos);
  // The refusal is cached: the same empty id with other arguments conflicts.
  EXPECT_EQ(ask(R"({"request_id":"","command":"page"})"),
            R"({"error":"request_id reused with different arguments","ok":false})");
}

TEST_F(TeletextApiTest, ARepeatedRequestIsReplayedAndAChangedOneConflicts) {
  open();
  // The line is kept because it has to be sent again with the same arguments. Doubled braces are
  // literal ones for fmt; the single pair takes the ids from current().
  const std::string batch = fmt::format(
      R"({{"request_id":"b1","command":"batch","page":"100",{},"subpage":"0","operations":[{{"op":"raw","x":0,"y":2,"byte":66}}]}})",
      current());
  const std::string first = ask(batch);
  EXPECT_EQ(first, succeeded("b1", R"({"changed_cells":[[0,2]],"undo_label":"API batch"})"));
  EXPECT_EQ(app.teletext.version, 1u);
  // A client that never saw the answer sends it again: nothing runs twice.
  app.teletext_undo();
  // Compared with the stored text and not with succeeded(): the undo has moved the version to 2,
  // while the replayed answer still says 1.
  EXPECT_EQ(ask(batch), first);
  EXPECT_EQ(app.teletext.version, 2u);
  // The cell is blank again after the undo. Had the repeated batch run, it would hold 66.
  EXPECT_EQ(app.teletext.model->service.pages[0].rows[2][0], 0x20);

  const std::string view = R"({"request_id":"v","command":"view","zoom":2})";
  const std::string viewed = ask(view);
  // The conflicting request is answered without running, so the zoom stays at 2, and the answer
  // names neither id nor version.
  EXPECT_EQ(ask(R"({"request_id":"v","command":"view","zoom":4})"),
            R"({"error":"request_id reused with different arguments","ok":false})");
  EXPECT_EQ(app.teletext.zoom, 2u);
  EXPECT_EQ(ask(view), viewed) << "the first entry stays";
}

TEST_F(TeletextApiTest, TheCacheKeepsTheLast256Requests) {
  open();
  const std::string batch = fmt::format(
      R"({{"request_id":"first","command":"batch","page":"100","subpage":"0",{},"operations":[{{"op":"raw","x":5,"y":5,"byte":67}}]}})",
      current());
  const std::string first = ask(batch);
  ASSERT_NE(first.find(R"("ok":true)"), std::string::npos) << first;
  // With "open" and "first" these make 257 requests, one more than the cache holds, so "open" has
  // dropped out and "first" is now the oldest.
  for (int i = 0; i < 255; ++i) ask(fmt::format(R"({{"request_id":"s{}","command":"status"}})", i));
  EXPECT_EQ(ask(batch), first);
  // Pushes out "first" although it was replayed a moment ago: a replay does not renew an entry's
  // place, and the oldest request goes first.
  ask(R"({"request_id":"one more","command":"status"})");
  EXPECT_EQ(app.teletext.api_cache.size(), 256u);
  // Gone from the cache, it runs again, against a version it no longer knows.
  EXPECT_EQ(ask(batch), failed("first", "stale or missing document_id/expected_version; inspect current state before editing"));
}

TEST_F(TeletextApiTest, PagesAreChosenByHexadecimalNumberAndSubpage) {
  open();
  for (const char* page : {"804", "0804", "+804"}) {
    // The id "home" is used again in each round. Without clearing the cache, the second round
    // would get the stored answer and the page would stay at 804.
    app.teletext.api_cache.clear();
    ask(R"({"request_id":"home","command":"page","page":"100"})");
    // Moves the cursor off the corner so that the reset by the page change can be seen.
    app.teletext.cursor = {3, 4};
    const std::string answer = ask(fmt::format(R"({{"request_id":"p{}","command":"page","page":"{}"}})", page, page));
    EXPECT_NE(answer.find(R"("page":"804")"), std::string::npos) << page << ": " << answer;
    EXPECT_EQ(page_label(), "804/0000") << page;
    EXPECT_EQ(app.teletext.cursor, (std::pair<std::int32_t, std::int32_t>{0, 0})) << "a page change homes the cursor";
  }
  ask(R"({"request_id":"lower","command":"page","page":"8ab"})");
  EXPECT_EQ(page_label(), "8AB/0000");
  ask(R"({"request_id":"none","command":"page","page":"100"})");
  EXPECT_EQ(page_label(), "100/0000") << "a page stored without subpage is subpage 0";
  // The same page again keeps the cursor where it was.
  app.teletext.cursor = {3, 4};
  ask(R"({"request_id":"again","command":"page","page":"100","subpage":"0000"})");
  EXPECT_EQ(app.teletext.cursor, (std::pair<std::int32_t, std::int32_t>{3, 4}));

  // A well-formed number without a page and a text that is no number give different errors.
  EXPECT_EQ(ask(R"({"request_id":"m","command":"page","page":"805"})"), failed("m", "page/subpage not found"));
  EXPECT_EQ(ask(R"({"request_id":"h","command":"page","page":"-804"})"),
            failed("h", "page/subpage must be hexadecimal strings, e.g. 804/0000"));
  // Selection comes before the command is looked up.
  EXPECT_EQ(ask(R"({"request_id":"u1","command":"fly","page":"805"})"), failed("u1", "page/subpage not found"));
  EXPECT_EQ(ask(R"({"request_id":"u2","command":"fly","page":"8AB"})"),
            failed("u2", "unknown command; use open/status/page/add_page/remove_page/set_header/set_all_headers/"
                         "inspect/batch/snapshot/undo/redo/save/view"));
  // The unknown command failed, but the page it named had already been selected and stays
  // selected.
  EXPECT_EQ(page_label(), "8AB/0000");
}

TEST_F(TeletextApiTest, MutationsNeedTheCurrentVersionAndAnExplicitPage) {
  open();
  const std::string ops = R"("operations":[{"op":"raw","x":1,"y":1,"byte":65}])";
  const std::string stale = "stale or missing document_id/expected_version; inspect current state before editing";
  EXPECT_EQ(ask(fmt::format(R"({{"request_id":"a","command":"batch","page":"100","subpage":"0",{}}})", ops)),
            failed("a", stale));
  // The document id alone is not enough; the expected version has to come with it.
  EXPECT_EQ(ask(fmt::format(R"({{"request_id":"b","command":"batch","page":"100","subpage":"0","document_id":{},{}}})",
                            app.teletext.document_id, ops)),
            failed("b", stale));
  // The answer is not looked at here, as the version going from 0 to 1 shows that the batch ran.
  ask(fmt::format(R"({{"request_id":"c","command":"batch","page":"100","subpage":"0",{},{}}})", current(), ops));
  ASSERT_EQ(app.teletext.version, 1u);
  EXPECT_EQ(ask(fmt::format(R"({{"request_id":"d","command":"batch","page":"100","subpage":"0","document_id":{},)"
                            R"("expected_version":0,{}}})",
                            app.teletext.document_id, ops)),
            failed("d", stale)) << "one version behind";
  // The ids are current this time, so what is refused is the missing subpage. A mutation does not
  // fall back to subpage 0 as the page command does.
  EXPECT_EQ(ask(fmt::format(R"({{"request_id":"e","command":"batch","page":"100",{},{}}})", current(), ops)),
            failed("e", "mutations require explicit page and subpage"));
  // Works on the whole service, so it needs no page. All four pages change, yet it counts as one
  // step and the version goes up by one.
  EXPECT_EQ(ask(fmt::format(R"({{"request_id":"f","command":"set_all_headers",{}}})", current())),
            succeeded("f", R"({"changed_pages":4})"));
  EXPECT_EQ(app.teletext.version, 2u);
  EXPECT_EQ(app.teletext.history.undo_stack.back().label, "set all teletext headers");
}

TEST_F(TeletextApiTest, AHeldStrokeOrSelectionKeepsTheProgramOut) {
  open();
  app.teletext.stroke_active = true;
  const std::string navigation = "human drawing stroke is active; page navigation is deferred until release";
  EXPECT_EQ(ask(R"({"request_id":"p","command":"page","page":"804"})"), failed("p", navigation));
  EXPECT_EQ(ask(R"({"request_id":"o","command":"open","path":"t/other.tti"})"), failed("o", navigation));
  // Gets the navigation message although page 100 is already on show, while set_all_headers below,
  // which names no page, gets the one about retrying.
  EXPECT_EQ(ask(fmt::format(R"({{"request_id":"b","command":"batch","page":"100","subpage":"0",{}}})", current())),
            failed("b", navigation));
  // The message asks for a fresh id because refusals are cached: the same request under the old id
  // would get this answer again after the release.
  EXPECT_EQ(ask(fmt::format(R"({{"request_id":"h","command":"set_all_headers",{}}})", current())),
            failed("h", "human drawing stroke is active; retry after pointer release with a fresh request ID"));
  EXPECT_EQ(ask(R"({"request_id":"v","command":"view"})"), failed("v", "finish the human drawing stroke before changing view"));
  // Status changes nothing and is still answered during a stroke, so a client can wait for the
  // release by asking for it.
  const std::string status = ask(R"({"request_id":"s","command":"status"})");
  EXPECT_NE(status.find(R"("stroke_active":true)"), std::string::npos) << status;
  EXPECT_EQ(page_label(), "100/0000");
  EXPECT_EQ(app.teletext.version, 0u);

  app.teletext.stroke_active = false;
  // The stroke is over by now, and paste is cleared before selection_drag is set, so each of the
  // two is shown to block an edit by itself.
  app.teletext.paste = std::pair{1, 1};
  EXPECT_EQ(ask(fmt::format(R"({{"request_id":"u","command":"undo","page":"100","subpage":"0",{}}})", current())),
            failed("u", "finish the human selection/paste before editing"));
  app.teletext.paste.reset();
  app.teletext.selection_drag = true;
  EXPECT_EQ(ask(fmt::format(R"({{"request_id":"r","command":"redo","page":"100","subpage":"0",{}}})", current())),
            failed("r", "finish the human selection/paste before editing"));
}

TEST_F(TeletextApiTest, BatchesUndoRedoAndPages) {
  open();
  // The rest must be empty or begin with a comma, since it is pasted straight after the ids. They
  // are taken at each call, so these requests carry the version of that moment.
  const auto mutate = [&](std::string_view id, std::string_view command, std::string_view rest) {
    return ask(fmt::format(R"({{"request_id":"{}","command":"{}","page":"100","subpage":"0",{}{}}})", id, command,
                           current(), rest));
  };
  // Byte 72 is "H", which the cell already holds as the first letter of "Hello".
  EXPECT_EQ(mutate("b0", "batch", R"(,"label":"nothing","operations":[{"op":"raw","x":0,"y":1,"byte":72}])"),
            succeeded("b0", R"({"changed_cells":[],"undo_label":"nothing"})"));
  EXPECT_EQ(app.teletext.version, 0u) << "a batch that changes nothing is no step";
  // Graphics red in column 38 makes column 39 a mosaic to draw in.
  EXPECT_EQ(mutate("b1", "batch", R"(,"label":"paint","operations":[{"op":"raw","x":38,"y":3,"byte":17},{"op":"pixel","x":78,"y":9,"set":true}])"),
            succeeded("b1", R"({"changed_cells":[[38,3],[39,3]],"undo_label":"paint"})"));
  // Pixel 0,3 lies in cell 0,1, the "H" of the text. Operations are counted from 0 in the message,
  // and the failed batch leaves the version alone.
  EXPECT_EQ(mutate("b2", "batch", R"(,"operations":[{"op":"pixel","x":0,"y":3,"set":true}])"),
            failed("b2", "operation 0, pixel 0,3: text cell, not a mosaic; insert graphics controls explicitly"));
  EXPECT_EQ(mutate("b3", "batch", ""), failed("b3", "a batch needs 1..1024 operations"));
  EXPECT_EQ(app.teletext.version, 1u);

  // Undo and redo each raise the version instead of turning it back: 1 becomes 2, then 3. The undo
  // between them finds nothing, as the batch without changes left no step, and does not count.
  EXPECT_EQ(mutate("u1", "undo", ""), succeeded("u1", R"({"message":"undo paint"})"));
  EXPECT_EQ(mutate("u2", "undo", ""), succeeded("u2", R"({"message":"nothing to undo"})"));
  EXPECT_EQ(mutate("r1", "redo", ""), succeeded("r1", R"({"message":"redo paint"})"));
  EXPECT_EQ(app.teletext.version, 3u);
  // No writable root is set in this test, which makes the document read-only.
  EXPECT_EQ(mutate("s", "save", ""), failed("s", "document is read-only"));

  EXPECT_EQ(mutate("h1", "set_header", ""), succeeded("h1", R"({"changed_pages":1})"));
  EXPECT_EQ(mutate("h2", "set_header", ""), succeeded("h2", R"({"changed_pages":0})"));
  EXPECT_EQ(app.teletext.version, 4u) << "an unchanged header is no step";
  EXPECT_EQ(app.teletext.history.undo_stack.back().label, "set teletext header");

  EXPECT_EQ(ask(fmt::format(R"({{"request_id":"a1","command":"add_page","page":"804","subpage":"0001",{}}})", current())),
            failed("a1", "page/subpage already exists"));
  // The new page is shown at once, starts with the standard header row and takes its sorted place
  // between 100 and 804 in the status list.
  EXPECT_EQ(ask(fmt::format(R"({{"request_id":"a2","command":"add_page","page":"7FF","subpage":"0",{}}})", current())),
            succeeded("a2", R"({"message":"page added"})"));
  EXPECT_EQ(page_label(), "7FF/0000");
  EXPECT_EQ(app.teletext.model->service.pages[app.teletext.page_index].rows[0],
            qarto::editor::standard_header_row({}));
  const std::string status = ask(R"({"request_id":"st","command":"status"})");
  EXPECT_NE(status.find(R"("pages":["100/0000","7FF/0000","804/0000","804/0001","8AB/0000"])"), std::string::npos)
      << status;
  EXPECT_EQ(ask(fmt::format(R"({{"request_id":"rm","command":"remove_page","page":"7FF","subpage":"0",{}}})", current())),
            succeeded("rm", R"({"message":"page removed"})"));
  // Adding the page and removing it are one step each, on top of the 4 reached with the header.
  EXPECT_EQ(app.teletext.version, 6u);
}

TEST_F(TeletextApiTest, TheLastPageIsNeverRemoved) {
  ask(R"({"request_id":"o","command":"open","path":"t/other.tti"})");
  // The page exists and the ids are current, so the refusal comes from the command itself.
  EXPECT_EQ(ask(fmt::format(R"({{"request_id":"rm","command":"remove_page","page":"200","subpage":"0",{}}})", current())),
            failed("rm", "a service needs at least one page"));
  EXPECT_EQ(app.teletext.model->service.pages.size(), 1u);
}

TEST_F(TeletextApiTest, SavingWritesTheServiceUnderTheWritableRoot) {
  qarto::testing::TempDir root;
  // Saving needs a writable root; the file goes below it under the same relative path that was
  // opened.
  app.writable_root = root.path();
  open();
  ask(fmt::format(R"({{"request_id":"b","command":"batch","page":"100","subpage":"0",{},)"
                  R"("operations":[{{"op":"raw","x":0,"y":2,"byte":90}}]}})",
                  current()));
  EXPECT_EQ(ask(fmt::format(R"({{"request_id":"s","command":"save","page":"100","subpage":"0",{}}})", current())),
            succeeded("s", R"({"message":"saved t/api.tti"})"));
  // Reads the written file back through the parser, so the check is on what reached the disk and
  // not on the document in memory. Byte 90 is "Z".
  const auto saved = qartore::teletext::parse_tti(qarto::testing::file_text(root / "t/api.tti"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->pages[0].rows[2][0], 'Z');
  EXPECT_NE(ask(R"({"request_id":"st","command":"status"})").find(R"("dirty":false)"), std::string::npos);
}

TEST_F(TeletextApiTest, ViewSetsTheLayerZoomAndPan) {
  app.teletext.layer = qarto::editor::TeletextLayer::Raw;
  app.teletext.zoom = 4;
  app.teletext.pan = {3, 6};
  // A view request without keys sets the layer back to Visual but keeps zoom and pan, and answers
  // null for the view. It needs no open document, hence the id 0.
  EXPECT_EQ(ask(R"({"request_id":"v0","command":"view"})"), R"({"data":{"pan":[3,6],"view":null,"zoom":4},)"
                                                               R"("document_id":0,"ok":true,"request_id":"v0","version":0})");
  EXPECT_EQ(app.teletext.layer, qarto::editor::TeletextLayer::Visual);
  EXPECT_EQ(ask(R"({"request_id":"v1","command":"view","view":"draw","zoom":2,"pan":[40,50]})"),
            R"({"data":{"pan":[40,50],"view":"draw","zoom":2},"document_id":0,"ok":true,"request_id":"v1","version":0})");
  EXPECT_EQ(app.teletext.layer, qarto::editor::TeletextLayer::Draw);
  // The pan [40,50] was accepted just above, so 41 and 51 are the first values past its edge.
  // Negative values are refused on either axis.
  const std::vector<std::pair<std::string, std::string>> refused{
      {R"("view":"sideways")", "view must be visual/raw/overlay/draw"},
      {R"("zoom":3)", "zoom must be 1, 2 or 4"},
      {R"("pan":[-1,0])", "pan outside drawing viewport"},
      {R"("pan":[0,-1])", "pan outside drawing viewport"},
      {R"("zoom":2,"pan":[41,0])", "pan outside drawing viewport"},
      {R"("zoom":1,"pan":[0,51])", "pan outside drawing viewport"},
  };
  int n = 0;
  for (const auto& [keys, error] : refused) {
    // Each request needs its own id, otherwise the cache would answer with a conflict instead of
    // the error under test.
    const std::string id = fmt::format("bad{}", n++);
    EXPECT_EQ(ask(fmt::format(R"({{"request_id":"{}","command":"view",{}}})", id, keys)), failed(id, error)) << keys;
  }
  // The last refused request asked for zoom 1 along with a bad pan. Zoom is still 2, so a refused
  // view applies none of its keys.
  EXPECT_EQ(app.teletext.zoom, 2u);
  EXPECT_EQ(app.teletext.pan, (std::pair<std::int32_t, std::int32_t>{40, 50}));
}

TEST_F(TeletextApiTest, InspectDescribesTheCellsOfACrop) {
  open();
  // Graphics red, a full block, then a letter in the same mosaic row.
  ask(fmt::format(R"({{"request_id":"b","command":"batch","page":"100","subpage":"0",{},"operations":[)"
                  R"({{"op":"raw","x":0,"y":2,"byte":17}},{{"op":"raw","x":1,"y":2,"byte":127}},)"
                  R"({{"op":"raw","x":2,"y":2,"byte":13}},{{"op":"raw","x":3,"y":2,"byte":65}}]}})",
                  current()));
  // The colour control in cell 0 counts from the next cell on: it is itself drawn with foreground
  // 7, and the full block beside it with 1.
  EXPECT_EQ(ask(R"({"request_id":"i1","command":"inspect","crop_cells":[0,2,2,1]})"),
            succeeded("i1", R"({"cells":[)"
                            R"({"bg":0,"fg":7,"glyph":" ","pixel_conflict":"control-code cell; use an explicit raw operation",)"
                            R"("raw":17,"separated":false,"size":"Normal","x":0,"y":2},)"
                            R"({"bg":0,"fg":1,"glyph":"█","pixel_conflict":null,"raw":127,"separated":false,)"
                            R"("size":"Normal","x":1,"y":2}],"coordinate_space":"cell"})"));
  // Byte 13 in cell 2 makes the following cells double height. The "A" is the top half in row 2
  // and the bottom half in row 3, where the stored byte is still the blank 32. Each half reports
  // its own reason why pixels cannot be set.
  EXPECT_EQ(ask(R"({"request_id":"i2","command":"inspect","crop_cells":[3,2,1,2]})"),
            succeeded("i2", R"({"cells":[)"
                            R"({"bg":0,"fg":1,"glyph":"A","pixel_conflict":"double-height source cell; use raw editing for now",)"
                            R"("raw":65,"separated":false,"size":"DoubleTop","x":3,"y":2},)"
                            R"({"bg":0,"fg":1,"glyph":"A","pixel_conflict":"row is suppressed by double-height text above; edit its source row or raw controls",)"
                            R"("raw":32,"separated":false,"size":"DoubleBottom","x":3,"y":3}],"coordinate_space":"cell"})"));
  // The last cell of the grid, which the bounds check must still let through.
  const std::string corner = ask(R"({"request_id":"i3","command":"inspect","crop_cells":[39,24,1,1]})");
  EXPECT_NE(corner.find(R"({"cells":[{"bg":0,"fg":7,"glyph":" ",)"), std::string::npos) << corner;
  EXPECT_NE(corner.find(R"("x":39,"y":24}])"), std::string::npos) << corner;
  EXPECT_EQ(ask(R"({"request_id":"i4","command":"inspect","crop_cells":[39,24,2,1]})"), failed("i4", "crop outside page"));
  EXPECT_EQ(ask(R"({"request_id":"i5","command":"inspect","crop_cells":[0,0,0,1]})"), failed("i5", "crop outside page"));
  const std::string whole = ask(R"({"request_id":"i6","command":"inspect"})");
  std::size_t cells = 0;
  // Counts the key with its quotes, one for each cell. The word also turns up without quotes in
  // the conflict messages, which must not be counted. Without a crop the whole page is described,
  // 40 × 25 = 1000 cells.
  for (std::size_t at = whole.find("\"raw\""); at != std::string::npos; at = whole.find("\"raw\"", at + 1)) ++cells;
  EXPECT_EQ(cells, 1000u);
}

}  // namespace
