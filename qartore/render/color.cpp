#include "qartore/render/color.hpp"

#include <array>

#include "qartore/json/read.hpp"

namespace qartore::render {
namespace {

constexpr std::array<json::FieldSpec, 3> channels{{{"r"}, {"g"}, {"b"}}};

}  // namespace

json::Result<Color> read_color(const json::Node& node) {
  Color c;
  std::uint8_t* slots[] = {&c.r, &c.g, &c.b};
  auto done = json::read_record(node, json::RecordShape{"struct Color", channels},
                                [&](std::size_t i, const json::Node& field) -> json::Result<void> {
                                  auto v = field.read_u8();
                                  if (!v) return std::unexpected(v.error());
                                  *slots[i] = *v;
                                  return {};
                                });
  if (!done) return std::unexpected(done.error());
  return c;
}

json::Value write_color(Color c) {
  json::Value v = json::Value::object();
  v.members().reserve(3);
  v.insert("r", json::Value::unsigned_integer(c.r));
  v.insert("g", json::Value::unsigned_integer(c.g));
  v.insert("b", json::Value::unsigned_integer(c.b));
  return v;
}

json::Result<OptionalColor> read_optional_color(const json::Node& node) {
  if (node.value().is_null()) return OptionalColor{};
  auto c = read_color(node);
  if (!c) return std::unexpected(c.error());
  return OptionalColor{*c};
}

json::Value write_optional_color(const OptionalColor& c) { return c ? write_color(*c) : json::Value::null(); }

}  // namespace qartore::render
