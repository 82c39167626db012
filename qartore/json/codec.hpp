// Typed reading and writing: `json::read<T>(node)` and `json::write(value)` for
// the scalars and the engine's core value types. A type joins by specialising
// `Codec<T>` with `static Result<T> read(const Node&)` and `static Value write(const T&)`.
//
// Core value types read from an object by member name or from an array by
// field order, and are written as objects with members in field order. Depth
// and NodeId are bare numbers.
#pragma once

#include <cstdint>
#include <string>

#include "qartore/core/ids.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/json/read.hpp"
#include "qartore/json/value.hpp"

namespace qartore::json {

template <typename T>
struct Codec;

template <typename T>
Result<T> read(const Node& node) {
  return Codec<T>::read(node);
}
template <typename T>
Value write(const T& value) {
  return Codec<T>::write(value);
}

#define QARTO_JSON_CODEC(T)                 \
  template <>                               \
  struct Codec<T> {                         \
    static Result<T> read(const Node& node); \
    static Value write(const T& value);     \
  }

QARTO_JSON_CODEC(bool);
QARTO_JSON_CODEC(std::int32_t);
QARTO_JSON_CODEC(std::int64_t);
QARTO_JSON_CODEC(std::uint8_t);
QARTO_JSON_CODEC(std::uint16_t);
QARTO_JSON_CODEC(std::uint32_t);
QARTO_JSON_CODEC(std::uint64_t);
QARTO_JSON_CODEC(float);
QARTO_JSON_CODEC(double);
QARTO_JSON_CODEC(std::string);
QARTO_JSON_CODEC(core::Vec2i);
QARTO_JSON_CODEC(core::Vec3i);
QARTO_JSON_CODEC(core::Vec2f);
QARTO_JSON_CODEC(core::Vec3f);
QARTO_JSON_CODEC(core::Size2i);
QARTO_JSON_CODEC(core::Size3i);
QARTO_JSON_CODEC(core::Rect2i);
QARTO_JSON_CODEC(core::Box3i);
QARTO_JSON_CODEC(core::Depth);
QARTO_JSON_CODEC(core::NodeId);

#undef QARTO_JSON_CODEC

}  // namespace qartore::json
