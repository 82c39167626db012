#include "qartore/json/write.hpp"

#include <cmath>

#include <fmt/format.h>

#include "qartore/core/numbers.hpp"
#include "qartore/core/utf8.hpp"

namespace qartore::json {

// JSON text is Unicode: bytes that are not UTF-8 are written as U+FFFD, so
// every document the writer produces reads back.
void write_string(std::string_view raw, std::string& out) {
  const std::string repaired = core::is_valid_utf8(raw) ? std::string() : core::lossy_utf8(raw);
  const std::string_view s = repaired.empty() ? raw : repaired;
  out += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) out += fmt::format("\\u{:04x}", c);
        else out += static_cast<char>(c);
    }
  }
  out += '"';
}

namespace {

void write_scalar(const Value& v, std::string& out) {
  switch (v.type()) {
    case Value::Type::Null: out += "null"; break;
    case Value::Type::Bool: out += v.as_bool() ? "true" : "false"; break;
    case Value::Type::Integer:
      out += v.is_negative_integer() ? std::to_string(v.as_i64()) : std::to_string(v.as_u64());
      break;
    case Value::Type::Float: {
      const double d = v.as_f64();
      if (!std::isfinite(d)) out += "null";
      else if (v.is_single_precision()) out += core::json_float_text(static_cast<float>(d));
      else out += core::json_float_text(d);
      break;
    }
    case Value::Type::String: write_string(v.as_string(), out); break;
    default: break;
  }
}

void newline(std::string& out, int indent) {
  out += '\n';
  out.append(static_cast<std::size_t>(indent) * 2, ' ');
}

}  // namespace

void write_pretty(const Value& v, std::string& out, int indent) {
  if (v.is_array()) {
    if (v.items().empty()) {
      out += "[]";
      return;
    }
    out += '[';
    bool first = true;
    for (const Value& item : v.items()) {
      if (!first) out += ',';
      first = false;
      newline(out, indent + 1);
      write_pretty(item, out, indent + 1);
    }
    newline(out, indent);
    out += ']';
  } else if (v.is_object()) {
    if (v.members().empty()) {
      out += "{}";
      return;
    }
    out += '{';
    bool first = true;
    for (const auto& m : v.members()) {
      if (!first) out += ',';
      first = false;
      newline(out, indent + 1);
      write_string(m.key, out);
      out += ": ";
      write_pretty(m.value, out, indent + 1);
    }
    newline(out, indent);
    out += '}';
  } else {
    write_scalar(v, out);
  }
}

std::string write_pretty(const Value& value) {
  std::string out;
  write_pretty(value, out, 0);
  return out;
}

namespace {
void write_compact_to(const Value& v, std::string& out) {
  if (v.is_array()) {
    out += '[';
    for (std::size_t i = 0; i < v.items().size(); ++i) {
      if (i) out += ',';
      write_compact_to(v.items()[i], out);
    }
    out += ']';
  } else if (v.is_object()) {
    out += '{';
    for (std::size_t i = 0; i < v.members().size(); ++i) {
      if (i) out += ',';
      write_string(v.members()[i].key, out);
      out += ':';
      write_compact_to(v.members()[i].value, out);
    }
    out += '}';
  } else {
    write_scalar(v, out);
  }
}
}  // namespace

std::string write_compact(const Value& value) {
  std::string out;
  write_compact_to(value, out);
  return out;
}

}  // namespace qartore::json
