// The player's documents (settings, high scores, profile) read as the game
// reads them at start, and written as it saves them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.hpp"
#include "qarto/persist/persist.hpp"

namespace fuzz {

template <typename T>
std::optional<T> read_document(std::string_view text) {
  auto doc = qartore::json::read_text<T>(text, &qartore::json::read<T>);
  if (!doc) {
    check(doc.error().position.has_value(), "a refused document names a position", doc.error().message());
    return std::nullopt;
  }
  return std::move(*doc);
}

// A document that saves reads back equal at the next start, and saving that
// again writes the same text.
template <typename T>
void check_saves_and_reads_back(const T& doc) {
  auto text = qarto::persist::serialize_json(doc);
  check(text.has_value(), "the document saves", text ? "" : text.error().message());
  auto again = qartore::json::read_text<T>(*text, &qartore::json::read<T>);
  check(again.has_value(), "a saved document reads back", again ? *text : again.error().message() + "\n" + *text);
  check(*again == doc, "a saved document reads back equal", *text);
  auto rewritten = qarto::persist::serialize_json(*again);
  check(rewritten && *rewritten == *text, "a saved document is written again unchanged", *text);
}

}  // namespace fuzz
