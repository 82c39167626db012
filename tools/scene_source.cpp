// Sections: messages · attribute values · nodes and repeats · fragments.
#include "tools/scene_source.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "qarto/simulation/rng.hpp"
#include "qartore/attributes/kind.hpp"
#include "qartore/attributes/value_json.hpp"
#include "qartore/json/read.hpp"
#include "qartore/json/reader.hpp"
#include "qartore/scene/node.hpp"

namespace scene_source {
namespace {

using qartore::attributes::AttributeId;
using qartore::attributes::AttributeKind;
using qartore::attributes::AttributeSpec;
using qartore::attributes::AttributeValue;
using qartore::attributes::NodeTypeId;
using qartore::json::Value;
using qartore::scene::SerializedNode;

// --- messages ----------------------------------------------------------------

struct Problem {
  std::string text;
  qartore::json::Position at;
  // The file the position is in, when it is not the entry's own (a template's).
  std::string file = {};
};

template <typename T>
using Result = std::expected<T, Problem>;

std::unexpected<Problem> fail(const Value& where, std::string text) {
  return std::unexpected(Problem{std::move(text), where.start()});
}

// --- attribute values --------------------------------------------------------

// The typed JSON form of a plain value of `kind`: lists get their item kind
// and typed items, every other kind its tag.
Value typed(const AttributeKind& kind, const Value& plain) {
  Value out = Value::object();
  if (kind.is_list()) {
    Value list = Value::object();
    list.insert("kind", qartore::attributes::write_attribute_kind(kind.item()));
    Value items = Value::array();
    for (const Value& item : plain.items()) items.push(typed(kind.item(), item));
    list.insert("items", std::move(items));
    out.insert("type", Value::string("list"));
    out.insert("value", std::move(list));
    return out;
  }
  out.insert("type", Value::string(qartore::attributes::kind_text(kind.index())));
  out.insert("value", plain);
  return out;
}

Result<AttributeValue> attribute_value(const AttributeSpec& spec, const Value& plain) {
  if (spec.kind.is_list() && !plain.is_array()) return fail(plain, fmt::format("{} takes a list", spec.id.as_str()));
  const Value form = typed(spec.kind, plain);
  auto value = qartore::attributes::read_attribute_value(qartore::json::Node(form, qartore::json::Route::Value));
  if (!value) return fail(plain, fmt::format("{}: {}", spec.id.as_str(), value.error().text));
  return std::move(*value);
}

// The attribute specifications every node of a type holds, by id.
class Kinds {
 public:
  explicit Kinds(const qartore::scene::TypeRegistry& registry) : registry_(registry) {}

  Result<const AttributeSpec*> spec(const Value& where, const NodeTypeId& type, std::string_view id) {
    auto found = specs_.find(std::string(type.as_str()));
    if (found == specs_.end()) {
      const auto* registration = registry_.node_type(type);
      if (!registration) return fail(where, fmt::format("unregistered node type \"{}\"", type.as_str()));
      std::vector<AttributeSpec> all = qartore::scene::core_node_attributes();
      std::ranges::move(qartore::scene::common_property_attributes(registration->specs), std::back_inserter(all));
      found = specs_.emplace(std::string(type.as_str()), std::move(all)).first;
    }
    const auto& list = found->second;
    const auto it = std::ranges::find_if(list, [&](const AttributeSpec& s) { return s.id.as_str() == id; });
    if (it == list.end()) return fail(where, fmt::format("node type \"{}\" has no attribute {}", type.as_str(), id));
    return &*it;
  }
  bool has(const NodeTypeId& type, std::string_view id) {
    return spec(Value::null(), type, id).has_value();
  }

 private:
  const qartore::scene::TypeRegistry& registry_;
  std::map<std::string, std::vector<AttributeSpec>, std::less<>> specs_;
};

// --- nodes and repeats -------------------------------------------------------

Result<std::vector<std::int32_t>> numbers(const Value& value, std::size_t least, std::size_t most) {
  const auto& items = value.items();
  if (!value.is_array() || items.size() < least || items.size() > most) {
    return fail(value, fmt::format("expected {} to {} whole numbers", least, most));
  }
  std::vector<std::int32_t> out;
  for (const Value& item : items) {
    auto n = qartore::json::Node(item, qartore::json::Route::Value).read_i32();
    if (!n) return fail(item, n.error().text);
    out.push_back(*n);
  }
  return out;
}

std::string with_index(std::string name, std::size_t index) {
  for (std::size_t at = name.find("{i}"); at != std::string::npos; at = name.find("{i}", at)) {
    name.replace(at, 3, std::to_string(index));
  }
  return name;
}

constexpr std::string_view node_keys[] = {"type", "use",  "name",   "at",      "size",
                                          "attributes", "children", "run", "scatter", "copy"};

std::expected<qartore::scene::SerializedScene, std::string> assemble_copying(
    const qartore::scene::TypeRegistry& registry, const std::vector<Fragment>& fragments,
    const std::filesystem::path& documents, std::vector<std::string>& copying);

class Builder {
 public:
  Builder(const qartore::scene::TypeRegistry& registry, std::filesystem::path documents,
          std::vector<std::string>& copying)
      : registry_(registry), kinds_(registry), documents_(std::move(documents)), copying_(copying) {}

  struct Template {
    const Value* node;
    std::string file;
  };
  std::map<std::string, Template, std::less<>> templates;

  // The nodes one entry stands for: one, or its repeats.
  Result<std::vector<SerializedNode>> entry(const Value& value) {
    if (!value.is_object()) return fail(value, "a node is an object");
    for (const auto& member : value.members()) {
      if (std::ranges::find(node_keys, member.key) == std::end(node_keys)) {
        return fail(member.value, fmt::format("unknown node key \"{}\"", member.key));
      }
    }
    if (const Value* copy = value.find("copy")) return copied(value, *copy);
    const Value* run = value.find("run");
    const Value* scatter = value.find("scatter");
    if (run && scatter) return fail(value, "a node repeats by \"run\" or \"scatter\", not both");
    std::vector<std::array<std::int32_t, 3>> places;
    if (!run && !scatter) return single(value);
    const Value* at = value.find("at");
    if (run) {
      auto count = count_of(*run);
      if (!count) return std::unexpected(count.error());
      const Value* step_value = run->find("step");
      if (!step_value || !at) return fail(*run, "a run needs \"at\" and a \"step\"");
      auto from = numbers(*at, 2, 3);
      if (!from) return std::unexpected(from.error());
      auto step = numbers(*step_value, 2, 2);
      if (!step) return std::unexpected(step.error());
      for (std::int32_t i = 0; i < *count; ++i) {
        places.push_back({(*from)[0] + i * (*step)[0], (*from)[1] + i * (*step)[1], from->size() > 2 ? (*from)[2] : 0});
      }
    } else {
      auto scattered = scatter_places(*scatter);
      if (!scattered) return std::unexpected(scattered.error());
      places = std::move(*scattered);
    }
    std::vector<SerializedNode> out;
    for (std::size_t i = 0; i < places.size(); ++i) {
      auto node = single(value, places[i], i);
      if (!node) return std::unexpected(node.error());
      out.push_back(std::move(node->front()));
    }
    return out;
  }

 private:
  const qartore::scene::TypeRegistry& registry_;
  Kinds kinds_;
  std::filesystem::path documents_;
  std::vector<std::string>& copying_;  // the documents being copied, outermost first

  // The top-level nodes of the document assembled from the sibling folder.
  Result<std::vector<SerializedNode>> copied(const Value& value, const Value& copy) {
    if (value.members().size() != 1) return fail(value, "a copy stands alone");
    const bool plain = copy.is_string() && !copy.as_string().empty() &&
                       std::ranges::all_of(copy.as_string(), [](char c) {
                         return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
                       });
    if (!plain) return fail(copy, "a copy names a sibling folder of fragments");
    const std::string name(copy.as_string());
    if (documents_.empty()) return fail(copy, "no folder of documents to copy from");
    if (std::ranges::find(copying_, name) != copying_.end()) {
      return fail(copy, fmt::format("document \"{}\" copies itself", name));
    }
    auto fragments = read_fragments(documents_ / name);
    if (!fragments) return fail(copy, fragments.error());
    copying_.push_back(name);
    auto scene = assemble_copying(registry_, *fragments, documents_, copying_);
    copying_.pop_back();
    if (!scene) return fail(copy, fmt::format("in \"{}\": {}", name, scene.error()));
    return std::move(scene->root.children);
  }

  static Result<std::int32_t> count_of(const Value& repeat) {
    const Value* count = repeat.find("count");
    if (!count) return fail(repeat, "a repeat needs a \"count\"");
    auto n = qartore::json::Node(*count, qartore::json::Route::Value).read_i32();
    if (!n || *n < 1 || *n > 4096) return fail(*count, "a repeat's count is from 1 to 4096");
    return *n;
  }

  // Distinct cells of the area in an order drawn from the seed; columns even,
  // so that snakes, whose cells are two columns wide, meet every piece.
  static Result<std::vector<std::array<std::int32_t, 3>>> scatter_places(const Value& scatter) {
    auto count = count_of(scatter);
    if (!count) return std::unexpected(count.error());
    const Value* area_value = scatter.find("area");
    if (!area_value) return fail(scatter, "a scatter needs an \"area\"");
    auto area = numbers(*area_value, 4, 4);
    if (!area) return std::unexpected(area.error());
    const auto [x, y, w, h] = std::array{(*area)[0], (*area)[1], (*area)[2], (*area)[3]};
    std::vector<std::array<std::int32_t, 3>> cells;
    for (std::int32_t row = y; row < y + h; ++row) {
      for (std::int32_t column = x + (x & 1); column < x + w; column += 2) cells.push_back({column, row, 0});
    }
    if (cells.size() < static_cast<std::size_t>(*count)) return fail(*area_value, "the area has too few cells");
    std::uint64_t seed = 0;
    if (const Value* s = scatter.find("seed")) {
      auto n = qartore::json::Node(*s, qartore::json::Route::Value).read_u64();
      if (!n) return fail(*s, n.error().text);
      seed = *n;
    }
    qarto::simulation::SimpleRng rng{seed};
    std::vector<std::array<std::int32_t, 3>> out;
    for (std::int32_t i = 0; i < *count; ++i) {
      const std::size_t pick = (rng.next() >> 33) % cells.size();
      out.push_back(cells[pick]);
      cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(pick));
    }
    return out;
  }

  // The node's own keys laid over its template's, templates nesting.
  Result<std::vector<const Value*>> layers(const Value& value) {
    std::vector<const Value*> chain{&value};
    std::set<std::string, std::less<>> seen;
    for (const Value* use = value.find("use"); use; use = chain.back()->find("use")) {
      const std::string name(use->as_string());
      const auto found = templates.find(name);
      if (found == templates.end()) return fail(*use, fmt::format("unknown template \"{}\"", name));
      if (!seen.insert(name).second) return fail(*use, fmt::format("template \"{}\" uses itself", name));
      chain.push_back(found->second.node);
    }
    std::ranges::reverse(chain);  // template first
    return chain;
  }

  Result<std::vector<SerializedNode>> single(const Value& value, std::optional<std::array<std::int32_t, 3>> place = {},
                                             std::size_t index = 0) {
    auto chain = layers(value);
    if (!chain) return std::unexpected(chain.error());
    const Value* type_value = nullptr;
    for (const Value* layer : *chain) {
      if (const Value* t = layer->find("type")) type_value = t;
    }
    if (!type_value || !type_value->is_string()) return fail(value, "a node needs a \"type\"");
    const NodeTypeId type{std::string(type_value->as_string())};
    if (auto known = kinds_.spec(*type_value, type, "node.name"); !known) return std::unexpected(known.error());
    SerializedNode node(type);
    std::vector<SerializedNode> children;

    auto set = [&](const Value& where, std::string_view id, const Value& plain) -> Result<void> {
      auto spec = kinds_.spec(where, type, id);
      if (!spec) return std::unexpected(spec.error());
      auto converted = attribute_value(**spec, plain);
      if (!converted) return std::unexpected(converted.error());
      node.set((*spec)->id, std::move(*converted));
      return {};
    };
    auto place_at = [&](const Value& where, std::array<std::int32_t, 3> at) -> Result<void> {
      Value position = Value::array({Value::integer(at[0]), Value::integer(at[1]), Value::integer(at[2])});
      if (auto done = set(where, "node.local_position", position); !done) return done;
      if (!kinds_.has(type, "sim.position")) return {};
      Value exact = Value::array({Value::number_f32(static_cast<float>(at[0])),
                                  Value::number_f32(static_cast<float>(at[1])),
                                  Value::number_f32(static_cast<float>(at[2]))});
      return set(where, "sim.position", exact);
    };

    for (const Value* layer : *chain) {
      if (auto done = apply_layer(*layer, set, place_at, children, index); !done) {
        Problem problem = done.error();
        if (problem.file.empty()) problem.file = file_of(layer);
        return std::unexpected(std::move(problem));
      }
    }
    if (place) {
      if (auto done = place_at(value, *place); !done) return std::unexpected(done.error());
    }
    node.children = std::move(children);
    std::vector<SerializedNode> out;
    out.push_back(std::move(node));
    return out;
  }

  // The file of a template's node; empty for the entry being built.
  std::string file_of(const Value* layer) const {
    for (const auto& [name, found] : templates) {
      if (found.node == layer) return found.file;
    }
    return {};
  }

  template <typename Set, typename PlaceAt>
  Result<void> apply_layer(const Value& layer_value, Set& set, PlaceAt& place_at, std::vector<SerializedNode>& children,
                           std::size_t index) {
    const Value* layer = &layer_value;
    {
      if (const Value* name = layer->find("name")) {
        if (!name->is_string()) return fail(*name, "a name is a string");
        if (auto done = set(*name, "node.name", Value::string(with_index(std::string(name->as_string()), index)));
            !done) {
          return std::unexpected(done.error());
        }
      }
      if (const Value* at = layer->find("at")) {
        auto xyz = numbers(*at, 2, 3);
        if (!xyz) return std::unexpected(xyz.error());
        if (auto done = place_at(*at, {(*xyz)[0], (*xyz)[1], xyz->size() > 2 ? (*xyz)[2] : 0}); !done) {
          return std::unexpected(done.error());
        }
      }
      if (const Value* size = layer->find("size")) {
        auto wh = numbers(*size, 2, 2);
        if (!wh) return std::unexpected(wh.error());
        Value bounds = Value::array({Value::array({Value::integer(0), Value::integer(0), Value::integer(0)}),
                                     Value::array({Value::integer((*wh)[0]), Value::integer((*wh)[1]), Value::integer(1)})});
        if (auto done = set(*size, "node.bounds", bounds); !done) return std::unexpected(done.error());
      }
      if (const Value* attributes = layer->find("attributes")) {
        if (!attributes->is_object()) return fail(*attributes, "\"attributes\" is an object");
        for (const auto& member : attributes->members()) {
          if (auto done = set(member.value, member.key, member.value); !done) return std::unexpected(done.error());
        }
      }
      if (const Value* list = layer->find("children")) {
        if (!list->is_array()) return fail(*list, "\"children\" is a list");
        for (const Value& child : list->items()) {
          auto made = entry(child);
          if (!made) return std::unexpected(made.error());
          std::ranges::move(*made, std::back_inserter(children));
        }
      }
    }
    return {};
  }
};

// --- fragments ---------------------------------------------------------------

std::string located(const Fragment& fragment, const Problem& problem) {
  const std::string& file = problem.file.empty() ? fragment.file : problem.file;
  return fmt::format("{}:{}:{}: {}", file, problem.at.line, problem.at.column, problem.text);
}

std::expected<qartore::scene::SerializedScene, std::string> assemble_copying(
    const qartore::scene::TypeRegistry& registry, const std::vector<Fragment>& fragments,
    const std::filesystem::path& documents, std::vector<std::string>& copying) {
  std::vector<Value> parsed;
  parsed.reserve(fragments.size());
  Builder builder(registry, documents, copying);
  std::map<std::string, const Fragment*, std::less<>> template_files;
  for (const Fragment& fragment : fragments) {
    auto value = qartore::json::parse(fragment.text);
    if (!value) return std::unexpected(fmt::format("{}: {}", fragment.file, value.error().message()));
    parsed.push_back(std::move(*value));
  }
  for (std::size_t f = 0; f < fragments.size(); ++f) {
    const Value& document = parsed[f];
    if (!document.is_object()) return std::unexpected(located(fragments[f], {"a fragment is an object", document.start()}));
    for (const auto& member : document.members()) {
      if (member.key != "templates" && member.key != "nodes" && member.key != "root") {
        return std::unexpected(located(fragments[f], {fmt::format("unknown key \"{}\"", member.key), member.value.start()}));
      }
    }
    if (const Value* templates = document.find("templates")) {
      for (const auto& member : templates->members()) {
        if (!builder.templates.emplace(member.key, Builder::Template{&member.value, fragments[f].file}).second) {
          return std::unexpected(
              located(fragments[f], {fmt::format("template \"{}\" is defined twice", member.key), member.value.start()}));
        }
      }
    }
  }
  qartore::scene::SerializedScene scene;
  scene.root.node_type = NodeTypeId("scene.root");
  const Fragment* root_file = nullptr;
  for (std::size_t f = 0; f < fragments.size(); ++f) {
    const Value* root = parsed[f].find("root");
    if (!root) continue;
    if (root_file) {
      return std::unexpected(located(
          fragments[f], {fmt::format("the root is already set in {}", root_file->file), root->start()}));
    }
    root_file = &fragments[f];
    for (const char* key : {"children", "run", "scatter", "copy"}) {
      if (root->is_object() && root->find(key)) {
        return std::unexpected(located(fragments[f], {fmt::format("a root takes no \"{}\"", key), root->start()}));
      }
    }
    auto made = builder.entry(*root);
    if (!made) return std::unexpected(located(fragments[f], made.error()));
    scene.root = std::move(made->front());
  }
  for (std::size_t f = 0; f < fragments.size(); ++f) {
    const Value* nodes = parsed[f].find("nodes");
    if (!nodes) continue;
    for (const Value& entry : nodes->items()) {
      auto made = builder.entry(entry);
      if (!made) return std::unexpected(located(fragments[f], made.error()));
      std::ranges::move(*made, std::back_inserter(scene.root.children));
    }
  }
  return scene;
}

}  // namespace

std::expected<qartore::scene::SerializedScene, std::string> assemble(const qartore::scene::TypeRegistry& registry,
                                                                     const std::vector<Fragment>& fragments,
                                                                     const std::filesystem::path& documents) {
  std::vector<std::string> copying;
  return assemble_copying(registry, fragments, documents, copying);
}

std::expected<std::vector<Fragment>, std::string> read_fragments(const std::filesystem::path& folder) {
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
    if (item.is_regular_file() && item.path().extension() == ".json") files.push_back(item.path());
  }
  if (ec) return std::unexpected(fmt::format("cannot read {}: {}", folder.string(), ec.message()));
  std::ranges::sort(files);
  std::vector<Fragment> fragments;
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(fmt::format("cannot read {}", path.string()));
    fragments.push_back({path.filename().string(), std::string(std::istreambuf_iterator<char>(in), {})});
  }
  return fragments;
}

std::expected<std::string, std::string> build_document(const qartore::scene::TypeRegistry& registry,
                                                       const std::filesystem::path& folder) {
  auto fragments = read_fragments(folder);
  if (!fragments) return std::unexpected(fragments.error());
  auto scene = assemble(registry, *fragments, folder.parent_path());
  if (!scene) return std::unexpected(scene.error());
  auto text = scene->to_json_text(qartore::scene::SerializedScene::Layout::Compact);
  if (!text) return std::unexpected(text.error().message());
  return *text + "\n";
}

}  // namespace scene_source
