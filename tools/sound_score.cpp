/*
 * Turns a line-based text score into sound and then into Ogg Vorbis bytes. The parser reads the
 * text once from top to bottom, keeps only the first error, and expands patterns into note lists
 * timed in beats as soon as a track names them, so instruments, patterns and the step size must
 * come before the track that uses them. Rendering adds each note to a shared stereo mix and two
 * mono send buffers, runs the delay and reverb once over the finished sends, and then sets the
 * level. The last stage encodes, decodes its own result to measure the true peak, and tries again
 * more quietly until the peak fits.
 */
#include "tools/sound_score.hpp"

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include "tools/sound_score_meter.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>

namespace sound {
namespace {

constexpr double pi = std::numbers::pi;

// A word of a line with its 1-based column for error messages. The text is a view into the score's
// source, so a token must not outlive that source.
struct Token {
  std::string_view text;
  int column = 0;
};

std::vector<Token> split(std::string_view line) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    if (std::isspace(static_cast<unsigned char>(line[i]))) {
      ++i;
      continue;
    }
    // A '#' starts a comment only where a word would begin. Inside a word it is kept, so "f#3"
    // survives as one token.
    if (line[i] == '#') break;
    const std::size_t from = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    tokens.push_back({line.substr(from, i - from), static_cast<int>(from) + 1});
  }
  return tokens;
}

// Accepts a token only if all of it is a finite number: "12x" fails because the parse stops early,
// and "inf" or "nan", which from_chars can read, fail the isfinite test.
std::optional<double> to_number(std::string_view s) {
  double value = 0;
  auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// A pitch such as "c4", "f#3" or "bb2" as a MIDI number (c4 is 60).
std::optional<int> to_pitch(std::string_view s) {
  static constexpr std::array<int, 7> semitone = {9, 11, 0, 2, 4, 5, 7};  // a to g
  if (s.size() < 2 || s[0] < 'a' || s[0] > 'g') return std::nullopt;
  int pitch = semitone[static_cast<std::size_t>(s[0] - 'a')];
  std::size_t at = 1;
  // The length check above makes s[1] readable. A 'b' counts as a flat only if something follows
  // it, so "bb2" is B flat.
  if (s[at] == '#') ++pitch, ++at;
  else if (s[at] == 'b' && s.size() > 2) --pitch, ++at;
  // Exactly one octave digit from 0 to 8 must remain. For "c#" the size comparison fails first, so
  // nothing past the end is read.
  if (at + 1 != s.size() || s[at] < '0' || s[at] > '8') return std::nullopt;
  // For "a4" this is 9 + 12 * 5 = 69. Results run from 11 ("cb0") to 120 ("b#8"), so a negative
  // pitch is free to mark a note that has none yet.
  return pitch + 12 * (s[at] - '0' + 1);
}

struct Pattern {
  std::string name;
  std::vector<Note> notes;  // start and length in steps
  // Both the length so far and the position where the next note is written; rests move it without
  // adding a note.
  int steps = 0;
};

// Holds the state of one pass over the text: the score being built, the patterns seen so far and
// the first error. A new instrument or pattern is appended, and the lines that follow apply to the
// last one.
class Parser {
 public:
  Parser(std::string_view text, std::string_view name) : text_(text), name_(name) {}

  std::expected<Score, std::string> run() {
    std::size_t at = 0;
    // The comparison includes the end so that a last line without a newline is still read. After
    // that line, at becomes size + 1 and the loop stops.
    while (at <= text_.size() && error_.empty()) {
      std::size_t end = text_.find('\n', at);
      if (end == std::string_view::npos) end = text_.size();
      ++line_;
      statement(split(text_.substr(at, end - at)));
      at = end + 1;
    }
    if (error_.empty()) finish();
    if (!error_.empty()) return std::unexpected(error_);
    return std::move(score_);
  }

 private:
  // Keeps the first message only, so a later failure can't hide the cause. It returns nothing,
  // which lets the void handlers write "return fail(...)" to report and leave in one step.
  void fail(int column, const std::string& what) {
    if (error_.empty()) error_ = std::string(name_) + ":" + std::to_string(line_) + ":" + std::to_string(column) + ": " + what;
  }

  // The numbers after a statement's word, `need` of them and at most `most`.
  std::optional<std::vector<double>> numbers(const std::vector<Token>& t, std::size_t need, std::size_t most) {
    // The token list must hold at least the statement's word, or this subtraction would wrap
    // around.
    if (t.size() - 1 < need) {
      fail(t[0].column, "'" + std::string(t[0].text) + "' needs " + std::to_string(need) + " number" + (need == 1 ? "" : "s"));
      return std::nullopt;
    }
    // The column reported is that of the first surplus value, which sits at index most + 1 because
    // index 0 is the word itself.
    if (t.size() - 1 > most) {
      fail(t[most + 1].column, "too many values for '" + std::string(t[0].text) + "'");
      return std::nullopt;
    }
    std::vector<double> v;
    for (std::size_t i = 1; i < t.size(); ++i) {
      auto n = to_number(t[i].text);
      if (!n) {
        fail(t[i].column, "'" + std::string(t[i].text) + "' is not a number");
        return std::nullopt;
      }
      v.push_back(*n);
    }
    return v;
  }

  // Both limits are inclusive. The error names the token as it was typed, not the parsed value.
  bool in_range(double v, double low, double high, const Token& t) {
    if (v >= low && v <= high) return true;
    fail(t.column, std::string(t.text) + " is out of range (" + number_text(low) + " to " + number_text(high) + ")");
    return false;
  }
  static std::string number_text(double v) {
    // to_string writes six decimals, so there is a point at which the trimming of zeros stops:
    // 8000.000000 becomes "8000." and then "8000", while 0.050000 becomes "0.05".
    std::string s = std::to_string(v);
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
  }

  // Settings go to the instrument opened last. The pointer is good only until another instrument
  // is appended, since the vector may move its elements.
  Instrument* instrument(const Token& t) {
    if (score_.instruments.empty()) {
      fail(t.column, "'" + std::string(t.text) + "' outside an instrument");
      return nullptr;
    }
    return &score_.instruments.back();
  }

  void statement(const std::vector<Token>& t) {
    // Blank and comment-only lines have no tokens and return before the pattern is closed, so they
    // may stand between the lines of a pattern.
    if (t.empty()) return;
    const std::string_view word = t[0].text;
    if (word[0] == '|') {
      pattern_line(t);
      return;
    }
    // Any statement other than a '|' line ends the current pattern; only "pattern" opens one again
    // below.
    pattern_open_ = false;
    if (word == "output") {
      if (t.size() != 2) return fail(t[0].column, "'output' needs one path");
      const std::filesystem::path out(t[1].text);
      // The path is tested part by part, so "a/../b" is refused but a file name that merely
      // contains two dots is accepted.
      if (out.is_absolute() || std::ranges::any_of(out, [](const auto& p) { return p == ".."; }))
        return fail(t[1].column, "the output must lie inside the output root");
      score_.output = std::string(t[1].text);
    } else if (word == "loop" || word == "oneshot") {
      if (t.size() != 1) return fail(t[1].column, "'" + std::string(word) + "' takes no value");
      score_.loop = word == "loop";
    } else if (word == "normalise") {
      if (t.size() != 2 || (t[1].text != "peak" && t[1].text != "off"))
        return fail(t[0].column, "'normalise' is peak or off");
      score_.normalise = t[1].text == "peak";
    } else if (word == "instrument") {
      if (t.size() != 2) return fail(t[0].column, "'instrument' needs one name");
      for (const Instrument& i : score_.instruments)
        if (i.name == t[1].text) return fail(t[1].column, "instrument '" + std::string(t[1].text) + "' is already defined");
      score_.instruments.emplace_back();
      score_.instruments.back().name = std::string(t[1].text);
    } else if (word == "wave") {
      wave(t);
    } else if (word == "pattern") {
      if (t.size() != 2) return fail(t[0].column, "'pattern' needs one name");
      if (find_pattern(t[1].text)) return fail(t[1].column, "pattern '" + std::string(t[1].text) + "' is already defined");
      patterns_.emplace_back();
      patterns_.back().name = std::string(t[1].text);
      pattern_open_ = true;
    } else if (word == "track") {
      track(t);
    } else {
      settings(t);
    }
  }

  // Handles the statements that are a word and numbers. The table gives how many numbers a word
  // takes and whether it needs an instrument; the chain below checks ranges and stores. Paired
  // values are stored only after all of them pass, so a bad second value leaves the first unset.
  void settings(const std::vector<Token>& t) {
    const std::string_view word = t[0].text;
    struct Setting {
      std::string_view word;
      std::size_t need, most;
      bool instrument;
    };
    // A new word needs a row here and a branch in the chain below. With a row alone it would be
    // accepted and have no effect.
    static constexpr std::array<Setting, 22> table = {{
        {"highpass", 1, 1, true},
        {"rate", 1, 1, false},      {"channels", 1, 1, false}, {"tempo", 1, 1, false},   {"steps", 1, 1, false},
        {"length", 1, 1, false},    {"quality", 1, 1, false},  {"seed", 1, 1, false},    {"loudness", 1, 1, false},
        {"delay", 2, 2, false},     {"reverb", 2, 2, false},   {"amp", 4, 4, true},      {"filter", 1, 2, true},
        {"fenv", 3, 3, true},       {"sweep", 2, 2, true},     {"vibrato", 2, 2, true},  {"glide", 1, 1, true},
        {"gain", 1, 1, true},       {"pan", 1, 1, true},       {"send", 2, 2, true},     {"hit", 0, 0, true},
        {"", 0, 0, false},
    }};
    const auto* s = std::ranges::find(table, word, &Setting::word);
    if (word.empty() || s == table.end()) return fail(t[0].column, "unknown statement '" + std::string(word) + "'");
    // Handled before the number parsing because its value is a pitch such as "c4"; the zeros in
    // its row are therefore not consulted.
    if (word == "hit") {
      Instrument* in = instrument(t[0]);
      if (!in) return;
      if (t.size() != 2) return fail(t[0].column, "'hit' needs one pitch");
      auto p = to_pitch(t[1].text);
      if (!p) return fail(t[1].column, "'" + std::string(t[1].text) + "' is not a pitch");
      in->hit = *p;
      return;
    }
    Instrument* in = nullptr;
    // Score-wide words skip this test, so they may also appear among an instrument's settings.
    if (s->instrument && !(in = instrument(t[0]))) return;
    auto v = numbers(t, s->need, s->most);
    if (!v) return;
    // Value i came from token i + 1, since token 0 is the word; range errors use this to point at
    // the right column.
    auto at = [&](std::size_t i) -> const Token& { return t[i + 1]; };
    auto check = [&](std::size_t i, double low, double high) { return in_range((*v)[i], low, high, at(i)); };
    if (word == "rate") {
      if (check(0, 8000, 192000)) score_.rate = static_cast<long>((*v)[0]);
    } else if (word == "channels") {
      if (check(0, 1, 2)) score_.channels = static_cast<int>((*v)[0]);
    } else if (word == "tempo") {
      if (check(0, 20, 400)) score_.tempo = (*v)[0];
    } else if (word == "steps") {
      if (check(0, 1, 100)) score_.steps = static_cast<int>((*v)[0]);
    } else if (word == "length") {
      if (check(0, 0.01, 600)) score_.length = (*v)[0];
    } else if (word == "quality") {
      if (check(0, -0.1, 1)) score_.quality = (*v)[0];
    } else if (word == "seed") {
      // The limit of 1e15 lies below 2 to the 53rd, so a double holds each whole seed in the range
      // exactly.
      if (check(0, 0, 1e15)) score_.seed = static_cast<std::uint64_t>((*v)[0]);
    } else if (word == "loudness") {
      if (check(0, -40, -3)) score_.loudness = (*v)[0];
    } else if (word == "delay") {
      if (check(0, 0.01, 4) && check(1, 0, 0.95)) score_.delay_beats = (*v)[0], score_.delay_feedback = (*v)[1];
    } else if (word == "reverb") {
      if (check(0, 0, 1) && check(1, 0, 1)) score_.reverb_size = (*v)[0], score_.reverb_damp = (*v)[1];
    } else if (word == "amp") {
      if (check(0, 0, 10) && check(1, 0, 10) && check(2, 0, 1) && check(3, 0, 10))
        in->attack = (*v)[0], in->decay = (*v)[1], in->sustain = (*v)[2], in->release = (*v)[3];
    } else if (word == "filter") {
      if (check(0, 20, 20000) && (v->size() < 2 || check(1, 0, 1)))
        in->cutoff = (*v)[0], in->resonance = v->size() > 1 ? (*v)[1] : 0.0;
    } else if (word == "highpass") {
      if (check(0, 20, 20000)) in->highpass = (*v)[0];
    } else if (word == "fenv") {
      if (check(0, -20000, 20000) && check(1, 0, 10) && check(2, 0.001, 10))
        in->filter_amount = (*v)[0], in->filter_attack = (*v)[1], in->filter_decay = (*v)[2];
    } else if (word == "sweep") {
      if (check(0, -48, 48) && check(1, 0.001, 10)) in->sweep = (*v)[0], in->sweep_time = (*v)[1];
    } else if (word == "vibrato") {
      if (check(0, 0, 80) && check(1, 0, 2)) in->vibrato_rate = (*v)[0], in->vibrato_depth = (*v)[1];
    } else if (word == "glide") {
      if (check(0, 0, 2)) in->glide = (*v)[0];
    } else if (word == "gain") {
      if (check(0, 0, 4)) in->gain = (*v)[0];
    } else if (word == "pan") {
      if (check(0, -1, 1)) in->pan = (*v)[0];
    } else if (word == "send") {
      if (check(0, 0, 1) && check(1, 0, 1)) in->delay_send = (*v)[0], in->reverb_send = (*v)[1];
    }
  }

  void wave(const std::vector<Token>& t) {
    Instrument* in = instrument(t[0]);
    if (!in) return;
    if (t.size() < 2) return fail(t[0].column, "'wave' needs a waveform");
    const std::string_view w = t[1].text;
    // Drops the word "wave" so that the waveform stands first. numbers() then counts only the
    // values after it and names the waveform in its messages, while t[2] and t[3] still give the
    // values' columns.
    std::vector<Token> rest(t.begin() + 1, t.end());
    if (w == "sine" || w == "triangle" || w == "saw" || w == "noise") {
      if (t.size() != 2) return fail(t[2].column, "'" + std::string(w) + "' takes no value");
      in->wave = w == "sine" ? Wave::Sine : w == "triangle" ? Wave::Triangle : w == "saw" ? Wave::Saw : Wave::Noise;
    } else if (w == "pulse") {
      auto v = numbers(rest, 1, 1);
      if (v && in_range((*v)[0], 0.05, 0.95, t[2])) in->wave = Wave::Pulse, in->duty = (*v)[0];
    } else if (w == "fm") {
      auto v = numbers(rest, 2, 2);
      if (v && in_range((*v)[0], 0.125, 16, t[2]) && in_range((*v)[1], 0, 20, t[3]))
        in->wave = Wave::Fm, in->fm_ratio = (*v)[0], in->fm_index = (*v)[1];
    } else {
      fail(t[1].column, "unknown waveform '" + std::string(w) + "' (sine, triangle, saw, pulse, noise or fm)");
    }
  }

  // The pointer is valid until the next pattern is appended. Null means the name is not defined
  // yet, which also catches a track placed before its pattern.
  Pattern* find_pattern(std::string_view name) {
    auto it = std::ranges::find(patterns_, name, &Pattern::name);
    return it == patterns_.end() ? nullptr : &*it;
  }

  // Steps after ':' in "c4:3", or 1.
  std::optional<int> step_count(std::string_view s, int column) {
    auto colon = s.find(':');
    if (colon == std::string_view::npos) return 1;
    int n = 0;
    auto digits = s.substr(colon + 1);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // The digits must fill the rest of the token, so "c4:" and "c4:3x" both fail.
    if (error != std::errc() || end != digits.data() + digits.size() || n < 1 || n > 256) {
      fail(column + static_cast<int>(colon) + 1, "a length is a whole number of steps from 1 to 256");
      return std::nullopt;
    }
    return n;
  }

  // Appends notes to the open pattern at its step position. The position carries over from line to
  // line, so a pattern may span several lines, and bars are skipped without affecting time.
  void pattern_line(const std::vector<Token>& t) {
    if (!pattern_open_) return fail(t[0].column, "notes outside a pattern");
    Pattern& p = patterns_.back();
    for (const Token& token : t) {
      std::string_view s = token.text;
      int column = token.column;
      while (!s.empty() && s[0] == '|') s.remove_prefix(1), ++column;
      // A lone bar is empty once its '|' characters are stripped and takes up no step.
      if (s.empty()) continue;
      double velocity = 0.8;
      // An accent may follow the length, as in "c4:3!". It has to come off before step_count(),
      // which accepts digits only after the colon.
      if (s.back() == '!') velocity = 1.0, s.remove_suffix(1);
      else if (s.back() == '?') velocity = 0.5, s.remove_suffix(1);
      auto count = step_count(s, column);
      if (!count) return;
      std::string_view head = s.substr(0, s.find(':'));
      // The accent may also stand before the length. In "c4!:2" the count is 2, head is "c4!", and
      // this leaves "c4" at velocity 1.0.
      if (!head.empty() && (head.back() == '!' || head.back() == '?')) {
        velocity = head.back() == '!' ? 1.0 : 0.5;
        head.remove_suffix(1);
      }
      if (head == ".") {
        p.steps += *count;
      } else if (head == "-") {
        // A tie lengthens the last note only if that note ends exactly here. "c4 - -" gives one
        // note of 3 steps, while "c4 . -" leaves the note at 1 step and the dash acts as a rest.
        // The values are small whole numbers, so comparing doubles exactly works.
        if (!p.notes.empty() && p.notes.back().start + p.notes.back().length == p.steps) p.notes.back().length += *count;
        p.steps += *count;
      } else {
        int pitch = -1;
        if (head == "x") {
          pitch = -1;  // the instrument's hit, resolved by the track
        } else if (auto n = to_pitch(head)) {
          pitch = *n;
        } else {
          return fail(column, "'" + std::string(token.text) + "' is not a note (a pitch such as c4 or f#3, x, '-' or '.')");
        }
        p.notes.push_back({.start = static_cast<double>(p.steps), .length = static_cast<double>(*count), .pitch = pitch,
                           .velocity = velocity});
        p.steps += *count;
      }
    }
  }

  // Copies the patterns' notes end to end into one list, converting steps to beats. The copies are
  // final: step size, pattern contents and the instrument's hit pitch are read here, so changing
  // them later does not affect this track.
  void track(const std::vector<Token>& t) {
    if (t.size() < 3) return fail(t[0].column, "'track' needs an instrument and at least one pattern");
    auto in = std::ranges::find(score_.instruments, t[1].text, &Instrument::name);
    if (in == score_.instruments.end()) return fail(t[1].column, "no instrument '" + std::string(t[1].text) + "'");
    Track track;
    // An index rather than a pointer, because the instrument list may still grow and move.
    track.instrument = static_cast<std::size_t>(in - score_.instruments.begin());
    // Length of a step in beats; with 4 steps to a beat it is 0.25. The tempo is not involved
    // until rendering, so it may be set after the track.
    const double step = 1.0 / score_.steps;
    for (std::size_t i = 2; i < t.size(); ++i) {
      std::string_view name = t[i].text;
      int repeat = 1;
      if (auto star = name.find('*'); star != std::string_view::npos) {
        auto digits = name.substr(star + 1);
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), repeat);
        if (error != std::errc() || end != digits.data() + digits.size() || repeat < 1 || repeat > 64)
          return fail(t[i].column + static_cast<int>(star) + 1, "a repeat is a whole number from 1 to 64");
        name = name.substr(0, star);
      }
      const Pattern* p = find_pattern(name);
      if (!p) return fail(t[i].column, "no pattern '" + std::string(name) + "'");
      // Refusing empty patterns means that each accepted pattern adds time to the track.
      if (p->steps == 0) return fail(t[i].column, "pattern '" + std::string(name) + "' is empty");
      for (int r = 0; r < repeat; ++r) {
        for (Note n : p->notes) {
          // track.length is where this repeat begins. With 16 steps at 0.25 beats, the first pass
          // starts at beat 0 and the second at beat 4.
          n.start = track.length + n.start * step;
          n.length *= step;
          if (n.pitch < 0) n.pitch = in->hit;
          track.notes.push_back(n);
        }
        track.length += p->steps * step;
      }
    }
    score_.tracks.push_back(std::move(track));
  }

  void finish() {
    line_ = 0;
    if (score_.output.empty()) return fail(1, "no output line");
    if (score_.tracks.empty()) return fail(1, "no track");
  }

  // A view of the caller's text, which must stay alive while run() works.
  std::string_view text_;
  std::string_view name_;
  int line_ = 0;
  std::string error_;
  Score score_;
  std::vector<Pattern> patterns_;
  // Whether '|' lines are allowed now. While it is true, patterns_ is not empty and its last
  // element receives the notes.
  bool pattern_open_ = false;
};


// The band-limiting correction at a waveform's jump (polyBLEP).
double blep(double t, double dt) {
  // t is the phase from 0 to 1 and dt its step per sample. The result is -1 right after the jump
  // and fades to 0 one step later; before the jump it climbs from 0 to 1. Added or subtracted by
  // the oscillator, it turns a one-sample jump into a short curve.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

// Equal temperament from 440 Hz at pitch 69, so 81 gives 880 Hz. Fractions are meaningful, as
// sweeps, glides and vibrato produce them.
double frequency(double pitch) { return 440.0 * std::pow(2.0, (pitch - 69.0) / 12.0); }

}  // namespace

std::expected<Score, std::string> parse_score(std::string_view text, std::string_view name) {
  return Parser(text, name).run();
}

// The amplitude envelope: linear attack to 1, a curved decay reaching the
// sustain level exactly `decay` later, and a curved release after the gate.
double amplitude(const Instrument& in, double t, double gate) {
  // The level while the gate is open. A zero attack skips the division, as u is never below 0.
  // With attack 0.1, decay 0.2 and sustain 0.5, at u = 0.2 x is 0.5 and the level is 0.5 + 0.5 *
  // 0.25 = 0.625.
  auto held = [&](double u) {
    if (u < in.attack) return u / in.attack;
    const double x = (u - in.attack) / std::max(in.decay, 1e-9);
    if (x >= 1.0) return in.sustain;
    return in.sustain + (1.0 - in.sustain) * (1.0 - x) * (1.0 - x);
  };
  if (t < gate) return held(t);
  // The release starts from the level reached at the gate's end, so a note let go in mid-attack
  // fades from there without jumping to the sustain level. The small floor prevents division by a
  // zero release.
  const double y = (t - gate) / std::max(in.release, 1e-9);
  return y >= 1.0 ? 0.0 : held(gate) * (1.0 - y) * (1.0 - y);
}

namespace {

struct Bus {
  std::vector<double> left, right;
  explicit Bus(std::size_t n) : left(n, 0.0), right(n, 0.0) {}
};

// Adds one note to the mix and the sends, which must all have the same length. Oscillator and
// filter state start fresh for each note; only the noise generator carries on from one voice to
// the next.
void voice(const Score& s, const Instrument& in, const Note& n, double previous_pitch, Noise& noise, Bus& dry,
           std::vector<double>& delay_in, std::vector<double>& reverb_in) {
  const double rate = static_cast<double>(s.rate);
  const double beat = 60.0 / s.tempo;
  const double gate = n.length * beat;
  const auto first = static_cast<std::size_t>(std::llround(n.start * beat * rate));
  const std::size_t total = dry.left.size();
  if (first >= total) return;
  // The voice lasts through its release plus one sample, cut short at the end of the buffers so
  // that the writes below stay inside them.
  const std::size_t count = std::min(total - first, static_cast<std::size_t>((gate + in.release) * rate) + 1);
  // Constant-power panning: -1 gives left 1 and right 0, and 0 gives about 0.707 on both sides, so
  // the squares add up to 1.
  const double angle = (in.pan + 1.0) * pi / 4.0;
  const double to_left = std::cos(angle), to_right = std::sin(angle);
  // Resonance 0 gives 2 and resonance 1 gives 0.06. It stays above zero, so the filter rings
  // longer with resonance but still dies away.
  const double k = 2.0 - 1.94 * in.resonance;  // the filter's damping
  double phase = 0, mod_phase = 0, ic1 = 0, ic2 = 0, g = 0;
  double last_pitch = -1.0, f = 0.0;
  // A fixed high-pass (Butterworth, same trapezoidal form) for thin sounds.
  const double h_g = std::tan(pi * std::min(in.highpass, rate * 0.45) / rate);
  // The high-pass has no envelope, so its coefficients are worked out once per note. The cutoff is
  // capped at 0.45 of the rate because the tangent runs to infinity at half the rate.
  const double h_a1 = 1.0 / (1.0 + h_g * (h_g + std::numbers::sqrt2));
  double hc1 = 0, hc2 = 0;
  // A cutoff of 19999 Hz or more with no filter envelope bypasses the low-pass, and its resonance
  // with it.
  const bool filtered = in.cutoff < 19999.0 || in.filter_amount != 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / rate;
    double pitch = n.pitch;
    // exp(-4.6) is about 0.01, so the sweep has one hundredth of its offset left after sweep_time:
    // a 12 semitone sweep is then 0.12 semitones away.
    if (in.sweep != 0) pitch += in.sweep * std::exp(-t * 4.6 / in.sweep_time);
    // Starts exactly on the previous note's pitch and moves in a straight line to its own.
    if (in.glide > 0 && t < in.glide) pitch += (previous_pitch - n.pitch) * (1.0 - t / in.glide);
    // The vibrato grows to full depth over the first quarter second.
    if (in.vibrato_depth > 0) pitch += in.vibrato_depth * std::min(1.0, t / 0.25) * std::sin(2 * pi * in.vibrato_rate * t);
    if (pitch != last_pitch) last_pitch = pitch, f = frequency(pitch);  // most notes hold one pitch
    // Limits the phase step to half a cycle per sample, the highest frequency the rate can carry.
    const double dt = std::min(f / rate, 0.5);
    const double env = amplitude(in, t, gate);
    double x = 0;
    switch (in.wave) {
      case Wave::Sine: x = std::sin(2 * pi * phase); break;
      case Wave::Triangle: x = 1.0 - 4.0 * std::fabs(phase - 0.5); break;
      case Wave::Saw: x = 2.0 * phase - 1.0 - blep(phase, dt); break;
      case Wave::Pulse: {
        // Moves the falling edge at duty to phase 0, where blep() expects a jump. The two
        // corrections have opposite signs because one edge rises and the other falls.
        double shifted = phase + 1.0 - in.duty;
        shifted -= std::floor(shifted);
        x = (phase < in.duty ? 1.0 : -1.0) + blep(phase, dt) - blep(shifted, dt);
        // The mean of a pulse is duty minus (1 - duty). At duty 0.25 that is -0.5, so the wave
        // then swings between 1.5 and -0.5.
        x -= 2.0 * in.duty - 1.0;  // no DC
        break;
      }
      case Wave::Noise: x = noise.white(); break;
      case Wave::Fm:
        // The modulation depth follows the envelope between 0.3 and 1 times the index, so the tone
        // grows plainer as the note fades.
        x = std::sin(2 * pi * phase + in.fm_index * (0.3 + 0.7 * env) * std::sin(2 * pi * mod_phase));
        mod_phase += dt * in.fm_ratio;
        mod_phase -= std::floor(mod_phase);
        break;
    }
    phase += dt;
    // Keeps the phase in the 0 to 1 range that the waveforms and blep() rely on.
    phase -= std::floor(phase);
    if (filtered) {
      // The cutoff is refreshed on every eighth sample. Sample 0 is one of them, so g is set
      // before its first use.
      if (i % 8 == 0) {
        double fe = 0;
        if (in.filter_amount != 0.0)
          fe = t < in.filter_attack ? t / in.filter_attack : std::exp(-(t - in.filter_attack) * 4.6 / in.filter_decay);
        // A negative amount pulls the cutoff down. The clamp keeps the sum above 20 Hz and clear
        // of the point where the tangent blows up.
        const double cutoff = std::clamp(in.cutoff + in.filter_amount * fe, 20.0, rate * 0.45);
        g = std::tan(pi * cutoff / rate);
      }
      // A state-variable low-pass (trapezoidal), stable under fast sweeps.
      const double a1 = 1.0 / (1.0 + g * (g + k));
      // v1 is the band-pass output and v2 the low-pass. Each stored state becomes twice the new
      // output minus the old state, so both outputs must be computed before either state is
      // replaced.
      const double v1 = a1 * ic1 + g * a1 * (x - ic2);
      const double v2 = ic2 + g * v1;
      ic1 = 2.0 * v1 - ic1;
      ic2 = 2.0 * v2 - ic2;
      x = v2;
    }
    if (in.highpass > 0) {
      const double v1 = h_a1 * (hc1 + h_g * (x - hc2));
      const double v2 = hc2 + h_g * v1;
      hc1 = 2.0 * v1 - hc1;
      hc2 = 2.0 * v2 - hc2;
      // What remains after taking the band-pass and low-pass parts from the input is the
      // high-pass.
      x = x - std::numbers::sqrt2 * v1 - v2;
    }
    // The envelope acts after the filters, so any filter ringing fades with the note. The sends
    // take this value before panning and are therefore mono.
    const double y = x * env * n.velocity * in.gain;
    dry.left[first + i] += y * to_left;
    dry.right[first + i] += y * to_right;
    delay_in[first + i] += y * in.delay_send;
    reverb_in[first + i] += y * in.reverb_send;
  }
}

// A ping-pong delay whose repeats darken.
void add_delay(const Score& s, const std::vector<double>& in, Bus& out) {
  // The length is used as a modulus and must not be 0. The parser's limits give at least 12
  // samples: 0.01 beats at tempo 400 and rate 8000.
  const auto length = static_cast<std::size_t>(std::llround(s.delay_beats * 60.0 / s.tempo * static_cast<double>(s.rate)));
  std::vector<double> left(length, 0.0), right(length, 0.0);
  double tone_l = 0, tone_r = 0;
  for (std::size_t i = 0, at = 0; i < in.size(); ++i, at = (at + 1) % length) {
    // Both cells are read before either is written, so they hold what was stored one delay length
    // ago.
    const double from_left = left[at], from_right = right[at];
    // Each side feeds the other through a one-pole low-pass. Input enters on the left only, so a
    // click is heard left after one delay length, right after two, then left again, each time
    // duller and quieter.
    tone_l += 0.35 * (from_right - tone_l);
    tone_r += 0.35 * (from_left - tone_r);
    left[at] = in[i] + s.delay_feedback * tone_l;
    right[at] = s.delay_feedback * tone_r;
    out.left[i] += from_left;
    out.right[i] += from_right;
  }
}

// A Schroeder-Moorer reverberator: eight damped combs and four all-passes a
// side, the right side's delays a little longer for width.
void add_reverb(const Score& s, const std::vector<double>& in, Bus& out) {
  // Delay lengths in samples at 44100 Hz, scaled below to the score's rate. At 48000 Hz the first
  // left comb, 1116, becomes 1214.
  static constexpr std::array<int, 8> combs = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
  static constexpr std::array<int, 4> passes = {556, 441, 341, 225};
  const double scale = static_cast<double>(s.rate) / 44100.0;
  // Runs from 0.7 to 0.98. Staying below 1 is what makes the reverb tail die away.
  const double feedback = 0.7 + 0.28 * s.reverb_size, damp = s.reverb_damp;
  for (int side = 0; side < 2; ++side) {
    std::vector<double>& target = side == 0 ? out.left : out.right;
    std::vector<double> wet(in.size(), 0.0);
    for (int c : combs) {
      std::vector<double> line(static_cast<std::size_t>((c + 23 * side) * scale), 0.0);
      double store = 0;
      for (std::size_t i = 0, at = 0; i < in.size(); ++i, at = (at + 1) % line.size()) {
        const double y = line[at];
        // A low-pass inside the loop, so high frequencies fade sooner. At damp 1 store stays 0,
        // nothing recirculates and each comb gives a single echo.
        store = y * (1 - damp) + store * damp;
        line[at] = in[i] * 0.015 + store * feedback;
        // The combs run side by side on the same input and their outputs are summed; the
        // all-passes below run one after another on that sum.
        wet[i] += y;
      }
    }
    for (int p : passes) {
      std::vector<double> line(static_cast<std::size_t>((p + 23 * side) * scale), 0.0);
      for (std::size_t i = 0, at = 0; i < wet.size(); ++i, at = (at + 1) % line.size()) {
        const double b = line[at];
        // The delay line must be written first, because the next statement overwrites wet[i],
        // which it reads.
        line[at] = wet[i] + b * 0.5;
        wet[i] = b - wet[i];
      }
    }
    for (std::size_t i = 0; i < in.size(); ++i) target[i] += wet[i];
  }
}

// Lowers the peaks of interleaved samples to `ceiling` with a gain that
// starts falling 2 ms before each peak and recovers over 60 ms, so a peak is
// turned down rather than flattened; nothing else changes.
void limit_peaks(std::vector<double>& out, int channels, long rate, double ceiling) {
  const std::size_t frames = out.size() / static_cast<std::size_t>(channels);
  // One gain per frame, shared by the channels, so turning down a peak on one side does not shift
  // the stereo image.
  std::vector<double> gain(frames, 1.0);
  for (std::size_t i = 0; i < frames; ++i) {
    double level = 0;
    for (int c = 0; c < channels; ++c) level = std::max(level, std::fabs(out[i * channels + c]));
    if (level > ceiling) gain[i] = ceiling / level;
  }
  // The factor by which a gain reduction shrinks per sample; over 2 ms it falls to about 37
  // percent.
  const double attack = std::exp(-1.0 / (0.002 * static_cast<double>(rate)));
  const double release = std::exp(-1.0 / (0.06 * static_cast<double>(rate)));
  // Runs backwards to spread each reduction to the samples before it, then the next loop runs
  // forwards for the recovery. If gain[i] is 0.5, the frame before gets at most 1 - 0.5 * attack.
  // Both passes only lower gains, so no frame rises above the ceiling again.
  for (std::size_t i = frames; i-- > 1;) gain[i - 1] = std::min(gain[i - 1], 1.0 - (1.0 - gain[i]) * attack);
  for (std::size_t i = 1; i < frames; ++i) gain[i] = std::min(gain[i], 1.0 - (1.0 - gain[i - 1]) * release);
  for (std::size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) out[i * channels + c] *= gain[i];
}

// One-shots: to the score's loudness (integrated, LUFS), so that every effect
// stands the same distance above the music, with their true peaks held at
// the ceiling by the limiter. Limiting costs loudness, so the gain is found
// again until both hold.
void to_loudness(std::vector<double>& out, int channels, long rate, double target) {
  const auto measure = [&](const std::vector<double>& samples) {
    const std::vector<float> f(samples.begin(), samples.end());
    return std::pair{integrated_loudness(f, channels, rate), true_peak(f, channels)};
  };
  const double start = measure(out).first;
  // Silence has no useful loudness to scale from, so it is left as it is.
  if (start <= SILENCE_LUFS) return;
  // A sound measured at -22 with a target of -16 needs 6 dB, a gain of about 2.
  double gain = std::pow(10.0, (target - start) / 20.0);
  double ceiling = std::pow(10.0, TRUE_PEAK_RENDERED / 20.0);
  std::vector<double> shaped;
  for (int round = 0; round < 12; ++round) {
    // Each round starts again from the untouched input, so limiting is applied once and does not
    // pile up. After the twelfth round the last attempt is kept, whether or not both conditions
    // hold.
    shaped = out;
    for (double& v : shaped) v *= gain;
    limit_peaks(shaped, channels, rate, ceiling);
    const auto [loudness, peak] = measure(shaped);
    const bool peak_held = peak <= TRUE_PEAK_RENDERED + 0.01;
    if (peak_held && std::fabs(loudness - target) < 0.05) break;
    // The limiter sees sample values only, while the true peak may lie between them. Lowering the
    // limiter's ceiling by the measured excess makes up the difference.
    if (!peak_held) ceiling *= std::pow(10.0, (TRUE_PEAK_RENDERED - peak) / 20.0);
    gain *= std::pow(10.0, (target - loudness) / 20.0);
  }
  out = std::move(shaped);
}

}  // namespace

// Plays all tracks into one mix, adds the effects, then folds down, shapes and levels the result.
// The order matters: levels are measured on the final channel layout, after the fades or DC
// removal.
Rendering render(const Score& s) {
  const double rate = static_cast<double>(s.rate);
  const double beat = 60.0 / s.tempo;
  double beats = 0, tail = 0;
  for (const Track& t : s.tracks) beats = std::max(beats, t.length);
  for (const Instrument& in : s.instruments) tail = std::max(tail, in.release);
  // A loop plays its arrangement twice and keeps the second pass, which
  // begins with the first pass's tails, so the seam is where it would be.
  const double passes = s.loop ? 2.0 : 1.0;
  // At tempo 120, 8 beats last 4 s. A one-shot with a longest release of 0.5 s then gets 4.9 s
  // unless the score sets a length; a loop renders 8 s and keeps 4, ignoring the set length.
  const double seconds = s.loop ? beats * beat * 2.0 : s.length > 0 ? s.length : beats * beat + tail + 0.4;
  const auto total = static_cast<std::size_t>(std::llround(seconds * rate));
  Bus mix(total);
  std::vector<double> delay_in(total, 0.0), reverb_in(total, 0.0);
  Noise noise{s.seed};
  for (double pass = 0; pass < passes; ++pass) {
    for (const Track& t : s.tracks) {
      const Instrument& in = s.instruments[t.instrument];
      // The first note glides from the track's last one, so the glide is also right where a loop
      // wraps around.
      double previous = t.notes.empty() ? 69 : t.notes.back().pitch;
      for (Note n : t.notes) {
        // Passes are spaced by the longest track, so shorter tracks stay silent until the next
        // pass starts.
        n.start += pass * beats;
        voice(s, in, n, previous, noise, mix, delay_in, reverb_in);
        previous = n.pitch;
      }
    }
  }
  // The effects run over both passes of a loop without a break, which carries echoes from the
  // first pass into the half that is kept.
  add_delay(s, delay_in, mix);
  add_reverb(s, reverb_in, mix);

  const std::size_t first = s.loop ? total / 2 : 0;
  const std::size_t frames = total - first;
  std::vector<double> out(frames * static_cast<std::size_t>(s.channels));
  for (std::size_t i = 0; i < frames; ++i) {
    if (s.channels == 2) {
      out[2 * i] = mix.left[first + i];
      out[2 * i + 1] = mix.right[first + i];
    } else {
      // The factor balances the pan law: a centred note has about 0.707 on each side and comes
      // back at 1.
      out[i] = (mix.left[first + i] + mix.right[first + i]) * std::numbers::sqrt2 / 2.0;
    }
  }
  if (!s.loop) {
    // Two-millisecond fades, so a one-shot starts and stops without a click.
    const std::size_t fade = std::min(frames / 2, static_cast<std::size_t>(0.002 * rate));
    for (std::size_t i = 0; i < fade; ++i) {
      const double g = static_cast<double>(i) / static_cast<double>(fade);
      for (int c = 0; c < s.channels; ++c) {
        out[i * s.channels + c] *= g;
        out[(frames - 1 - i) * s.channels + c] *= g;
      }
    }
  }
  // Remove any DC the envelopes and filters left.
  for (int c = 0; c < s.channels; ++c) {
    double sum = 0;
    for (std::size_t i = c; i < out.size(); i += s.channels) sum += out[i];
    // Only loops are shifted. Subtracting a mean from a one-shot would lift its faded ends off
    // zero and bring back the click.
    if (s.loop) {
      const double mean = sum / static_cast<double>(frames);
      for (std::size_t i = c; i < out.size(); i += s.channels) out[i] -= mean;
    }
  }
  const double ceiling = std::pow(10.0, TRUE_PEAK_RENDERED / 20.0);
  if (s.normalise && s.loop) {
    // Music: to a common loudness, then a soft limiter above a knee.
    double energy = 0;
    for (double v : out) energy += v * v;
    const double rms = std::sqrt(energy / static_cast<double>(std::max<std::size_t>(out.size(), 1)));
    // Here the loudness is a plain RMS level: -20 means 0.1, so an RMS of 0.05 gets a gain of 2.
    // Pure silence keeps a gain of 1.
    const double gain = rms > 0 ? std::pow(10.0, s.loudness / 20.0) / rms : 1.0;
    const double knee = 0.6 * ceiling, room = ceiling - knee;
    for (double& v : out) {
      const double a = std::fabs(v * gain);
      // Above the knee the excess is squeezed into the remaining room and approaches the ceiling
      // without passing it. With a ceiling of 1, knee 0.6 and room 0.4, a level of 1.0 becomes
      // about 0.905.
      const double limited = a <= knee ? a : knee + room * std::tanh((a - knee) / room);
      v = std::copysign(limited, v);
    }
    // Then to the ceiling by the true peak, which lies between the samples.
    const double peak = std::pow(10.0, true_peak(std::vector<float>(out.begin(), out.end()), s.channels) / 20.0);
    // Scales in both directions, so the true peak lands on the ceiling and the final loudness may
    // differ from the target. Silence is skipped.
    if (peak > 0)
      for (double& v : out) v *= ceiling / peak;
  }
  if (s.normalise && !s.loop) to_loudness(out, s.channels, s.rate, s.loudness);
  Rendering r{.rate = s.rate, .channels = s.channels, .samples = std::vector<float>(out.size())};
  // With normalising off nothing has limited the mix, so samples beyond full scale are cut here.
  for (std::size_t i = 0; i < out.size(); ++i) r.samples[i] = static_cast<float>(std::clamp(out[i], -1.0, 1.0));
  return r;
}

namespace {

// Appends the finished pages to out. Without flush, libogg hands out a page only once it has
// gathered enough data; with it, the remaining packets are forced out. A page points into the
// stream's own memory, so it is copied before the next call.
void write_pages(ogg_stream_state& stream, std::string& out, bool flush) {
  ogg_page page;
  while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
    out.append(reinterpret_cast<const char*>(page.header), static_cast<std::size_t>(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), static_cast<std::size_t>(page.body_len));
  }
}

}  // namespace

std::expected<std::string, std::string> encode_vorbis(const Rendering& r, double quality) {
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, r.channels, r.rate, static_cast<float>(quality)) != 0) {
    // Only the info structure exists at this point, so it is all there is to release.
    vorbis_info_clear(&info);
    return std::unexpected("the encoder refuses rate " + std::to_string(r.rate) + " at quality " + std::to_string(quality));
  }
  std::string out;
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  // A fixed serial number keeps this field from making the bytes differ between runs.
  ogg_stream_init(&stream, 0x71617274);  // "qart"
  ogg_packet header, header_comment, header_code;
  vorbis_analysis_headerout(&dsp, &comment, &header, &header_comment, &header_code);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &header_comment);
  ogg_stream_packetin(&stream, &header_code);
  // Flushing here makes the audio start on a fresh page, as Ogg Vorbis requires.
  write_pages(stream, out, true);

  constexpr std::size_t chunk = 1024;
  const std::size_t frames = r.frames();
  std::size_t at = 0;
  bool finished = false;
  while (!finished) {
    // 2500 frames go in as 1024, 1024, 452 and then 0, and that last empty write tells the encoder
    // that the input is over.
    const std::size_t n = std::min(chunk, frames - at);
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
      // The encoder wants one array per channel, while the rendering is interleaved.
      for (std::size_t i = 0; i < n; ++i)
        for (int c = 0; c < r.channels; ++c) buffer[c][i] = r.samples[(at + i) * r.channels + c];
      at += n;
    }
    vorbis_analysis_wrote(&dsp, static_cast<int>(n));  // 0 marks the end
    // One write may yield no block or several, so both loops drain what is ready before more input
    // goes in.
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        write_pages(stream, out, false);
        if (packet.e_o_s) finished = true;
      }
    }
    // Ends the loop after the empty write even if no packet carried the end mark, so the end is
    // signalled once.
    if (n == 0) finished = true;
  }
  write_pages(stream, out, true);
  // Released in reverse order of setup; info goes last because the encoder state refers to it.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

namespace {

// A read position over bytes in memory, standing in for a file in the decoder's callbacks.
struct Bytes {
  std::string_view bytes;
  std::size_t at = 0;
};

std::size_t read_bytes(void* out, std::size_t size, std::size_t count, void* source) {
  auto* b = static_cast<Bytes*>(source);
  // Follows fread: it counts whole items, and 0 tells the decoder that the data has ended. The
  // test for size 0 avoids a division by zero.
  const std::size_t n = size == 0 ? 0 : std::min(count, (b->bytes.size() - b->at) / size);
  std::copy_n(b->bytes.data() + b->at, n * size, static_cast<char*>(out));
  b->at += n * size;
  return n;
}

}  // namespace

std::expected<Rendering, std::string> decode_vorbis(std::string_view bytes) {
  Bytes source{bytes};
  OggVorbis_File file;
  // Without a seek function the decoder treats the source as a plain stream and reads it front to
  // back. There is no close function because the bytes belong to the caller.
  const ov_callbacks callbacks{read_bytes, nullptr, nullptr, nullptr};
  if (ov_open_callbacks(&source, &file, nullptr, 0, callbacks) != 0) return std::unexpected("not an Ogg Vorbis file");
  const vorbis_info* info = ov_info(&file, -1);
  Rendering r{.rate = info->rate, .channels = info->channels, .samples = {}};
  for (;;) {
    float** pcm = nullptr;
    int section = 0;
    const long n = ov_read_float(&file, &pcm, 4096, &section);
    // A hole is a gap in the data; decoding can go on after it. Zero means the end, and any other
    // negative code also stops the loop, returning what was decoded so far.
    if (n == OV_HOLE) continue;
    if (n <= 0) break;
    for (long i = 0; i < n; ++i)
      for (int c = 0; c < r.channels; ++c) r.samples.push_back(pcm[c][i]);
  }
  ov_clear(&file);
  return r;
}

// Lossy coding moves the peaks, so the encoded bytes are decoded and measured instead of trusting
// the input's peak. Each retry scales the source samples, not the decoded ones, so coding losses
// don't build up.
std::expected<std::string, std::string> encode_under_ceiling(const Rendering& r, double quality) {
  Rendering scaled = r;
  for (int attempt = 0;; ++attempt) {
    auto bytes = encode_vorbis(scaled, quality);
    if (!bytes) return bytes;
    auto decoded = decode_vorbis(*bytes);
    if (!decoded) return std::unexpected(decoded.error());
    const double peak = true_peak(decoded->samples, decoded->channels);
    if (peak <= TRUE_PEAK_ENCODED) return bytes;
    // Attempts count from 0, so this gives up after nine encodings.
    if (attempt == 8) return std::unexpected("the encoding still peaks at " + std::to_string(peak) + " dBTP");
    // A little past the excess, so the next encoding rarely needs another.
    const auto gain = static_cast<float>(std::pow(10.0, (TRUE_PEAK_ENCODED - 0.05 - peak) / 20.0));
    for (float& v : scaled.samples) v *= gain;
  }
}

}  // namespace sound
