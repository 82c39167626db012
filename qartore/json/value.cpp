#include "qartore/json/value.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "qartore/core/debug.hpp"

namespace qartore::json {

Value Value::boolean(bool b) {
  Value v;
  v.type_ = Type::Bool;
  v.bool_ = b;
  return v;
}

Value Value::integer(std::int64_t i) {
  Value v;
  v.type_ = Type::Integer;
  v.negative_ = i < 0;
  v.u64_ = static_cast<std::uint64_t>(i);
  return v;
}

Value Value::unsigned_integer(std::uint64_t u) {
  Value v;
  v.type_ = Type::Integer;
  v.u64_ = u;
  return v;
}

Value Value::number(double d) { return number(d, static_cast<float>(d)); }

Value Value::number(double d, float nearest_f32) {
  Value v;
  v.type_ = Type::Float;
  v.f64_ = d;
  v.f32_ = nearest_f32;
  return v;
}

Value Value::number_f32(float f) {
  Value v = number(static_cast<double>(f));
  v.single_ = true;
  return v;
}

Value Value::string(std::string s) {
  Value v;
  v.type_ = Type::String;
  v.string_ = std::move(s);
  return v;
}

Value Value::array(std::vector<Value> items) {
  Value v;
  v.type_ = Type::Array;
  v.items_ = std::move(items);
  return v;
}

Value Value::object(std::vector<Member> members) {
  Value v;
  v.type_ = Type::Object;
  v.members_ = std::move(members);
  return v;
}

double Value::as_f64() const {
  switch (type_) {
    case Type::Float: return f64_;
    case Type::Integer: return negative_ ? static_cast<double>(as_i64()) : static_cast<double>(u64_);
    default: return 0.0;
  }
}

float Value::as_f32() const {
  switch (type_) {
    case Type::Float: return f32_;
    // Straight from the integer: through a 64-bit float it would round twice.
    case Type::Integer: return negative_ ? static_cast<float>(as_i64()) : static_cast<float>(u64_);
    default: return 0.0f;
  }
}

const Value* Value::find(std::string_view key) const {
  for (auto it = members_.rbegin(); it != members_.rend(); ++it)
    if (it->key == key) return &it->value;
  return nullptr;
}

Value* Value::find(std::string_view key) {
  return const_cast<Value*>(static_cast<const Value&>(*this).find(key));
}

Value& Value::push(Value v) {
  items_.push_back(std::move(v));
  return items_.back();
}

Value& Value::insert(std::string key, Value v) {
  members_.push_back(Member{std::move(key), std::move(v), {}});
  return members_.back().value;
}

bool operator==(const Value& a, const Value& b) {
  if (a.type_ != b.type_) return false;
  switch (a.type_) {
    case Value::Type::Null: return true;
    case Value::Type::Bool: return a.bool_ == b.bool_;
    case Value::Type::Integer: return a.negative_ == b.negative_ && a.u64_ == b.u64_;
    case Value::Type::Float: return a.f64_ == b.f64_;
    case Value::Type::String: return a.string_ == b.string_;
    case Value::Type::Array: return a.items_ == b.items_;
    case Value::Type::Object: return a.members_ == b.members_;
  }
  return false;
}

namespace {

// Plain decimal notation (never an exponent) with the shortest round-trip
// digits, and ".0" when the text has no fraction: how readers quote a float
// they did not expect.
std::string plain_float_text(double value) {
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value < 0 ? "-inf" : "inf");
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
  std::string out;
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  auto e = text.find('e');
  int exp10 = std::atoi(std::string(text.substr(e + 1)).c_str());
  std::string digits;
  for (char c : text.substr(0, e))
    if (c != '.') digits += c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int point = exp10 + 1;  // digits before the decimal point
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else if (point >= static_cast<int>(digits.size())) {
    out += digits;
    out.append(static_cast<size_t>(point) - digits.size(), '0');
    out += ".0";
  } else {
    out += digits.substr(0, static_cast<size_t>(point));
    out += '.';
    out += digits.substr(static_cast<size_t>(point));
  }
  return out;
}

}  // namespace

std::size_t nesting_depth(const Value& v) {
  std::size_t deepest = 0;
  std::vector<std::pair<const Value*, std::size_t>> pending{{&v, 0}};
  while (!pending.empty()) {
    const auto [value, above] = pending.back();
    pending.pop_back();
    if (!value->is_array() && !value->is_object()) continue;
    deepest = std::max(deepest, above + 1);
    for (const Value& item : value->items()) pending.emplace_back(&item, above + 1);
    for (const auto& member : value->members()) pending.emplace_back(&member.value, above + 1);
  }
  return deepest;
}

std::string describe(const Value& v) {
  switch (v.type()) {
    case Value::Type::Null: return "null";
    case Value::Type::Bool: return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Value::Type::Integer:
      return "integer `" + (v.is_negative_integer() ? std::to_string(v.as_i64()) : std::to_string(v.as_u64())) + "`";
    case Value::Type::Float: return "floating point `" + plain_float_text(v.as_f64()) + "`";
    case Value::Type::String: return "string " + core::debug_quote(v.as_string());
    case Value::Type::Array: return "sequence";
    case Value::Type::Object: return "map";
  }
  return "null";
}

}  // namespace qartore::json
