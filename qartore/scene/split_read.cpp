#include "qartore/scene/split_read.hpp"

#include <algorithm>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "qartore/core/utf8.hpp"
#include "qartore/json/read.hpp"

namespace qartore::scene {
namespace {

// Deeper texts are read whole: a child read alone sits three levels higher
// than in its document, so near the reader's nesting limit the two reads
// could disagree.
constexpr int split_deepest_nesting = json::max_nesting - 8;

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_space(std::string_view text, std::size_t at) {
  while (at < text.size() && is_json_space(text[at])) ++at;
  return at;
}

// Where `token` starts at `at` (after white space), the index just past it.
std::optional<std::size_t> expect(std::string_view text, std::size_t at, std::string_view token) {
  at = skip_space(text, at);
  if (text.substr(at, token.size()) != token) return std::nullopt;
  return at + token.size();
}

// The byte ranges of the root's "children" items, and where its array opens
// and closes, in a text that starts {"root":{.
struct RootChildren {
  std::size_t open = 0;   // the '['
  std::size_t close = 0;  // the ']'
  std::vector<std::pair<std::size_t, std::size_t>> items;
};

std::optional<RootChildren> find_root_children(std::string_view text) {
  std::optional<std::size_t> at = expect(text, 0, "{");
  if (at) at = expect(text, *at, "\"root\"");
  if (at) at = expect(text, *at, ":");
  if (at) at = expect(text, *at, "{");
  if (!at) return std::nullopt;

  // Depth 2 is inside the root node's object, 3 inside its children's array.
  int depth = 2;
  int deepest = depth;
  std::optional<RootChildren> found;
  bool in_children = false;
  std::size_t item_start = 0;
  const auto end_item = [&](std::size_t end) { found->items.emplace_back(item_start, end); };
  for (std::size_t i = *at; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '"': {
        const std::size_t start = i;
        for (++i; i < text.size() && text[i] != '"'; ++i) {
          if (text[i] == '\\') ++i;
        }
        if (i >= text.size()) return std::nullopt;
        // A key "children" of the root node, followed by its array.
        if (depth == 2 && !found && text.substr(start, i + 1 - start) == "\"children\"") {
          auto open = expect(text, i + 1, ":");
          if (open) open = expect(text, *open, "[");
          if (open) {
            found.emplace();
            found->open = *open - 1;
            in_children = true;
            item_start = *open;
            i = *open - 1;
            deepest = std::max(deepest, ++depth);
          }
        }
        break;
      }
      case '{':
      case '[': deepest = std::max(deepest, ++depth); break;
      case '}':
      case ']':
        if (in_children && depth == 3) {
          if (c != ']') return std::nullopt;
          // An empty array holds no item; anything else ends its last one.
          if (skip_space(text, item_start) != i || !found->items.empty()) end_item(i);
          found->close = i;
          in_children = false;
        }
        if (--depth < 0) return std::nullopt;
        break;
      case ',':
        if (in_children && depth == 3) {
          end_item(i);
          item_start = i + 1;
        }
        break;
      default: break;
    }
  }
  if (!found || in_children || deepest > split_deepest_nesting) return std::nullopt;
  return found;
}

using ReadNode = std::optional<SerializedNode>;

ReadNode read_one_node(std::string_view text) {
  auto node = json::read_text<SerializedNode>(text, [](const json::Node& n) { return json::read<SerializedNode>(n); });
  if (!node) return std::nullopt;
  return std::move(*node);
}

}  // namespace

std::optional<SerializedScene> read_split(std::string_view text, unsigned threads) {
  if (text.size() < split_read_min_bytes || threads < 2) return std::nullopt;
  if (!core::is_valid_utf8(text)) return std::nullopt;
  const auto children = find_root_children(text);
  if (!children || children->items.size() < 2) return std::nullopt;

  // The document with an empty children array: the root's own type and
  // attributes, and every check of the document's frame, by the whole reader.
  std::string frame;
  frame.reserve(children->open + 1 + (text.size() - children->close));
  frame.append(text.substr(0, children->open + 1));
  frame.append(text.substr(children->close));
  auto scene = SerializedScene::from_json_text(frame);
  if (!scene || !scene->root.children.empty()) return std::nullopt;

  // Contiguous runs of children of about equal bytes, one per thread.
  const auto& items = children->items;
  const std::size_t runs = std::min<std::size_t>(threads, items.size());
  const std::size_t bytes = children->close - children->open;
  std::vector<std::size_t> run_start{0};
  for (std::size_t i = 0, taken = 0; i < items.size() && run_start.size() < runs; ++i) {
    taken += items[i].second - items[i].first;
    if (taken * runs >= bytes * run_start.size()) run_start.push_back(i + 1);
  }
  run_start.push_back(items.size());

  std::vector<ReadNode> read(items.size());
  const auto read_run = [&](std::size_t run) {
    for (std::size_t i = run_start[run]; i < run_start[run + 1]; ++i) {
      read[i] = read_one_node(text.substr(items[i].first, items[i].second - items[i].first));
      if (!read[i]) return;
    }
  };
  std::vector<std::thread> helpers;
  for (std::size_t run = 1; run + 1 < run_start.size(); ++run) {
    try {
      helpers.emplace_back(read_run, run);
    } catch (const std::system_error&) {
      read_run(run);  // no thread to be had: this one reads the run
    }
  }
  read_run(0);
  for (std::thread& helper : helpers) helper.join();

  auto& out = scene->root.children;
  out.reserve(items.size());
  for (ReadNode& node : read) {
    if (!node) return std::nullopt;
    out.push_back(std::move(*node));
  }
  return std::move(*scene);
}

}  // namespace qartore::scene
