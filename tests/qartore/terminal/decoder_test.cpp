// The terminal input decoder against bytes captured from tmux (see
// tools/capture_tmux_input.py), against the xterm and kitty forms tmux does
// not send, and at its edges: held-back bytes, unknown sequences, pastes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qartore/json/reader.hpp"
#include "qartore/terminal/decoder.hpp"

namespace {

using namespace qartore::terminal;

// Events are compared by their debug text, which keeps the tables readable and shows kind, key and
// modifiers at once when a case fails.
std::vector<std::string> describe(const std::vector<TerminalEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(qartore::core::debug(e));
  return out;
}

// Decodes the bytes in one piece. The result includes the flush at the end: an unfinished sequence
// comes out as keys rather than staying held back.
std::vector<std::string> decode_text(std::string_view bytes) { return describe(decode_all(bytes)); }

// Fed in two parts split at `split`, decoding after each, flushed at the end.
std::vector<std::string> decode_split(std::string_view bytes, std::size_t split) {
  InputDecoder decoder;
  std::vector<TerminalEvent> events;
  decoder.feed(bytes.substr(0, split));
  decoder.decode(events);
  decoder.feed(bytes.substr(split));
  decoder.decode(events);
  decoder.flush(events);
  return describe(events);
}

// The harshest split, with a decode after every byte, so each sequence is seen at each stage of
// being incomplete. The view points at the loop variable, so the decoder has to keep its own copy
// of bytes it holds back.
std::vector<std::string> decode_bytewise(std::string_view bytes) {
  InputDecoder decoder;
  std::vector<TerminalEvent> events;
  for (char c : bytes) {
    decoder.feed(std::string_view(&c, 1));
    decoder.decode(events);
  }
  decoder.flush(events);
  return describe(events);
}

struct Case {
  std::string input;  // how the bytes were made
  std::string bytes;
  std::vector<std::string> events;
};

// Turns two hex digits at a time into a byte: "1b5b41" becomes ESC [ A. A single digit left at the
// end is ignored, and an empty string gives no bytes.
std::string from_hex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::vector<Case> tmux_cases(std::string* version) {
  std::ifstream file(QARTO_SOURCE_DIR "/tests/qartore/terminal/tmux_capture.json");
  std::stringstream text;
  text << file.rdbuf();
  auto doc = qartore::json::parse(text.str());
  EXPECT_TRUE(doc.has_value());
  // The check above is an EXPECT because an ASSERT cannot return from a function with a result.
  // Without a document the table is empty, and the caller's check of its size ends the test.
  if (!doc) return {};
  *version = doc->find("tmux")->as_string();
  std::vector<Case> cases;
  for (const auto& e : doc->find("entries")->items()) {
    Case c{std::string(e.find("input")->as_string()), from_hex(std::string(e.find("bytes")->as_string())), {}};
    for (const auto& ev : e.find("events")->items()) c.events.emplace_back(ev.as_string());
    cases.push_back(std::move(c));
  }
  return cases;
}

// Events must not depend on how the bytes arrive, so each case is decoded whole, byte by byte and
// split in two at every inner position; six bytes give five splits. The ASSERT leaves this helper
// at the first bad split, which skips the cases after it.
void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(decode_text(c.bytes), c.events);
    EXPECT_EQ(decode_bytewise(c.bytes), c.events);
    for (std::size_t split = 1; split < c.bytes.size(); ++split) {
      ASSERT_EQ(decode_split(c.bytes, split), c.events) << "split at " << split;
    }
  }
}

TEST(Decoder, ReadsWhatTmuxSends) {
  std::string version;
  const std::vector<Case> cases = tmux_cases(&version);
  EXPECT_TRUE(version.starts_with("tmux ")) << version;
  // Keeps a shortened or empty capture from passing, as a loop over no cases would.
  ASSERT_GT(cases.size(), 60u);
  expect_cases(cases);
}

// Modifiers in these sequences are sent as one plus a sum of bits, with shift 1, alt 2 and ctrl 4.
// So 2 is shift, 5 is ctrl, and the 6 in "27;6;65" is shift and ctrl. After a colon comes the kind
// of key event: "1:2" is a repeat and "1:3" a release.
TEST(Decoder, ReadsXtermAndKittyForms) {
  // Mouse reports count cells from 1 and events from 0, so 1000;500 becomes 999, 499. X10 adds 32
  // to each number: in "C%#" the bytes 67, 37 and 35 are 35, 5 and 3, that is motion (32) with no
  // button (3) at column 4, row 2. The wheel has codes from 64 on, with shift adding 4 and ctrl
  // 16: 80 is the wheel up with ctrl, 69 the wheel down with shift. A wheel release gives no
  // event.
  const std::vector<Case> cases{
      {"application cursor keys", "\x1bOA\x1bOD", {"Key(Up)", "Key(Left)"}},
      {"SS3 with a modifier digit", "\x1bO2P", {"Key(F1, shift)"}},
      {"keypad in application mode", "\x1bOM\x1bOj\x1bOw", {"Key(Enter)", "Key(Char(\"*\"))", "Key(Char(\"7\"))"}},
      {"keypad begin", "\x1b[E", {"Key(KeypadBegin)"}},
      {"rxvt home and end", "\x1b[7~\x1b[8~", {"Key(Home)", "Key(End)"}},
      {"F13 and F20", "\x1b[25~\x1b[34;5~", {"Key(F13)", "Key(F20, ctrl)"}},
      {"kitty Ctrl+a", "\x1b[97;5u", {"Key(Char(\"a\"), ctrl)"}},
      {"kitty Shift+a", "\x1b[97;2u", {"Key(Char(\"A\"), shift)"}},
      {"kitty shifted key given", "\x1b[49:33;2u", {"Key(Char(\"!\"), shift)"}},
      {"kitty text given", "\x1b[97;;233u", {"Key(Char(\"é\"))"}},
      {"kitty repeat and release", "\x1b[97;1:2u\x1b[97;1:3u", {"Key(Char(\"a\"), Repeat)", "Key(Char(\"a\"), Release)"}},
      {"kitty arrow release", "\x1b[1;5:3A", {"Key(Up, ctrl, Release)"}},
      {"kitty control keys", "\x1b[13u\x1b[27u\x1b[9;2u\x1b[127;5u",
       {"Key(Enter)", "Key(Escape)", "Key(BackTab, shift)", "Key(Backspace, ctrl)"}},
      {"kitty lock, media and modifier keys", "\x1b[57358u\x1b[57430u\x1b[57441;2u",
       {"Key(CapsLock)", "Key(MediaPlayPause)", "Key(LeftShift, shift)"}},
      {"kitty keypad", "\x1b[57399u\x1b[57414u\x1b[57417u", {"Key(Char(\"0\"))", "Key(Enter)", "Key(Left)"}},
      {"kitty F13", "\x1b[57364u", {"Key(F13)"}},
      {"xterm modifyOtherKeys", "\x1b[27;5;97~\x1b[27;2;9~\x1b[27;6;65~",
       {"Key(Char(\"a\"), ctrl)", "Key(BackTab, shift)", "Key(Char(\"A\"), shift, ctrl)"}},
      {"SGR horizontal wheel", "\x1b[<66;3;4M\x1b[<67;3;4M", {"Mouse(ScrollLeft, 2, 3)", "Mouse(ScrollRight, 2, 3)"}},
      // xterm sends each wheel notch as a press and a release.
      {"xterm wheel notches", "\x1b[<66;3;4M\x1b[<66;3;4m\x1b[<67;3;4M\x1b[<67;3;4m\x1b[<64;1;1M\x1b[<64;1;1m\x1b[<69;1;1M\x1b[<69;1;1m",
       {"Mouse(ScrollLeft, 2, 3)", "Mouse(ScrollRight, 2, 3)", "Mouse(ScrollUp, 0, 0)", "Mouse(ScrollDown, 0, 0, shift)"}},
      {"SGR button release still counts", "\x1b[<0;2;2M\x1b[<0;2;2m", {"Mouse(Down, Left, 1, 1)", "Mouse(Up, Left, 1, 1)"}},
      {"SGR wheel with Ctrl", "\x1b[<80;1;1M", {"Mouse(ScrollUp, 0, 0, ctrl)"}},
      {"SGR far cell", "\x1b[<0;1000;500M", {"Mouse(Down, Left, 999, 499)"}},
      {"X10 wheel up", "\x1b[M`!!", {"Mouse(ScrollUp, 0, 0)"}},
      {"X10 motion without button", "\x1b[MC%#", {"Mouse(Moved, 4, 2)"}},
      {"X10 drag with middle", "\x1b[MA%#", {"Mouse(Drag, Middle, 4, 2)"}},
      {"xterm focus", "\x1b[I\x1b[O", {"Focus(true)", "Focus(false)"}},
      {"Alt with an escape sequence", "\x1b\x1b[A", {"Key(Up, alt)"}},
      {"Alt with a character", "\x1b\xc3\xa9", {"Key(Char(\"é\"), alt)"}},
      {"C0 controls", "\x1c\x1f\x08\x7f", {"Key(Char(\"\\\\\"), ctrl)", "Key(Char(\"_\"), ctrl)", "Key(Char(\"h\"), ctrl)", "Key(Backspace)"}},
  };
  expect_cases(cases);
}

TEST(Decoder, HoldsBackWhatMayStartASequence) {
  InputDecoder decoder;
  std::vector<TerminalEvent> events;
  decoder.feed("\x1b");
  decoder.decode(events);
  // An ESC alone may be the Escape key or the start of a sequence, so nothing is reported until
  // more bytes or a flush settle it.
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(decoder.waiting(), InputDecoder::Waiting::Sequence);
  decoder.flush(events);
  EXPECT_EQ(describe(events), std::vector<std::string>{"Key(Escape)"});
  EXPECT_EQ(decoder.waiting(), InputDecoder::Waiting::Nothing);

  // Unfinished sequences count as the keys they are made of.
  const std::vector<Case> held{
      {"ESC [ and parameters", "\x1b[1;5", {"Key(Char(\"[\"), alt)", "Key(Char(\"1\"))", "Key(Char(\";\"))", "Key(Char(\"5\"))"}},
      {"ESC O", "\x1bO", {"Key(Char(\"O\"), shift, alt)"}},
      {"two ESCs", "\x1b\x1b", {"Key(Escape)", "Key(Escape)"}},
      {"half a character", "ab\xe2\x9c", {"Key(Char(\"a\"))", "Key(Char(\"b\"))"}},
      {"half an X10 report", "\x1b[M ", {"Key(Char(\"[\"), alt)", "Key(Char(\"M\"), shift)", "Key(Char(\" \"))"}},
  };
  // The flush inside decode_text is what turns these into keys. Two ESCs alone are two Escape
  // keys, while the same two before "[A" are Alt+Up in the table of forms. Half of a UTF-8
  // character has no key and is dropped.
  for (const Case& c : held) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(decode_text(c.bytes), c.events);
  }
}

TEST(Decoder, SkipsUnknownSequencesWhole) {
  // The letter after each sequence shows where skipping ends: it must arrive, and nothing of the
  // sequence before it may. A control or ESC inside a sequence ends it and still counts itself, so
  // "ESC [ 12" followed by 0x01 gives Ctrl+a. A broken UTF-8 lead byte is dropped without taking
  // the "(" after it along.
  const std::vector<Case> cases{
      {"unknown final", "\x1b[99xa", {"Key(Char(\"a\"))"}},
      {"unknown tilde number", "\x1b[99~b", {"Key(Char(\"b\"))"}},
      {"device attributes reply", "\x1b[?62;22cc", {"Key(Char(\"c\"))"}},
      {"intermediate byte", "\x1b[1 qz", {"Key(Char(\"z\"))"}},
      {"broken off by a control", "\x1b[12\x01", {"Key(Char(\"a\"), ctrl)"}},
      {"broken off by ESC", "\x1b[12\x1b[B", {"Key(Down)"}},
      {"unknown SS3", "\x1bOzq", {"Key(Char(\"q\"))"}},
      {"extra mouse buttons", "\x1b[<128;1;1Mx", {"Key(Char(\"x\"))"}},
      {"SGR mouse with two numbers", "\x1b[<0;1My", {"Key(Char(\"y\"))"}},
      {"kitty private-use code", "\x1b[57500uw", {"Key(Char(\"w\"))"}},
      {"bytes that are no UTF-8", "\xff\xc3(a", {"Key(Char(\"(\"))", "Key(Char(\"a\"))"}},
      {"paste end without start", "\x1b[201~d", {"Key(Char(\"d\"))"}},
  };
  expect_cases(cases);
  // A runaway parameter list is not held back without end: its first 256
  // bytes are dropped and the rest are keys.
  InputDecoder decoder;
  std::vector<TerminalEvent> events;
  decoder.feed("\x1b[");
  decoder.feed(std::string(10000, '1'));
  decoder.decode(events);
  EXPECT_EQ(decoder.waiting(), InputDecoder::Waiting::Nothing);
  // Two bytes of "ESC [" and 10000 digits make 10002; less the 256 dropped, 9746 are left as one
  // key each.
  EXPECT_EQ(events.size(), 10002u - 256u);
  decoder.feed("a");
  decoder.decode(events);
  EXPECT_EQ(qartore::core::debug(events.back()), "Key(Char(\"a\"))");
}

TEST(Decoder, PastesEndAtTheirMarkerAndAreBounded) {
  // Line ends are the delicate part when input is split: CR LF is one line end even if the two
  // bytes come in separate feeds. In the last case "d" is followed by CR, CR LF and CR, which
  // makes three line ends.
  expect_cases({
      {"empty paste", "\x1b[200~\x1b[201~", {"Paste(\"\")"}},
      {"keys around a paste", "a\x1b[200~x\x1b[201~b", {"Key(Char(\"a\"))", "Paste(\"x\")", "Key(Char(\"b\"))"}},
      {"marker-like text inside", "\x1b[200~\x1b[20x\x1b[201~", {"Paste(\"\\u{1b}[20x\")"}},
      {"invalid bytes inside", "\x1b[200~a\xff" "b\x1b[201~", {"Paste(\"a\xef\xbf\xbd" "b\")"}},
      {"xterm 379 paste", "\x1b[200~first line\rsecond line\rthird\r\x1b[201~", {"Paste(\"first line\\nsecond line\\nthird\\n\")"}},
      // xterm ends pasted lines with CR, others with CR LF or LF: all become LF.
      {"line ends", "\x1b[200~a\rb\r\nc\nd\r\r\n\re\r\x1b[201~", {"Paste(\"a\\nb\\nc\\nd\\n\\n\\ne\\n\")"}},
  });

  // An unfinished paste waits for its end, then ends with what it has.
  InputDecoder decoder;
  std::vector<TerminalEvent> events;
  decoder.feed("\x1b[200~abc");
  decoder.decode(events);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(decoder.waiting(), InputDecoder::Waiting::Paste);
  decoder.flush(events);
  EXPECT_EQ(describe(events), std::vector<std::string>{"Paste(\"abc\")"});

  // A runaway paste keeps its first MiB, cut before a split character, and
  // still ends where the terminal ends it.
  std::string big(InputDecoder::max_paste_bytes - 1, 'x');
  // The bound falls between the two bytes of this character. Its first byte would still fit, but
  // half a character is not valid text, so the paste ends one byte short of the bound.
  big += "\xc3\xa9";  // é across the bound
  big.append(5000, 'y');
  InputDecoder bounded;
  std::vector<TerminalEvent> out;
  bounded.feed("\x1b[200~");
  // Fed in pieces with a decode after each, so the bound has to hold across many feeds; substr
  // shortens the last piece by itself.
  for (std::size_t i = 0; i < big.size(); i += 4096) {
    bounded.feed(std::string_view(big).substr(i, 4096));
    bounded.decode(out);
  }
  bounded.feed("\x1b[201~q");
  bounded.decode(out);
  // Exactly two events: the bytes past the bound are dropped without turning into keys, and the
  // end marker is still recognised, so "q" is an ordinary key again.
  ASSERT_EQ(out.size(), 2u);
  const auto& text = std::get<PasteEvent>(out[0]).text;
  EXPECT_EQ(text.size(), InputDecoder::max_paste_bytes - 1);
  EXPECT_EQ(text.find_first_not_of('x'), std::string::npos);
  EXPECT_EQ(qartore::core::debug(out[1]), "Key(Char(\"q\"))");
}

}  // namespace
