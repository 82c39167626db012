// A small document type for the storage tests: two fields with defaults,
// read leniently like the player's documents.
#pragma once

#include <cstdint>
#include <string>

#include "qartore/json/codec.hpp"
#include "qartore/json/read.hpp"

namespace qarto::testing {

struct Doc {
  std::uint32_t count = 0;
  float ratio = 0.5f;
  friend bool operator==(const Doc&, const Doc&) = default;
};

}  // namespace qarto::testing

template <>
struct qartore::json::Codec<qarto::testing::Doc> {
  static Result<qarto::testing::Doc> read(const Node& node) {
    static constexpr FieldSpec fields[] = {{"count", false}, {"ratio", false}};
    qarto::testing::Doc doc;
    auto done = read_record(node, RecordShape{"struct Doc", fields}, [&](std::size_t index, const Node& field) -> Result<void> {
      if (index == 0) {
        auto count = field.read_u32();
        if (!count) return std::unexpected(count.error());
        doc.count = *count;
      } else {
        auto ratio = field.read_f32();
        if (!ratio) return std::unexpected(ratio.error());
        doc.ratio = *ratio;
      }
      return {};
    });
    if (!done) return std::unexpected(done.error());
    return doc;
  }
  static Value write(const qarto::testing::Doc& doc) {
    Value out = Value::object();
    out.insert("count", Value::unsigned_integer(doc.count));
    out.insert("ratio", Value::number_f32(doc.ratio));
    return out;
  }
};
