// The parsed JSON value: a tree that keeps member order and repeated keys, and
// the text positions the reader found each value at (1-based line and column).
// Built by `parse` (reader.hpp), read through `Node` (read.hpp), written by
// `write_pretty` (write.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qartore::json {

// A text position: 1-based line and column. Column 0 appears only where the
// reader stood at the start of a line: the end of an empty text, or just
// before a closing bracket that begins its line (a missing field).
struct Position {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  friend constexpr bool operator==(Position, Position) = default;
};

// 40 bytes whatever it holds: a tag, a 16-byte payload and the two positions.
// Texts of up to 16 bytes are kept inside the value; longer texts, and the
// items and members of containers, live on the heap. Copying, comparing and
// dropping walk nested values with explicit stacks, so values built in code
// may nest deeper than the call stack would allow.
class Value {
 public:
  enum class Type : std::uint8_t { Null, Bool, Integer, Float, String, Array, Object };

  struct Member;
  using Items = std::vector<Value>;
  using Members = std::vector<Member>;

  Value() noexcept {}
  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value();

  static Value null();
  static Value boolean(bool b);
  static Value integer(std::int64_t v);
  static Value unsigned_integer(std::uint64_t v);
  // A 64-bit float; written with the shortest 64-bit text.
  static Value number(double v);
  // A number read from text: its nearest 64-bit float, and its nearest 32-bit
  // float, which rounding the 64-bit one again can miss.
  static Value number(double v, float nearest_f32);
  // A 32-bit float; written with the shortest text that reads back as the same 32-bit value.
  static Value number_f32(float v);
  static Value string(std::string_view s);
  static Value array();
  static Value array(Items items);
  static Value object();
  static Value object(Members members);

  Type type() const { return type_; }
  bool is_null() const { return type_ == Type::Null; }
  bool is_bool() const { return type_ == Type::Bool; }
  bool is_integer() const { return type_ == Type::Integer; }
  bool is_float() const { return type_ == Type::Float; }
  bool is_number() const { return type_ == Type::Integer || type_ == Type::Float; }
  bool is_string() const { return type_ == Type::String; }
  bool is_array() const { return type_ == Type::Array; }
  bool is_object() const { return type_ == Type::Object; }

  bool as_bool() const { return (flags_ & true_flag) != 0; }
  // Integers: negative ones are held as i64, the others as u64.
  bool is_negative_integer() const { return type_ == Type::Integer && (flags_ & negative_flag) != 0; }
  std::int64_t as_i64() const { return static_cast<std::int64_t>(payload_.u64); }
  std::uint64_t as_u64() const { return payload_.u64; }
  // Any number as a 64-bit float.
  double as_f64() const;
  // Any number as the 32-bit float nearest to it (beyond the range, an infinity).
  float as_f32() const;
  bool is_single_precision() const { return (flags_ & single_flag) != 0; }
  // The text of a string (empty for other values).
  std::string_view as_string() const;
  // An array's items and an object's members (empty for other values); the
  // mutable forms turn the value into an empty array or object first when it
  // is not one.
  const Items& items() const;
  Items& items();
  const Members& members() const;
  Members& members();

  // The last member with this key (a parsed-value view keeps the last of repeated keys), or null.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);

  // Builders for writers.
  Value& push(Value v);
  Value& insert(std::string key, Value v);

  // Where the value starts (its first character) and ends (its last character).
  Position start() const { return start_; }
  Position end() const { return end_; }
  void set_span(Position start, Position end) {
    start_ = start;
    end_ = end;
  }

  // Structural equality (member order and repeated keys count; positions do not).
  friend bool operator==(const Value& a, const Value& b);

 private:
  static constexpr std::uint8_t true_flag = 1;
  static constexpr std::uint8_t negative_flag = 2;
  static constexpr std::uint8_t single_flag = 4;
  static constexpr std::size_t inline_text = 16;

  struct Number {
    double f64;
    float f32;
  };
  union Payload {
    std::uint64_t u64;
    Number number;
    char text[inline_text];
    char* heap_text;
    Items* items;
    Members* members;
  };

  // Stores a text of `s.size()` bytes (the tag is the caller's).
  void set_text(std::string_view s);
  // Frees what the value owns; nested containers are taken apart level by level.
  void release() noexcept;
  // Copies this value's own part of `other`: the tag, scalars and text, and
  // empty containers of the right size (their elements are the caller's).
  void copy_shallow(const Value& other);
  // Moves every nested array or object of this value's items and members into
  // `out`, leaving null behind.
  void take_nested(std::vector<Value>& out) noexcept;

  Type type_ = Type::Null;
  std::uint8_t flags_ = 0;
  std::uint32_t size_ = 0;  // a text's length in bytes
  Payload payload_{.u64 = 0};
  Position start_;
  Position end_;
};

struct Value::Member {
  std::string key;
  Value value;
  // Position of the key's closing quote (where a repeated key is reported).
  Position key_end;
  friend bool operator==(const Member& a, const Member& b) { return a.key == b.key && a.value == b.value; }
};

inline Value Value::null() { return Value(); }

// The levels of arrays and objects nested in `v`: 0 for a scalar, 1 for
// [1, 2], 2 for [[]]. The reader takes at most `max_nesting` (reader.hpp).
std::size_t nesting_depth(const Value& v);

// How a reader describes a value it did not expect: integer `5`, floating point
// `2.5`, string "abc", boolean `true`, null, sequence, map.
std::string describe(const Value& v);

}  // namespace qartore::json
