// A recursive-descent JSON reader that records where each value starts and
// ends, so that record readers can report errors at the offending character.
#include "qartore/json/reader.hpp"

#include "qartore/core/utf8.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

namespace qartore::json {
namespace {

// Makes one forward pass over the text. `index_` is the next unread byte, and each reading method
// leaves it just past what it consumed, which is what makes consumed_pos() the end of the latest
// token. There is no recovery: an error returns through all levels and leaves the stacks as they
// were, so one Parser serves one document.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // The top value sits at depth 0, inside no container. Only white space may follow it; `1 2`
  // fails at column 3.
  Result<Value> document() {
    auto v = value(0);
    if (!v) return v;
    skip_ws();
    if (index_ < text_.size()) return fail("trailing characters", peek_pos());
    return v;
  }

 private:
  // Where an error about the character at `index_` is reported.
  Position peek_pos() const {
    // At the end there is no character to point at, so the last consumed one is reported.
    if (index_ >= text_.size()) return consumed_pos();
    // Columns count from 1 and in bytes, so a two-byte UTF-8 character advances them by two.
    return {line_, static_cast<std::uint32_t>(index_ - line_start_ + 1)};
  }
  // Where an error about what was consumed so far is reported: its last character.
  Position consumed_pos() const { return {line_, static_cast<std::uint32_t>(index_ - line_start_)}; }

  bool at_end() const { return index_ >= text_.size(); }
  char peek() const { return text_[index_]; }

  // The only place that advances `line_`. That is enough because no accepted token holds a raw
  // newline: strings refuse bytes below 0x20. Right after a newline `index_` equals `line_start_`,
  // so consumed_pos() gives column 0.
  void skip_ws() {
    while (index_ < text_.size()) {
      char c = text_[index_];
      if (c == ' ' || c == '\t' || c == '\r') {
        ++index_;
      } else if (c == '\n') {
        ++index_;
        ++line_;
        line_start_ = index_;
      } else {
        break;
      }
    }
  }

  // `depth` is the number of containers around the value; array() and object() pass one more to
  // their contents.
  Result<Value> value(int depth) {
    skip_ws();
    if (at_end()) return fail("EOF while parsing a value", consumed_pos());
    // Taken after the white space, so the span begins at the value's first character.
    const Position start = peek_pos();
    Result<Value> out;
    switch (peek()) {
      case '{': out = object(depth); break;
      case '[': out = array(depth); break;
      case '"': {
        auto s = string();
        if (!s) return std::unexpected(s.error());
        // The view may point into `unescaped_`, so the value is built before another string is
        // read.
        out = Value::string(*s);
        break;
      }
      case 't': out = literal("true", Value::boolean(true)); break;
      case 'f': out = literal("false", Value::boolean(false)); break;
      case 'n': out = literal("null", Value::null()); break;
      default:
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) {
          out = number();
        } else {
          return fail("expected value", peek_pos());
        }
    }
    // Nothing past the value has been consumed yet, so its last character is the end: `42` after
    // two spaces spans columns 3 to 4.
    if (out) out->set_span(start, consumed_pos());
    return out;
  }

  // Checks only the word itself. In `truex` the literal succeeds, and the `x` is refused by
  // whatever reads next. A wrong letter is reported at its own place: `trux` fails at column 4.
  Result<Value> literal(std::string_view word, Value v) {
    for (char expected : word) {
      if (at_end()) return fail("EOF while parsing a value", consumed_pos());
      if (peek() != expected) {
        ++index_;
        return fail("expected ident", consumed_pos());
      }
      ++index_;
    }
    return v;
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  // Checks the JSON grammar by hand first, because from_chars alone would accept forms such as
  // `01` or `1.`. Then the token becomes a 64-bit integer if it has no fraction or exponent and
  // fits, else a float.
  Result<Value> number() {
    const size_t begin = index_;
    bool negative = false;
    if (peek() == '-') {
      negative = true;
      ++index_;
    }
    if (at_end()) return fail("EOF while parsing a value", consumed_pos());
    if (!is_digit(peek())) return fail("invalid number", peek_pos());
    const size_t int_begin = index_;
    if (peek() == '0') {
      ++index_;
      // A leading zero must stand alone, so `01` fails at its second digit while `0` and `0.5` go
      // on.
      if (!at_end() && is_digit(peek())) return fail("invalid number", peek_pos());
    } else {
      while (!at_end() && is_digit(peek())) ++index_;
    }
    const size_t int_end = index_;
    bool is_float = false;
    if (!at_end() && peek() == '.') {
      is_float = true;
      ++index_;
      if (at_end()) return fail("EOF while parsing a value", consumed_pos());
      if (!is_digit(peek())) return fail("invalid number", peek_pos());
      while (!at_end() && is_digit(peek())) ++index_;
    }
    // Saturated well inside 64 bits, so that adding any digit count cannot
    // overflow: a million-digit number with a huge exponent keeps its magnitude.
    constexpr std::int64_t exponent_cap = 100'000'000'000'000'000;
    std::int64_t exponent = 0;
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      is_float = true;
      ++index_;
      bool exp_negative = false;
      if (!at_end() && (peek() == '+' || peek() == '-')) {
        exp_negative = peek() == '-';
        ++index_;
      }
      if (at_end()) return fail("EOF while parsing a value", consumed_pos());
      if (!is_digit(peek())) return fail("invalid number", peek_pos());
      while (!at_end() && is_digit(peek())) {
        // Below the cap, one more digit gives at most 999'999'999'999'999'999, which still fits in
        // 64 bits before min() lowers it to the cap. Further digits are consumed but change
        // nothing.
        if (exponent < exponent_cap) exponent = std::min<std::int64_t>(exponent * 10 + (peek() - '0'), exponent_cap);
        ++index_;
      }
      if (exp_negative) exponent = -exponent;
    }
    const std::string_view token = text_.substr(begin, index_ - begin);
    if (!is_float) {
      // The sign is left out so that the whole unsigned 64-bit range can be read; it is applied
      // below.
      const std::string_view digits = text_.substr(int_begin, int_end - int_begin);
      std::uint64_t magnitude = 0;
      auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
      (void)p;
      if (ec == std::errc()) {
        if (!negative) return Value::unsigned_integer(magnitude);
        // The negative range reaches one further than the positive, to 9223372036854775808.
        // Subtracting from 0 in unsigned arithmetic wraps, and the cast gives the negative number,
        // so even that lowest value is reached without signed overflow. One more falls through to
        // the float path.
        if (magnitude <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1)
          return Value::integer(static_cast<std::int64_t>(0 - magnitude));
      }
      // Integers beyond 64 bits are read as floats.
    }
    double d = 0.0;
    auto [p, ec] = std::from_chars(token.data(), token.data() + token.size(), d);
    (void)p;
    // On this result from_chars leaves `d` as it was and does not say which end of the range was
    // passed.
    if (ec == std::errc::result_out_of_range) {
      // Either too large (refused) or too small (zero). Decide by the decimal
      // magnitude: digits before the point plus the exponent, in 64 bits.
      std::int64_t leading = 0;
      const std::string_view int_digits = text_.substr(int_begin, int_end - int_begin);
      // A nonzero integer part has no leading zeros, so its length is its magnitude. For a zero
      // one, the zeros after the point count downwards: 0.001 has leading -2.
      if (int_digits != "0") {
        leading = static_cast<std::int64_t>(int_digits.size());
      } else {
        size_t i = int_end;
        if (i < text_.size() && text_[i] == '.') {
          ++i;
          std::int64_t zeros = 0;
          while (i < index_ && text_[i] == '0') {
            ++zeros;
            ++i;
          }
          leading = -zeros;
        }
      }
      // Out-of-range numbers lie hundreds of decimal places from 1, so the sign of this sum is
      // enough: 1e400 gives 401 and is refused, 1e-400 gives -399 and becomes zero.
      if (leading + exponent > 0) return fail("number out of range", consumed_pos());
      // Keeps the sign, so -1e-400 becomes -0.0.
      d = negative ? -0.0 : 0.0;
    } else if (ec != std::errc()) {
      return fail("invalid number", consumed_pos());
    }
    return Value::number(d, nearest_f32(token, d));
  }

  // The 32-bit float nearest to the number `token`, whose nearest 64-bit float
  // is `d`. Rounding `d` again gives it, unless `d` lies exactly halfway
  // between two 32-bit floats: then the text decides (7.038531e-26 is one).
  static float nearest_f32(std::string_view token, double d) {
    const float once = static_cast<float>(d);
    // On an exact tie the cast rounds to even, but the text may lie slightly above or below the
    // tie, a difference lost when it was rounded to `d`.
    if (!is_f32_midpoint(d)) return once;
    float f = 0.0f;
    auto [p, ec] = std::from_chars(token.data(), token.data() + token.size(), f);
    (void)p;
    // Beyond either end of the 32-bit range: `once` already is that infinity or zero.
    if (ec == std::errc::result_out_of_range) return once;
    return f;
  }

  // Whether `d` is an odd multiple of half the spacing of 32-bit floats around it.
  static bool is_f32_midpoint(double d) {
    const auto bits = std::bit_cast<std::uint64_t>(d);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    if (biased == 0 || biased == 0x7ff) return false;  // far below the 32-bit range, or not finite
    const int e = biased - 1023;                      // d = 1.m × 2^e
    // 32-bit floats have 23 fraction bits, so their spacing is 2^(e-23), but never finer than
    // 2^-149, the smallest subnormal.
    const int half_spacing = std::max(e - 23, -149) - 1;
    const int shift = half_spacing - (e - 52);  // bits of the 53-bit mantissa below half the spacing
    // A shift above 52 means `d` is below half the smallest 32-bit float, where no midpoint lies.
    if (shift < 0 || shift > 52) return false;
    // Puts back the leading 1 that a normal double does not store.
    const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    // The bit worth half a spacing must be set and all lower ones clear.
    return (mantissa & ((std::uint64_t{2} << shift) - 1)) == (std::uint64_t{1} << shift);
  }

  // Reads exactly four digits of either case: `00e9` gives 14 * 16 + 9 = 233. A bad character is
  // consumed first, so the error points at it.
  Result<std::uint32_t> hex4() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_end()) return fail("EOF while parsing a string", consumed_pos());
      char c = peek();
      ++index_;
      std::uint32_t digit;
      if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') digit = static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') digit = static_cast<std::uint32_t>(c - 'A' + 10);
      else return fail("invalid escape", consumed_pos());
      v = v * 16 + digit;
    }
    return v;
  }

  // A string's text: a view of the document when it holds no escape (the
  // common case, copied once by the caller), else of `unescaped_`, which the
  // next string read reuses.
  Result<std::string_view> string() {
    // The caller has already seen the quote here.
    ++index_;  // opening quote
    const size_t begin = index_;
    bool escaped = false;
    while (true) {
      // Skips plain ASCII in one run, stopping at bytes that need a decision: a quote, a
      // backslash, a control character or the start of a multi-byte character.
      size_t run = index_;
      while (run < text_.size()) {
        unsigned char c = static_cast<unsigned char>(text_[run]);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++run;
      }
      if (escaped) unescaped_.append(text_.substr(index_, run - index_));
      index_ = run;
      if (at_end()) return fail("EOF while parsing a string", consumed_pos());
      const unsigned char c = static_cast<unsigned char>(peek());
      if (c == '"') {
        ++index_;
        if (escaped) return std::string_view(unescaped_);
        return text_.substr(begin, index_ - 1 - begin);
      }
      if (c < 0x20) {
        ++index_;
        return fail("control character (\\u0000-\\u001F) found while parsing a string", consumed_pos());
      }
      if (c >= 0x80) {
        // Length 0 marks a malformed sequence. Otherwise the whole character is taken at once, so
        // the loop never stops inside one.
        const size_t len = core::utf8_sequence_length(text_, index_);
        if (len == 0) {
          ++index_;
          return fail("invalid unicode code point", consumed_pos());
        }
        if (escaped) unescaped_.append(text_.substr(index_, len));
        index_ += len;
        continue;
      }
      // The first escape ends the plain view: what was read so far is copied, and assign() also
      // drops the previous string's text. Later runs append, so `a\nb` builds up as a, newline, b.
      if (!escaped) {
        escaped = true;
        unescaped_.assign(text_.substr(begin, index_ - begin));
      }
      std::string& out = unescaped_;
      // Escape.
      ++index_;
      if (at_end()) return fail("EOF while parsing a string", consumed_pos());
      const char e = peek();
      ++index_;
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          auto cp = hex4();
          if (!cp) return std::unexpected(cp.error());
          std::uint32_t code = *cp;
          // A trailing surrogate is consumed together with its leading one below, so one met here
          // has no partner.
          if (code >= 0xDC00 && code <= 0xDFFF) return fail("invalid unicode code point", consumed_pos());
          if (code >= 0xD800 && code <= 0xDBFF) {
            if (index_ + 1 >= text_.size() || text_[index_] != '\\' || text_[index_ + 1] != 'u') {
              if (index_ >= text_.size()) return fail("EOF while parsing a string", consumed_pos());
              return fail("lone leading surrogate in hex escape", consumed_pos());
            }
            index_ += 2;
            auto low = hex4();
            if (!low) return std::unexpected(low.error());
            if (*low < 0xDC00 || *low > 0xDFFF) return fail("lone leading surrogate in hex escape", consumed_pos());
            // Each half carries 10 bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
          }
          core::append_utf8(out, code);
          break;
        }
        default: return fail("invalid escape", consumed_pos());
      }
    }
  }

  // A container's elements are gathered on a stack shared by all levels and
  // moved into a list of exactly their number when the container closes: no
  // list grows by doubling, and none keeps spare room.
  template <typename T>
  static std::vector<T> take_from(std::vector<T>& stack, std::size_t base) {
    std::vector<T> out;
    out.reserve(stack.size() - base);
    std::move(stack.begin() + static_cast<std::ptrdiff_t>(base), stack.end(), std::back_inserter(out));
    // Drops the moved-from entries but leaves those below `base`, which belong to containers still
    // open. In [1,[2,3]] the inner list takes 2 and 3 and leaves 1.
    stack.resize(base);
    return out;
  }

  Result<Value> array(int depth) {
    // Tested before recursing, which bounds the call stack: an opening bracket at depth 126 is the
    // 127th level and passes, the next is refused at the bracket.
    if (depth + 1 > max_nesting) return fail("recursion limit exceeded", peek_pos());
    ++index_;
    skip_ws();
    if (at_end()) return fail("EOF while parsing a list", consumed_pos());
    if (peek() == ']') {
      ++index_;
      return Value::array();
    }
    // Marks where this array's elements begin. Nested arrays push above it and have removed their
    // own by the time they return.
    const std::size_t base = items_.size();
    while (true) {
      auto item = value(depth + 1);
      if (!item) return item;
      items_.push_back(std::move(*item));
      skip_ws();
      if (at_end()) return fail("EOF while parsing a list", consumed_pos());
      if (peek() == ']') {
        ++index_;
        return Value::array(take_from(items_, base));
      }
      if (peek() != ',') return fail("expected `,` or `]`", peek_pos());
      ++index_;
      skip_ws();
      // Without this test value() would meet the bracket and report only "expected value".
      if (!at_end() && peek() == ']') return fail("trailing comma", peek_pos());
    }
  }

  Result<Value> object(int depth) {
    if (depth + 1 > max_nesting) return fail("recursion limit exceeded", peek_pos());
    ++index_;
    skip_ws();
    if (at_end()) return fail("EOF while parsing an object", consumed_pos());
    if (peek() == '}') {
      ++index_;
      return Value::object();
    }
    const std::size_t base = members_.size();
    while (true) {
      if (at_end()) return fail("EOF while parsing an object", consumed_pos());
      if (peek() != '"') return fail("key must be a string", peek_pos());
      auto key = string();
      if (!key) return std::unexpected(key.error());
      // Copied at once, because reading the member's value may overwrite `unescaped_`, which the
      // key's view can point into.
      std::string key_text(*key);
      // Taken before white space is skipped, so it is the key's closing quote, where
      // duplicate-field errors point.
      const Position key_end = consumed_pos();
      skip_ws();
      if (at_end()) return fail("EOF while parsing an object", consumed_pos());
      if (peek() != ':') return fail("expected `:`", peek_pos());
      ++index_;
      auto item = value(depth + 1);
      if (!item) return item;
      // Repeated keys are all kept, in document order; what they mean is left to the record
      // readers.
      members_.push_back(Value::Member{std::move(key_text), std::move(*item), key_end});
      skip_ws();
      if (at_end()) return fail("EOF while parsing an object", consumed_pos());
      if (peek() == '}') {
        ++index_;
        return Value::object(take_from(members_, base));
      }
      if (peek() != ',') return fail("expected `,` or `}`", peek_pos());
      ++index_;
      skip_ws();
      if (!at_end() && peek() == '}') return fail("trailing comma", peek_pos());
    }
  }

  // Not owned: the text must stay alive while parsing runs.
  std::string_view text_;
  // Elements of the arrays still open, outermost first.
  std::vector<Value> items_;
  std::vector<Value::Member> members_;
  std::string unescaped_;
  size_t index_ = 0;
  std::uint32_t line_ = 1;
  // Index of the current line's first byte, from which columns are counted.
  size_t line_start_ = 0;
};

}  // namespace

Result<Value> parse(std::string_view text) { return Parser(text).document(); }

}  // namespace qartore::json
