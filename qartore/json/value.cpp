/*
 * Owns the memory of a JSON tree and does the work that has to walk one. The factories set a tag,
 * flags and a payload; the const accessors read them back, giving neutral results for the wrong
 * tag, while the mutable ones replace such a value with an empty container. A container whose
 * pointer is null counts as empty, and the code here relies on that reading. Copying, dropping,
 * comparing and measuring depth go through a `pending` list instead of recursion, so nested data
 * costs heap and not call stack. The text length decides in `set_text`, `as_string` and `release`
 * alike whether a string lives on the heap.
 */
#include "qartore/json/value.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "qartore/core/debug.hpp"

namespace qartore::json {

static_assert(sizeof(Value) <= 40, "a value is a tag, a 16-byte payload and two positions");

Value::Value(const Value& other) {
  // Each step copies one container's elements without their own elements,
  // then queues the nested containers.
  copy_shallow(other);
  std::vector<std::pair<const Value*, Value*>> pending{{&other, this}};
  while (!pending.empty()) {
    const auto [from, to] = pending.back();
    pending.pop_back();
    if (from->is_array()) {
      // The pointers queued here stay valid while later siblings are appended only because
      // `copy_shallow` reserved the full element count beforehand.
      for (std::size_t i = 0; i < from->items().size(); ++i) {
        to->payload_.items->emplace_back().copy_shallow(from->items()[i]);
        pending.emplace_back(&from->items()[i], &to->payload_.items->back());
      }
    } else if (from->is_object()) {
      for (const Member& m : from->members()) {
        // The member starts with a null value that is filled in afterwards; copying `m` whole
        // would call the copy constructor for its value and so recurse.
        Member& copy = to->payload_.members->emplace_back(Member{m.key, Value(), m.key_end});
        copy.value.copy_shallow(m.value);
        pending.emplace_back(&m.value, &copy.value);
      }
    }
  }
}

Value::Value(Value&& other) noexcept
    : type_(other.type_), flags_(other.flags_), size_(other.size_), payload_(other.payload_),
      start_(other.start_), end_(other.end_) {
  // A null owns nothing, so the destructor of the moved-from value finds nothing to free and the
  // payload keeps a single owner.
  other.type_ = Type::Null;
  other.size_ = 0;
  other.payload_.u64 = 0;
}

Value& Value::operator=(const Value& other) {
  // The copy is complete before this value changes: if an allocation throws, the old content
  // stays, and `other` may be a part of this value.
  if (this != &other) *this = Value(other);
  return *this;
}

Value& Value::operator=(Value&& other) noexcept {
  if (this != &other) {
    // `other` may live inside this value: it is taken over before the old
    // content is dropped.
    const Value old(std::move(*this));
    // Moving into `old` hands over only the container pointer, so an `other` nested inside keeps
    // its address and can still be read. It is set to null below before `old` is destroyed and
    // takes it along.
    type_ = other.type_;
    flags_ = other.flags_;
    size_ = other.size_;
    payload_ = other.payload_;
    start_ = other.start_;
    end_ = other.end_;
    other.type_ = Type::Null;
    other.size_ = 0;
    other.payload_.u64 = 0;
  }
  return *this;
}

Value::~Value() { release(); }

void Value::copy_shallow(const Value& other) {
  // Leaves a zero payload behind, so if an allocation below throws, the new tag stands over a null
  // pointer, which reads and frees as empty.
  release();
  type_ = other.type_;
  flags_ = other.flags_;
  start_ = other.start_;
  end_ = other.end_;
  switch (other.type_) {
    case Type::String: set_text(other.as_string()); break;
    case Type::Array:
      payload_.items = new Items();
      // The copy constructor holds pointers to these elements while it appends more. Without the
      // reservation a growing vector would move them and leave the pointers dangling.
      payload_.items->reserve(other.items().size());
      break;
    case Type::Object:
      payload_.members = new Members();
      payload_.members->reserve(other.members().size());
      break;
    default:
      size_ = other.size_;
      payload_ = other.payload_;
  }
}

void Value::take_nested(std::vector<Value>& out) noexcept {
  // Only containers that have a vector are worth moving out; scalars and strings are destroyed in
  // place without going deeper.
  const auto nested = [](const Value& v) {
    return (v.type_ == Type::Array && v.payload_.items) || (v.type_ == Type::Object && v.payload_.members);
  };
  if (type_ == Type::Array && payload_.items) {
    for (Value& item : *payload_.items)
      if (nested(item)) out.push_back(std::move(item));
  } else if (type_ == Type::Object && payload_.members) {
    for (Member& m : *payload_.members)
      if (nested(m.value)) out.push_back(std::move(m.value));
  }
}

void Value::release() noexcept {
  switch (type_) {
    case Type::String:
      // Must be the same test as in `set_text`: up to 16 bytes the payload holds the characters
      // themselves, not a pointer.
      if (size_ > inline_text) delete[] payload_.heap_text;
      break;
    case Type::Array:
    case Type::Object: {
      // Dropping a container drops its elements; one level at a time, so that
      // no destructor below this one finds a nested container to recurse into.
      std::vector<Value> pending;
      take_nested(pending);
      while (!pending.empty()) {
        // For [[[1]]] the list first holds [[1]]. Taking that out queues [1] and leaves `last`
        // with a lone null, so its destructor has nothing nested to follow; then [1] goes the same
        // way.
        Value last = std::move(pending.back());
        pending.pop_back();
        last.take_nested(pending);
      }
      if (type_ == Type::Array) delete payload_.items;
      else delete payload_.members;
      break;
    }
    default: break;
  }
  // The value stays usable as a null, which `copy_shallow` needs when it fills it again. The
  // positions are left as they were.
  type_ = Type::Null;
  size_ = 0;
  payload_.u64 = 0;
}

Value Value::boolean(bool b) {
  Value v;
  v.type_ = Type::Bool;
  v.flags_ = b ? true_flag : 0;
  return v;
}

Value Value::integer(std::int64_t i) {
  Value v;
  v.type_ = Type::Integer;
  v.flags_ = i < 0 ? negative_flag : 0;
  // Negative numbers keep their two's complement bits, and `as_i64` casts them back. Others get
  // the same bits and flags as from `unsigned_integer`, so a 5 from either compares equal.
  v.payload_.u64 = static_cast<std::uint64_t>(i);
  return v;
}

Value Value::unsigned_integer(std::uint64_t u) {
  Value v;
  v.type_ = Type::Integer;
  v.payload_.u64 = u;
  return v;
}

Value Value::number(double d) { return number(d, static_cast<float>(d)); }

Value Value::number(double d, float nearest_f32) {
  Value v;
  v.type_ = Type::Float;
  v.payload_.number = Number{d, nearest_f32};
  return v;
}

Value Value::number_f32(float f) {
  Value v = number(static_cast<double>(f));
  // The 64-bit number holds the float exactly, so casting it back to 32 bits loses nothing; the
  // flag only tells the writer which shortest text to pick.
  v.flags_ = single_flag;
  return v;
}

void Value::set_text(std::string_view s) {
  size_ = static_cast<std::uint32_t>(s.size());
  // 16 bytes still fit inline, 17 go to the heap. No terminating zero is stored, so the text can
  // only be read together with `size_`.
  if (s.size() <= inline_text) {
    std::copy(s.begin(), s.end(), payload_.text);
  } else {
    payload_.heap_text = new char[s.size()];
    std::copy(s.begin(), s.end(), payload_.heap_text);
  }
}

Value Value::string(std::string_view s) {
  Value v;
  v.type_ = Type::String;
  v.set_text(s);
  return v;
}

Value Value::array() {
  Value v;
  // The payload pointer stays null: an empty array costs no allocation until the mutable `items()`
  // is called.
  v.type_ = Type::Array;
  return v;
}

Value Value::array(Items items) {
  Value v = array();
  if (!items.empty()) v.payload_.items = new Items(std::move(items));
  return v;
}

Value Value::object() {
  Value v;
  v.type_ = Type::Object;
  return v;
}

Value Value::object(Members members) {
  Value v = object();
  if (!members.empty()) v.payload_.members = new Members(std::move(members));
  return v;
}

double Value::as_f64() const {
  switch (type_) {
    case Type::Float: return payload_.number.f64;
    // The sign flag has to choose the type: the bits of -1 read as unsigned would give about
    // 1.8e19.
    case Type::Integer: return is_negative_integer() ? static_cast<double>(as_i64()) : static_cast<double>(as_u64());
    default: return 0.0;
  }
}

float Value::as_f32() const {
  switch (type_) {
    case Type::Float: return payload_.number.f32;
    // Straight from the integer: through a 64-bit float it would round twice.
    case Type::Integer: return is_negative_integer() ? static_cast<float>(as_i64()) : static_cast<float>(as_u64());
    default: return 0.0f;
  }
}

std::string_view Value::as_string() const {
  if (type_ != Type::String) return {};
  // A short text is viewed inside the value itself, so the view is lost when the value is moved,
  // reassigned or destroyed.
  return {size_ <= inline_text ? payload_.text : payload_.heap_text, size_};
}

namespace {
// Shared empties, so that the const accessors can return a reference even where there is no
// vector.
const Value::Items no_items;
const Value::Members no_members;
}  // namespace

const Value::Items& Value::items() const {
  return type_ == Type::Array && payload_.items ? *payload_.items : no_items;
}

Value::Items& Value::items() {
  // Any earlier content is dropped, and the positions are reset with it.
  if (type_ != Type::Array) *this = array();
  if (!payload_.items) payload_.items = new Items();
  return *payload_.items;
}

const Value::Members& Value::members() const {
  return type_ == Type::Object && payload_.members ? *payload_.members : no_members;
}

Value::Members& Value::members() {
  if (type_ != Type::Object) *this = object();
  if (!payload_.members) payload_.members = new Members();
  return *payload_.members;
}

const Value* Value::find(std::string_view key) const {
  const Members& all = members();
  // Searched from the back, so {"a":1,"a":2} gives 2 for "a". The cost grows with the member
  // count.
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (it->key == key) return &it->value;
  return nullptr;
}

Value* Value::find(std::string_view key) {
  return const_cast<Value*>(static_cast<const Value&>(*this).find(key));
}

Value& Value::push(Value v) {
  Items& all = items();
  all.push_back(std::move(v));
  // The reference holds only until the array grows again.
  return all.back();
}

Value& Value::insert(std::string key, Value v) {
  Members& all = members();
  // An existing key is not looked for: a second insert adds a repeated member, and `find` then
  // returns the newer one.
  all.push_back(Member{std::move(key), std::move(v), {}});
  return all.back().value;
}

bool operator==(const Value& a, const Value& b) {
  std::vector<std::pair<const Value*, const Value*>> pending{{&a, &b}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    // Tags must match, so integer 1 and float 1.0 differ.
    if (x->type_ != y->type_) return false;
    switch (x->type_) {
      case Value::Type::Null: break;
      case Value::Type::Bool:
        if (x->as_bool() != y->as_bool()) return false;
        break;
      case Value::Type::Integer:
        // The flag is compared too because -1 and 18446744073709551615 have the same bits.
        if (x->is_negative_integer() != y->is_negative_integer() || x->as_u64() != y->as_u64()) return false;
        break;
      case Value::Type::Float:
        // Ordinary float comparison: a NaN makes a value unequal even to its own copy, and 0.0
        // equals -0.0. The 32-bit float and the precision flag do not count.
        if (x->as_f64() != y->as_f64()) return false;
        break;
      case Value::Type::String:
        if (x->as_string() != y->as_string()) return false;
        break;
      case Value::Type::Array:
        if (x->items().size() != y->items().size()) return false;
        for (std::size_t i = 0; i < x->items().size(); ++i) pending.emplace_back(&x->items()[i], &y->items()[i]);
        break;
      case Value::Type::Object:
        if (x->members().size() != y->members().size()) return false;
        for (std::size_t i = 0; i < x->members().size(); ++i) {
          if (x->members()[i].key != y->members()[i].key) return false;
          pending.emplace_back(&x->members()[i].value, &y->members()[i].value);
        }
        break;
    }
  }
  return true;
}

namespace {

// Plain decimal notation (never an exponent) with the shortest round-trip
// digits, and ".0" when the text has no fraction: how readers quote a float
// they did not expect.
std::string plain_float_text(double value) {
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value < 0 ? "-inf" : "inf");
  char buf[64];
  // The scientific form gives the shortest digits and a separate exponent, from which the point is
  // placed by hand: 1234.5 becomes 1.2345e+03, so digits 12345 and `point` 4.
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
  // 0.00015 is 1.5e-04, so `point` is -3: three zeros follow "0." before the digits 15.
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else if (point >= static_cast<int>(digits.size())) {
    out += digits;
    // 1e21 has one digit and `point` 22, so 21 zeros are added before ".0".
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
    // Both loops can run without a type test, since the accessor that does not fit the value
    // returns an empty list.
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
