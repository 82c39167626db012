/*
 * Turns a value tree into JSON text by appending to a string. The public functions differ only in
 * the layout and indent they hand to `write_to`, which walks the tree with its own stack and
 * passes scalars to `write_scalar`. Keys and string values both go through `write_string`, so they
 * are escaped alike.
 */
#include "qartore/json/write.hpp"

#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "qartore/core/numbers.hpp"
#include "qartore/core/utf8.hpp"

namespace qartore::json {

// JSON text is Unicode: bytes that are not UTF-8 are written as U+FFFD, so
// every document the writer produces reads back.
void write_string(std::string_view raw, std::string& out) {
  const std::string repaired = core::is_valid_utf8(raw) ? std::string() : core::lossy_utf8(raw);
  // An empty `repaired` means the raw bytes were valid and are used as they are; the copy is made
  // only for text that needs it.
  const std::string_view s = repaired.empty() ? raw : repaired;
  out += '"';
  // The bytes must be unsigned: as negative chars, the bytes of multi-byte characters would pass
  // the `< 0x20` test and be escaped one by one.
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
    // Containers are handled by `write_to` before it calls this.
    default: break;
  }
}

void newline(std::string& out, int indent) {
  out += '\n';
  out.append(static_cast<std::size_t>(indent) * 2, ' ');
}

bool has_content(const Value& v) {
  return (v.is_array() && !v.items().empty()) || (v.is_object() && !v.members().empty());
}

// Both layouts in one walk with an explicit stack (values built in code can be
// deeper than the call stack allows). `pretty`: each member and element on its
// own line, indented two spaces per level from `indent`, ": " after keys.
void write_to(const Value& root, std::string& out, int indent, bool pretty) {
  struct Open {
    const Value* container;
    std::size_t next = 0;
  };
  std::vector<Open> stack;
  const Value* v = &root;
  while (v) {
    if (has_content(*v)) {
      out += v->is_array() ? '[' : '{';
      stack.push_back({v});
    } else if (v->is_array()) {
      out += "[]";
    } else if (v->is_object()) {
      out += "{}";
    } else {
      write_scalar(*v, out);
    }
    // From here on `v` is null until an open container yields its next child; when the stack runs
    // empty it stays null and the outer loop ends.
    v = nullptr;
    while (!v && !stack.empty()) {
      Open& open = stack.back();
      const bool array = open.container->is_array();
      const std::size_t count = array ? open.container->items().size() : open.container->members().size();
      // The stack includes the container being written. With indent 0 and one container open,
      // children stand at level 1 and the closing bracket at level 0.
      const int level = indent + static_cast<int>(stack.size());
      if (open.next == count) {
        if (pretty) newline(out, level - 1);
        out += array ? ']' : '}';
        stack.pop_back();
        continue;
      }
      if (open.next > 0) out += ',';
      if (pretty) newline(out, level);
      if (array) {
        v = &open.container->items()[open.next];
      } else {
        const auto& member = open.container->members()[open.next];
        write_string(member.key, out);
        out += pretty ? ": " : ":";
        v = &member.value;
      }
      // Advanced before the child is written, so the walk goes on with the next one when it
      // returns here. It must also precede the push for a nested child, which may move the stack
      // and invalidate `open`.
      ++open.next;
    }
  }
}

}  // namespace

// The indent applies only to the lines after the first; the opening bracket goes wherever `out`
// ends.
void write_pretty(const Value& v, std::string& out, int indent) { write_to(v, out, indent, true); }

std::string write_pretty(const Value& value) {
  std::string out;
  write_to(value, out, 0, true);
  return out;
}

std::string write_compact(const Value& value) {
  std::string out;
  write_to(value, out, 0, false);
  return out;
}

}  // namespace qartore::json
