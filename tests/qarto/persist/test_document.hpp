// Small document types for the storage tests, read leniently like the
// player's documents: `Doc`, saved whole, and `Pair`, saved as a change.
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

// Each field is written only when its game changed it, as settings are.
struct Pair {
  std::uint32_t left = 0;
  std::uint32_t right = 0;
  friend bool operator==(const Pair&, const Pair&) = default;
};

// A three-way merge: `seen` is what this game last loaded or saved, `mine` is its copy now,
// `stored` is what the disk holds. With seen {0, 0}, mine {3, 0} and stored {0, 55} the result is
// {3, 55}. If both games changed the same field, `mine` wins. `stored` is taken by value, so the
// caller's copy stays as it was.
inline Pair apply_changes(const Pair& seen, const Pair& mine, Pair stored) {
  if (mine.left != seen.left) stored.left = mine.left;
  if (mine.right != seen.right) stored.right = mine.right;
  return stored;
}

}  // namespace qarto::testing

template <>
struct qartore::json::Codec<qarto::testing::Doc> {
  static Result<qarto::testing::Doc> read(const Node& node) {
    static constexpr FieldSpec fields[] = {{"count", false}, {"ratio", false}};
    // Starts from the defaults, so a field the callback is not called for keeps its default.
    qarto::testing::Doc doc;
    auto done = read_record(node, RecordShape{"struct Doc", fields}, [&](std::size_t index, const Node& field) -> Result<void> {
      // The index is the position in `fields`, so reordering that table means changing this branch
      // as well.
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
    // The names here and in `fields` must stay the same, or a saved value would not be found again
    // on loading.
    out.insert("count", Value::unsigned_integer(doc.count));
    out.insert("ratio", Value::number_f32(doc.ratio));
    return out;
  }
};

template <>
struct qartore::json::Codec<qarto::testing::Pair> {
  static Result<qarto::testing::Pair> read(const Node& node) {
    static constexpr FieldSpec fields[] = {{"left", false}, {"right", false}};
    qarto::testing::Pair pair;
    // Both fields are read as the same type, so one read serves both and the index only picks the
    // member to assign. A failed read returns before either member is touched.
    auto done = read_record(node, RecordShape{"struct Pair", fields}, [&](std::size_t index, const Node& field) -> Result<void> {
      auto value = field.read_u32();
      if (!value) return std::unexpected(value.error());
      (index == 0 ? pair.left : pair.right) = *value;
      return {};
    });
    if (!done) return std::unexpected(done.error());
    return pair;
  }
  static Value write(const qarto::testing::Pair& pair) {
    Value out = Value::object();
    out.insert("left", Value::unsigned_integer(pair.left));
    out.insert("right", Value::unsigned_integer(pair.right));
    return out;
  }
};
