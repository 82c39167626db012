/*
 * Builds trees that describe values and prints them on one line or spread over indented lines. The
 * factory functions set shape_ and fill the members that shape uses; the two writers switch on it,
 * call themselves for the children and append to a single string passed down by reference. The
 * debug_repr overloads for scalars and strings turn a value into a leaf whose text is final, so
 * quoting and escaping happen before the tree is printed.
 */
#include "qartore/core/debug.hpp"

#include <fmt/format.h>

#include "qartore/core/numbers.hpp"
#include "qartore/core/utf8.hpp"

namespace qartore::core {
namespace {

void indent_to(std::string& out, int indent) { out.append(static_cast<size_t>(indent) * 4, ' '); }

}  // namespace

DebugRepr DebugRepr::leaf(std::string text) {
  DebugRepr r;
  r.shape_ = Shape::Leaf;
  r.text_ = std::move(text);
  return r;
}

DebugRepr DebugRepr::record(std::string name, std::vector<std::pair<std::string, DebugRepr>> fields) {
  DebugRepr r;
  // A record without fields turns into a leaf, so the writers need no empty case for Record and
  // print the bare name.
  r.shape_ = fields.empty() ? Shape::Leaf : Shape::Record;
  r.text_ = std::move(name);
  r.fields_ = std::move(fields);
  return r;
}

DebugRepr DebugRepr::tuple(std::string name, std::vector<DebugRepr> items) {
  DebugRepr r;
  // The shape stays Tuple even without items, so an empty one prints as Name(), unlike an empty
  // record.
  r.shape_ = Shape::Tuple;
  r.text_ = std::move(name);
  r.items_ = std::move(items);
  return r;
}

DebugRepr DebugRepr::list(std::vector<DebugRepr> items) {
  DebugRepr r;
  r.shape_ = Shape::List;
  // text_ stays empty, which lets the writers handle lists in the same branch as tuples.
  r.items_ = std::move(items);
  return r;
}

DebugRepr DebugRepr::map(std::vector<std::pair<DebugRepr, DebugRepr>> entries) {
  DebugRepr r;
  r.shape_ = Shape::Map;
  r.entries_ = std::move(entries);
  return r;
}

std::string DebugRepr::compact() const {
  std::string out;
  write_compact(out);
  return out;
}

std::string DebugRepr::pretty() const {
  std::string out;
  write_pretty(out, 0);
  return out;
}

void DebugRepr::write_compact(std::string& out) const {
  switch (shape_) {
    case Shape::Leaf:
      out += text_;
      return;
    case Shape::Record:
      out += text_;
      out += " { ";
      for (size_t i = 0; i < fields_.size(); ++i) {
        // The separator goes before each field but the first, so none trails the last one.
        if (i) out += ", ";
        out += fields_[i].first;
        out += ": ";
        fields_[i].second.write_compact(out);
      }
      out += " }";
      return;
    case Shape::Tuple:
    case Shape::List: {
      const bool list = shape_ == Shape::List;
      out += text_;
      out += list ? '[' : '(';
      for (size_t i = 0; i < items_.size(); ++i) {
        if (i) out += ", ";
        items_[i].write_compact(out);
      }
      out += list ? ']' : ')';
      return;
    }
    case Shape::Map:
      out += '{';
      for (size_t i = 0; i < entries_.size(); ++i) {
        if (i) out += ", ";
        entries_[i].first.write_compact(out);
        out += ": ";
        entries_[i].second.write_compact(out);
      }
      out += '}';
      return;
  }
}

// The caller has already indented the first line, and no newline is written at the end, so a value
// can follow its field name directly. indent is the level of the closing bracket; children sit one
// level deeper and each ends in a comma, the last included: a list of 1 and 2 prints as four
// lines, "[", "    1,", "    2," and "]".
void DebugRepr::write_pretty(std::string& out, int indent) const {
  switch (shape_) {
    case Shape::Leaf:
      out += text_;
      return;
    case Shape::Record:
      out += text_;
      out += " {\n";
      for (const auto& [name, value] : fields_) {
        indent_to(out, indent + 1);
        out += name;
        out += ": ";
        value.write_pretty(out, indent + 1);
        out += ",\n";
      }
      indent_to(out, indent);
      out += '}';
      return;
    case Shape::Tuple:
    case Shape::List: {
      const bool list = shape_ == Shape::List;
      out += text_;
      out += list ? '[' : '(';
      // Without items the brackets stay together on one line, as [] or Name().
      if (!items_.empty()) {
        out += '\n';
        for (const auto& item : items_) {
          indent_to(out, indent + 1);
          item.write_pretty(out, indent + 1);
          out += ",\n";
        }
        indent_to(out, indent);
      }
      out += list ? ']' : ')';
      return;
    }
    case Shape::Map:
      out += '{';
      if (!entries_.empty()) {
        out += '\n';
        for (const auto& [key, value] : entries_) {
          indent_to(out, indent + 1);
          key.write_pretty(out, indent + 1);
          out += ": ";
          value.write_pretty(out, indent + 1);
          out += ",\n";
        }
        indent_to(out, indent);
      }
      out += '}';
      return;
  }
}

namespace {

// One byte of a quoted form, escaped as the debug grammar does; `quote` is
// the quote character of the form, the only quote escaped.
void append_escaped(std::string& out, unsigned char c, char quote) {
  switch (c) {
    case '\\': out += "\\\\"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    case '\0': out += "\\0"; break;
    default:
      if (c == static_cast<unsigned char>(quote)) {
        out += '\\';
        out += quote;
      } else if (c < 0x20 || c == 0x7f) {
        out += fmt::format("\\u{{{:x}}}", c);
      } else {
        out += static_cast<char>(c);
      }
  }
}

}  // namespace

std::string debug_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (unsigned char c : text) append_escaped(out, c, '"');
  out += '"';
  return out;
}

std::string debug_quote_char(char32_t c) {
  std::string out = "'";
  const Utf8Char bytes = encode_utf8(c);
  for (unsigned char byte : bytes.view()) append_escaped(out, byte, '\'');
  out += '\'';
  return out;
}

DebugRepr debug_repr(bool v) { return DebugRepr::leaf(v ? "true" : "false"); }
// std::to_string takes the 8-bit types as int, so they print as numbers and not as characters.
DebugRepr debug_repr(std::int8_t v) { return DebugRepr::leaf(std::to_string(v)); }
DebugRepr debug_repr(std::uint8_t v) { return DebugRepr::leaf(std::to_string(v)); }
DebugRepr debug_repr(std::int16_t v) { return DebugRepr::leaf(std::to_string(v)); }
DebugRepr debug_repr(std::uint16_t v) { return DebugRepr::leaf(std::to_string(v)); }
DebugRepr debug_repr(std::int32_t v) { return DebugRepr::leaf(std::to_string(v)); }
DebugRepr debug_repr(std::uint32_t v) { return DebugRepr::leaf(std::to_string(v)); }
DebugRepr debug_repr(std::int64_t v) { return DebugRepr::leaf(std::to_string(v)); }
DebugRepr debug_repr(std::uint64_t v) { return DebugRepr::leaf(std::to_string(v)); }
// Where 64 bits are long long (Windows), these are the two above.
#ifndef _WIN32
DebugRepr debug_repr(long long v) { return DebugRepr::leaf(std::to_string(v)); }
DebugRepr debug_repr(unsigned long long v) { return DebugRepr::leaf(std::to_string(v)); }
#endif
DebugRepr debug_repr(float v) { return DebugRepr::leaf(debug_float_text(v)); }
DebugRepr debug_repr(double v) { return DebugRepr::leaf(debug_float_text(v)); }
DebugRepr debug_repr(std::string_view v) { return DebugRepr::leaf(debug_quote(v)); }
DebugRepr debug_repr(const std::string& v) { return DebugRepr::leaf(debug_quote(v)); }
// Without this overload a const char* would convert to bool in preference to std::string_view and
// print as true. The pointer must not be null, and its text must end in a zero byte.
DebugRepr debug_repr(const char* v) { return DebugRepr::leaf(debug_quote(v)); }

}  // namespace qartore::core
