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

class Value {
 public:
  enum class Type : std::uint8_t { Null, Bool, Integer, Float, String, Array, Object };

  struct Member;

  Value() = default;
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
  static Value string(std::string s);
  // Empty containers have their own overloads, defined below with `null` once
  // `Member` is complete (Clang builds vector's destructor where it is named).
  static Value array();
  static Value array(std::vector<Value> items);
  static Value object();
  static Value object(std::vector<Member> members);

  Type type() const { return type_; }
  bool is_null() const { return type_ == Type::Null; }
  bool is_bool() const { return type_ == Type::Bool; }
  bool is_integer() const { return type_ == Type::Integer; }
  bool is_float() const { return type_ == Type::Float; }
  bool is_number() const { return type_ == Type::Integer || type_ == Type::Float; }
  bool is_string() const { return type_ == Type::String; }
  bool is_array() const { return type_ == Type::Array; }
  bool is_object() const { return type_ == Type::Object; }

  bool as_bool() const { return bool_; }
  // Integers: negative ones are held as i64, the others as u64.
  bool is_negative_integer() const { return type_ == Type::Integer && negative_; }
  std::int64_t as_i64() const { return static_cast<std::int64_t>(u64_); }
  std::uint64_t as_u64() const { return u64_; }
  // Any number as a 64-bit float.
  double as_f64() const;
  // Any number as the 32-bit float nearest to it (beyond the range, an infinity).
  float as_f32() const;
  bool is_single_precision() const { return single_; }
  const std::string& as_string() const { return string_; }
  const std::vector<Value>& items() const { return items_; }
  std::vector<Value>& items() { return items_; }
  const std::vector<Member>& members() const { return members_; }
  std::vector<Member>& members() { return members_; }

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
  Type type_ = Type::Null;
  bool bool_ = false;
  bool negative_ = false;
  bool single_ = false;
  float f32_ = 0.0f;
  std::uint64_t u64_ = 0;
  double f64_ = 0.0;
  std::string string_;
  std::vector<Value> items_;
  std::vector<Member> members_;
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
inline Value Value::array() { return array(std::vector<Value>{}); }
inline Value Value::object() { return object(std::vector<Member>{}); }

// The levels of arrays and objects nested in `v`: 0 for a scalar, 1 for
// [1, 2], 2 for [[]]. The reader takes at most `max_nesting` (reader.hpp).
std::size_t nesting_depth(const Value& v);

// How a reader describes a value it did not expect: integer `5`, floating point
// `2.5`, string "abc", boolean `true`, null, sequence, map.
std::string describe(const Value& v);

}  // namespace qartore::json
