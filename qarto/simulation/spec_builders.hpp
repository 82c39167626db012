// Small builders for the world's attribute declarations: one line per spec in
// the tables of attribute_lists.cpp and animator_inputs.cpp. Each spec is
// plain (no editor hint) unless its builder says otherwise; `running` marks
// state the game writes itself, which documents never hold.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "qartore/attributes/spec.hpp"

namespace qarto::simulation::specs {

using qartore::attributes::AttributeId;
using qartore::attributes::AttributeKind;
using qartore::attributes::AttributeSpec;
using qartore::attributes::AttributeValue;
using qartore::attributes::EditorHint;
using qartore::attributes::KindIndex;

inline constexpr std::uint8_t running = 1;

inline AttributeSpec make(AttributeId id, std::string_view label, AttributeKind kind, AttributeValue value,
                          EditorHint hint = EditorHint::plain(), std::uint8_t flag = 0) {
  return AttributeSpec{std::move(id), label, kind, std::move(value), hint, flag};
}
inline AttributeSpec boolean(AttributeId id, std::string_view label, bool value, std::uint8_t flag = 0) {
  return make(std::move(id), label, KindIndex::Bool, AttributeValue(value), EditorHint::plain(), flag);
}
inline AttributeSpec real(AttributeId id, std::string_view label, float value, std::uint8_t flag = 0) {
  return make(std::move(id), label, KindIndex::Float, AttributeValue(value), EditorHint::plain(), flag);
}
inline AttributeSpec integer(AttributeId id, std::string_view label, std::int32_t value, std::uint8_t flag = 0) {
  return make(std::move(id), label, KindIndex::Int, AttributeValue(value), EditorHint::plain(), flag);
}
inline AttributeSpec text(AttributeId id, std::string_view label, std::string_view value, std::uint8_t flag = 0) {
  AttributeSpec s = qartore::attributes::spec::string_attr(std::move(id), label, value);
  s.runtime_state = flag;
  return s;
}

}  // namespace qarto::simulation::specs
