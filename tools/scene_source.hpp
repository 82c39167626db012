// Scene sources: a scene document written as page fragments under
// art/scenes/<document>/, one JSON file each, assembled in file-name order
// into one scene document (`tools/scene_build`, `make content-scenes`).
//
// A fragment is {"templates": {name: node, ...}, "nodes": [node, ...]}: its
// nodes become children of the document root, after those of the files
// before it; templates are shared by every file. A node is written as
//
//   {"type": "gui.label", "name": "hud.score", "at": [1, 0], "size": [28, 1],
//    "attributes": {"gui.text": "SCORE", "node.layer": 200}, "children": [...]}
//
// with plain JSON values: each attribute takes the kind its node type
// declares in the game's registry, so {"gui.fg": {"r": 1, "g": 2, "b": 3}}
// and {"node.direction": "up"} need no type tags. "at" is the local position
// ([x, y] or [x, y, z]) and, for nodes that have one, the simulation position
// too; "size" is bounds from the origin, one deep. {"use": "hedge", ...}
// starts from a template and lays the node's own keys over it (attributes
// merged, children appended). Repeats expand one entry into many:
//
//   "run": {"count": 6, "step": [10, 0]}        copies along a line, from "at"
//   "scatter": {"count": 9, "area": [x, y, w, h], "seed": 3}
//                                                copies at distinct cells of
//                                                the area, on even columns
//
// and "{i}" in a repeated node's name is its index. {"copy": "logo"}, alone
// in its entry, stands for the top-level nodes of the document assembled from
// the sibling folder art/scenes/logo (the one built into gui/logo.json), so a
// document made for its own asset shows inside a page unchanged. One fragment
// may give the document's root as {"root": node} without children (a
// "scene.root" otherwise); the nodes still become its children. Problems name
// the file, line and column.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/scene/registry.hpp"
#include "qartore/scene/serialization.hpp"

namespace scene_source {

struct Fragment {
  std::string file;  // shown in messages
  std::string text;
};

// The document the fragments make, checked against the registry's types;
// copies are assembled from the folders under `documents`.
std::expected<qartore::scene::SerializedScene, std::string> assemble(const qartore::scene::TypeRegistry& registry,
                                                                     const std::vector<Fragment>& fragments,
                                                                     const std::filesystem::path& documents = {});

// Every "*.json" file of the folder, in file-name order.
std::expected<std::vector<Fragment>, std::string> read_fragments(const std::filesystem::path& folder);

// The document's text as the engine writes it in compact form (built-in documents
// are parsed whole at start-up), with a final line break.
std::expected<std::string, std::string> build_document(const qartore::scene::TypeRegistry& registry,
                                                       const std::filesystem::path& folder);

}  // namespace scene_source
