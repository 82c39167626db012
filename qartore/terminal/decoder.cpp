#include "qartore/terminal/decoder.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "qartore/core/utf8.hpp"

namespace qartore::terminal {
namespace {

using Kind = TerminalKey::Kind;

constexpr char esc = '\x1b';
constexpr std::string_view paste_end = "\x1b[201~";
// A CSI sequence without its final byte in this many bytes is garbage.
constexpr std::size_t max_sequence = 256;

// What one step of decoding found at the start of the bytes.
struct Step {
  enum class Outcome : std::uint8_t { Event, Skip, Incomplete, PasteStart };
  Outcome outcome = Outcome::Skip;
  std::size_t length = 0;
  TerminalEvent event{};

  static Step skip(std::size_t n) { return Step{Outcome::Skip, n, {}}; }
  static Step incomplete() { return Step{Outcome::Incomplete, 0, {}}; }
  static Step of(std::size_t n, TerminalEvent e) { return Step{Outcome::Event, n, std::move(e)}; }
  static Step key(std::size_t n, TerminalKey k, KeyModifiers m = {}, KeyEventKind kind = KeyEventKind::Press) {
    return of(n, KeyEvent{k, m, kind});
  }
};

bool is_letter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_upper(char32_t c) { return c >= 'A' && c <= 'Z'; }

// A character typed as it stands: upper-case ASCII letters carry Shift.
TerminalKey plain_char(char32_t c, KeyModifiers& m) {
  if (is_upper(c)) m.shift = true;
  return TerminalKey::of_char(c);
}

// Up to eight parameters of up to three colon-separated parts; 0 stands for an
// empty part, and numbers saturate.
struct Params {
  static constexpr std::size_t max_params = 8;
  std::array<std::array<std::uint32_t, 3>, max_params> values{};
  std::array<std::uint8_t, max_params> parts{};
  std::size_t count = 0;

  std::uint32_t get(std::size_t i, std::size_t part = 0, std::uint32_t fallback = 0) const {
    if (i >= count || part >= parts[i]) return fallback;
    const std::uint32_t v = values[i][part];
    return v == 0 ? fallback : v;
  }
};

Params parse_params(std::string_view text) {
  Params p;
  p.count = 1;
  p.parts[0] = 1;
  for (char c : text) {
    if (c == ';') {
      if (p.count == Params::max_params) break;
      p.parts[p.count] = 1;
      ++p.count;
    } else if (c == ':') {
      auto& parts = p.parts[p.count - 1];
      if (parts < 3) ++parts;
    } else if (c >= '0' && c <= '9') {
      const std::size_t part = p.parts[p.count - 1] - 1;
      std::uint32_t& v = p.values[p.count - 1][part];
      v = v > 100'000'000u ? v : v * 10 + static_cast<std::uint32_t>(c - '0');
    }
  }
  return p;
}

// xterm's modifier parameter: 1 + a bit mask (1 Shift, 2 Alt, 4 Ctrl, and
// Super, Hyper, Meta and lock bits that the model leaves out).
KeyModifiers parameter_modifiers(std::uint32_t value) {
  const std::uint32_t bits = value > 0 ? value - 1 : 0;
  return KeyModifiers{(bits & 1) != 0, (bits & 4) != 0, (bits & 2) != 0};
}

// kitty's event type: 1 press, 2 repeat, 3 release.
KeyEventKind event_kind_of(std::uint32_t value) {
  if (value == 2) return KeyEventKind::Repeat;
  if (value == 3) return KeyEventKind::Release;
  return KeyEventKind::Press;
}

// The key a letter-final CSI or SS3 sequence names.
std::optional<TerminalKey> letter_key(char final) {
  switch (final) {
    case 'A': return TerminalKey::of(Kind::Up);
    case 'B': return TerminalKey::of(Kind::Down);
    case 'C': return TerminalKey::of(Kind::Right);
    case 'D': return TerminalKey::of(Kind::Left);
    case 'H': return TerminalKey::of(Kind::Home);
    case 'F': return TerminalKey::of(Kind::End);
    case 'E': return TerminalKey::other("KeypadBegin");
    case 'P': return TerminalKey::function(1);
    case 'Q': return TerminalKey::function(2);
    case 'R': return TerminalKey::function(3);
    case 'S': return TerminalKey::function(4);
    default: return std::nullopt;
  }
}

// The key of `CSI n ~`.
std::optional<TerminalKey> tilde_key(std::uint32_t n) {
  switch (n) {
    case 1: case 7: return TerminalKey::of(Kind::Home);
    case 2: return TerminalKey::of(Kind::Insert);
    case 3: return TerminalKey::of(Kind::Delete);
    case 4: case 8: return TerminalKey::of(Kind::End);
    case 5: return TerminalKey::of(Kind::PageUp);
    case 6: return TerminalKey::of(Kind::PageDown);
    default: break;
  }
  // F1-F5 11-15, F6-F10 17-21, F11-F14 23-26, F15-F16 28-29, F17-F20 31-34.
  static constexpr std::array<std::uint8_t, 20> codes{11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24,
                                                       25, 26, 28, 29, 31, 32, 33, 34};
  for (std::size_t i = 0; i < 20; ++i)
    if (codes[i] == n) return TerminalKey::function(static_cast<std::uint8_t>(i + 1));
  return std::nullopt;
}

// kitty's private-use key codes for keys without a character.
constexpr std::uint32_t kitty_first_functional = 57344;
constexpr std::array<std::string_view, 13> kitty_media{
    "MediaPlay",      "MediaPause",  "MediaPlayPause", "MediaReverse", "MediaStop",
    "MediaFastForward", "MediaRewind", "MediaTrackNext", "MediaTrackPrevious", "MediaRecord",
    "LowerVolume",    "RaiseVolume", "MuteVolume"};
constexpr std::array<std::string_view, 14> kitty_modifiers{
    "LeftShift",  "LeftControl",  "LeftAlt",  "LeftSuper",  "LeftHyper",  "LeftMeta",  "RightShift",
    "RightControl", "RightAlt", "RightSuper", "RightHyper", "RightMeta", "IsoLevel3Shift", "IsoLevel5Shift"};
constexpr std::array<std::string_view, 6> kitty_locks{"CapsLock", "ScrollLock", "NumLock",
                                                      "PrintScreen", "Pause", "Menu"};
// The keypad's 57399 to 57416: digits, then . / * - + Enter = and the separator.
constexpr std::string_view kitty_keypad_chars = "0123456789./*-+\r=,";

bool is_scalar(std::uint32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// A key code of kitty's protocol (or xterm's modifyOtherKeys): a character,
// a control key, or one of kitty's functional keys.
std::optional<TerminalKey> code_key(std::uint32_t code) {
  switch (code) {
    case 8: case 127: return TerminalKey::of(Kind::Backspace);
    case 9: return TerminalKey::of(Kind::Tab);
    case 13: return TerminalKey::of(Kind::Enter);
    case 27: return TerminalKey::of(Kind::Escape);
    default: break;
  }
  if (code >= 57358 && code <= 57363) return TerminalKey::other(kitty_locks[code - 57358]);
  if (code >= 57364 && code <= 57398) return TerminalKey::function(static_cast<std::uint8_t>(code - 57364 + 13));
  if (code >= 57399 && code <= 57416) {
    const char c = kitty_keypad_chars[code - 57399];
    return c == '\r' ? TerminalKey::of(Kind::Enter) : TerminalKey::of_char(static_cast<char32_t>(c));
  }
  static constexpr std::array<Kind, 10> keypad_moves{Kind::Left,     Kind::Right, Kind::Up,  Kind::Down,   Kind::PageUp,
                                                     Kind::PageDown, Kind::Home,  Kind::End, Kind::Insert, Kind::Delete};
  if (code >= 57417 && code <= 57426) return TerminalKey::of(keypad_moves[code - 57417]);
  if (code == 57427) return TerminalKey::other("KeypadBegin");
  if (code >= 57428 && code <= 57440) return TerminalKey::other(kitty_media[code - 57428]);
  if (code >= 57441 && code <= 57454) return TerminalKey::other(kitty_modifiers[code - 57441]);
  if (code >= kitty_first_functional && code <= 63743) return std::nullopt;
  if (code < 32 || !is_scalar(code)) return std::nullopt;
  return TerminalKey::of_char(static_cast<char32_t>(code));
}

// A key with modifiers from a code-carrying sequence: Shift+Tab is BackTab,
// and a shifted letter is its upper-case form when the terminal did not say.
Step code_step(std::size_t length, TerminalKey key, KeyModifiers m, KeyEventKind kind) {
  if (key.kind == Kind::Tab && m.shift) key = TerminalKey::of(Kind::BackTab);
  if (key.kind == Kind::Char && m.shift && is_letter(key.character) && !is_upper(key.character))
    key.character -= 'a' - 'A';
  return Step::key(length, key, m, kind);
}

// `CSI code[:shifted[:base]] ; mods[:event] ; text u`
Step kitty_step(std::size_t length, const Params& p) {
  auto key = code_key(p.get(0));
  if (!key) return Step::skip(length);
  const KeyModifiers m = parameter_modifiers(p.get(1, 0, 1));
  if (key->kind == Kind::Char) {
    const std::uint32_t shifted = p.get(0, 1);
    const std::uint32_t text = p.get(2);
    if (text >= 32 && is_scalar(text)) key->character = static_cast<char32_t>(text);
    else if (m.shift && shifted >= 32 && is_scalar(shifted)) key->character = static_cast<char32_t>(shifted);
  }
  return code_step(length, *key, m, event_kind_of(p.get(1, 1)));
}

// The mouse report's button byte (less 32 in X10) at a 1-based cell.
Step mouse_step(std::size_t length, std::uint32_t b, std::uint32_t x, std::uint32_t y, bool release) {
  if ((b & 128) != 0) return Step::skip(length);  // buttons 8 to 11: none of ours
  MouseEvent e;
  e.column = x > 0 ? x - 1 : 0;
  e.row = y > 0 ? y - 1 : 0;
  e.modifiers = KeyModifiers{(b & 4) != 0, (b & 16) != 0, (b & 8) != 0};
  static constexpr std::array<MouseButton, 4> buttons{MouseButton::Left, MouseButton::Middle, MouseButton::Right,
                                                      MouseButton::None};
  const std::uint32_t low = b & 3;
  if ((b & 64) != 0) {
    // xterm reports a wheel notch as a press and a release: the notch is the press.
    if (release) return Step::skip(length);
    static constexpr std::array<MouseKind, 4> wheel{MouseKind::ScrollUp, MouseKind::ScrollDown, MouseKind::ScrollLeft,
                                                    MouseKind::ScrollRight};
    e.kind = wheel[low];
  } else if ((b & 32) != 0) {
    e.kind = low == 3 ? MouseKind::Moved : MouseKind::Drag;
    e.button = buttons[low];
  } else if (release || low == 3) {
    e.kind = MouseKind::Up;
    e.button = buttons[low];
  } else {
    e.kind = MouseKind::Down;
    e.button = buttons[low];
  }
  return Step::of(length, e);
}

// ESC [ ... at the start of `s`.
Step csi_step(std::string_view s) {
  if (s.size() > 2 && s[2] == 'M') {  // X10: three raw bytes, each 32 more than its value
    if (s.size() < 6) return Step::incomplete();
    auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i])); };
    const std::uint32_t b = byte(3) >= 32 ? byte(3) - 32 : 0;
    return mouse_step(6, b, byte(4) >= 32 ? byte(4) - 32 : 0, byte(5) >= 32 ? byte(5) - 32 : 0, false);
  }
  // Only the first `max_sequence` bytes decide, so that where the terminal's
  // writes happen to split the bytes never changes what they mean.
  const std::size_t end = std::min(s.size(), max_sequence);
  std::size_t i = 2;
  while (i < end && s[i] >= 0x30 && s[i] <= 0x3F) ++i;
  const std::size_t params_end = i;
  while (i < end && s[i] >= 0x20 && s[i] <= 0x2F) ++i;
  if (i >= end) return s.size() >= max_sequence ? Step::skip(max_sequence) : Step::incomplete();
  const char final = s[i];
  if (final < 0x40 || final > 0x7E) return Step::skip(i);  // broken off: what follows is not ours
  const std::size_t length = i + 1;
  if (params_end != i) return Step::skip(length);  // intermediates: nothing we read
  std::string_view text = s.substr(2, params_end - 2);
  const char marker = text.empty() ? 0 : text.front();
  if (marker == '<') {
    if (final != 'M' && final != 'm') return Step::skip(length);
    const Params p = parse_params(text.substr(1));
    if (p.count != 3) return Step::skip(length);
    return mouse_step(length, p.values[0][0], p.values[1][0], p.values[2][0], final == 'm');
  }
  if (marker >= 0x3C) return Step::skip(length);  // other private forms: replies we never asked for
  const Params p = parse_params(text);
  if (auto key = letter_key(final)) return Step::key(length, *key, parameter_modifiers(p.get(1, 0, 1)), event_kind_of(p.get(1, 1)));
  switch (final) {
    case 'Z': return Step::key(length, TerminalKey::of(Kind::BackTab), parameter_modifiers(p.get(1, 0, 2)));
    case 'I': return text.empty() ? Step::of(length, FocusEvent{true}) : Step::skip(length);
    case 'O': return text.empty() ? Step::of(length, FocusEvent{false}) : Step::skip(length);
    case 'u': return kitty_step(length, p);
    case '~': {
      const std::uint32_t n = p.get(0);
      if (n == 200) return Step{Step::Outcome::PasteStart, length, {}};
      if (n == 27) {  // xterm's modifyOtherKeys: CSI 27 ; mods ; code ~
        auto key = code_key(p.get(2));
        if (!key) return Step::skip(length);
        return code_step(length, *key, parameter_modifiers(p.get(1, 0, 1)), KeyEventKind::Press);
      }
      auto key = tilde_key(n);
      if (!key) return Step::skip(length);
      return Step::key(length, *key, parameter_modifiers(p.get(1, 0, 1)), event_kind_of(p.get(1, 1)));
    }
    default: return Step::skip(length);
  }
}

// ESC O ... at the start of `s`: keys of the application cursor and keypad modes.
Step ss3_step(std::string_view s) {
  std::size_t i = 2;
  std::uint32_t mods = 1;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i < 4) mods = static_cast<std::uint32_t>(s[i++] - '0');
  if (i >= s.size()) return Step::incomplete();
  const char final = s[i];
  const std::size_t length = i + 1;
  KeyModifiers m = parameter_modifiers(mods);
  if (auto key = letter_key(final)) return Step::key(length, *key, m);
  if (final == 'M') return Step::key(length, TerminalKey::of(Kind::Enter), m);
  if (final == 'X') return Step::key(length, TerminalKey::of_char('='), m);
  // The keypad's j to y: * + , - . / and the digits.
  if (final >= 'j' && final <= 'y') return Step::key(length, TerminalKey::of_char(static_cast<char32_t>(final - 'j' + '*')), m);
  return Step::skip(length);
}

// How many bytes the UTF-8 sequence led by `lead` takes; 0 for no lead byte.
std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Drops a character the end of `text` cuts short.
void drop_split_tail(std::string& text) {
  std::size_t back = 0;
  while (back < 3 && back < text.size() && (static_cast<unsigned char>(text[text.size() - back - 1]) & 0xC0) == 0x80)
    ++back;
  if (back == text.size()) return;
  const std::size_t lead = text.size() - back - 1;
  if (utf8_length(static_cast<unsigned char>(text[lead])) > back + 1) text.resize(lead);
}

// A byte or character without ESC before it.
Step plain_step(std::string_view s, bool final) {
  const auto b = static_cast<unsigned char>(s[0]);
  KeyModifiers ctrl;
  ctrl.ctrl = true;
  switch (b) {
    case 0x00: return Step::key(1, TerminalKey::of_char(' '), ctrl);
    case 0x09: return Step::key(1, TerminalKey::of(Kind::Tab));
    case 0x0D: return Step::key(1, TerminalKey::of(Kind::Enter));
    case 0x7F: return Step::key(1, TerminalKey::of(Kind::Backspace));
    default: break;
  }
  if (b <= 0x1A) return Step::key(1, TerminalKey::of_char(static_cast<char32_t>('a' + b - 1)), ctrl);
  if (b >= 0x1C && b <= 0x1F) return Step::key(1, TerminalKey::of_char(static_cast<char32_t>("\\]^_"[b - 0x1C])), ctrl);
  if (b < 0x80) {
    KeyModifiers m;
    const TerminalKey key = plain_char(b, m);
    return Step::key(1, key, m);
  }
  const std::size_t n = utf8_length(b);
  if (n == 0) return Step::skip(1);
  if (s.size() < n) {
    for (std::size_t i = 1; i < s.size(); ++i)
      if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return Step::skip(1);
    return final ? Step::skip(s.size()) : Step::incomplete();
  }
  std::size_t pos = 0;
  const auto c = core::next_code_point(s.substr(0, n), pos);
  if (!c) return Step::skip(1);
  return Step::key(n, TerminalKey::of_char(*c));
}

// One step at the start of `s` (not empty). With `final`, never incomplete.
Step next_step(std::string_view s, bool final) {
  if (s[0] != esc) return plain_step(s, final);
  if (s.size() == 1) return final ? Step::key(1, TerminalKey::of(Kind::Escape)) : Step::incomplete();
  const char c = s[1];
  if (c == '[' || c == 'O') {
    const Step step = c == '[' ? csi_step(s) : ss3_step(s);
    if (step.outcome != Step::Outcome::Incomplete || !final) return step;
    KeyModifiers alt;
    alt.alt = true;
    return Step::key(2, TerminalKey::of_char(static_cast<char32_t>(c)), c == 'O' ? KeyModifiers{true, false, true} : alt);
  }
  if (c == esc) {
    // ESC ESC [ ... is a sequence with Alt; any other ESC ESC is Escape, then what follows.
    if (s.size() == 2) return final ? Step::key(1, TerminalKey::of(Kind::Escape)) : Step::incomplete();
    if (s[2] == '[' || s[2] == 'O') {
      Step inner = s[2] == '[' ? csi_step(s.substr(1)) : ss3_step(s.substr(1));
      if (inner.outcome == Step::Outcome::Incomplete && !final) return inner;
      if (inner.outcome == Step::Outcome::Event) {
        if (auto* key = std::get_if<KeyEvent>(&inner.event)) {
          key->modifiers.alt = true;
          inner.length += 1;
          return inner;
        }
      }
    }
    return Step::key(1, TerminalKey::of(Kind::Escape));
  }
  Step inner = plain_step(s.substr(1), final);
  if (inner.outcome == Step::Outcome::Incomplete) return inner;
  if (inner.outcome != Step::Outcome::Event) return Step::key(1, TerminalKey::of(Kind::Escape));
  std::get<KeyEvent>(inner.event).modifiers.alt = true;
  inner.length += 1;
  return inner;
}

// Line ends as the model has them: CR LF and a lone CR (xterm pastes with
// CR) become LF.
void normalise_line_ends(std::string& text) {
  std::size_t to = 0;
  for (std::size_t from = 0; from < text.size(); ++from) {
    if (text[from] == '\r') {
      text[to++] = '\n';
      if (from + 1 < text.size() && text[from + 1] == '\n') ++from;
    } else {
      text[to++] = text[from];
    }
  }
  text.resize(to);
}

}  // namespace

InputDecoder::Waiting InputDecoder::waiting() const {
  if (in_paste_) return Waiting::Paste;
  return buffer_.empty() ? Waiting::Nothing : Waiting::Sequence;
}

void InputDecoder::run(std::vector<TerminalEvent>& out, bool final) {
  std::size_t pos = 0;
  while (pos < buffer_.size()) {
    if (in_paste_) {
      pos = paste_step(out, pos, final);
      if (in_paste_) break;
      continue;
    }
    Step step = next_step(std::string_view(buffer_).substr(pos), final);
    if (step.outcome == Step::Outcome::Incomplete) break;
    if (step.outcome == Step::Outcome::Event) out.push_back(std::move(step.event));
    if (step.outcome == Step::Outcome::PasteStart) {
      in_paste_ = true;
      paste_truncated_ = false;
      paste_.clear();
    }
    pos += step.length;
  }
  buffer_.erase(0, pos);
  if (final && in_paste_) end_paste(out);
}

std::size_t InputDecoder::paste_step(std::vector<TerminalEvent>& out, std::size_t pos, bool final) {
  const std::string_view rest = std::string_view(buffer_).substr(pos);
  const std::size_t end = rest.find(paste_end);
  if (end != std::string_view::npos) {
    append_paste(rest.substr(0, end));
    end_paste(out);
    return pos + end + paste_end.size();
  }
  // Keep what may be the start of the end marker for the next bytes.
  std::size_t keep = final ? 0 : std::min(rest.size(), paste_end.size() - 1);
  while (keep > 0 && !paste_end.starts_with(rest.substr(rest.size() - keep))) --keep;
  append_paste(rest.substr(0, rest.size() - keep));
  return buffer_.size() - keep;
}

void InputDecoder::append_paste(std::string_view bytes) {
  const std::size_t room = max_paste_bytes - std::min(paste_.size(), max_paste_bytes);
  if (bytes.size() > room) paste_truncated_ = true;
  paste_.append(bytes.substr(0, std::min(room, bytes.size())));
}

void InputDecoder::end_paste(std::vector<TerminalEvent>& out) {
  in_paste_ = false;
  if (paste_truncated_) drop_split_tail(paste_);
  normalise_line_ends(paste_);
  std::string text = core::is_valid_utf8(paste_) ? std::move(paste_) : core::lossy_utf8(paste_);
  if (text.size() > max_paste_bytes) {  // replacement characters made it longer
    std::size_t cut = max_paste_bytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
  }
  paste_.clear();
  out.push_back(PasteEvent{std::move(text)});
}

std::vector<TerminalEvent> decode_all(std::string_view bytes) {
  InputDecoder decoder;
  std::vector<TerminalEvent> events;
  decoder.feed(bytes);
  decoder.decode(events);
  decoder.flush(events);
  return events;
}

}  // namespace qartore::terminal
