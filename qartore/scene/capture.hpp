// Render capture: a diagnostic dump of what the renderer composed. While a
// capture is armed, every composed surface is written, right after its
// composition, into a pass folder of plain-text files for a person to read:
//
//   <directory>/<name>-pass-NN/layers.txt        the layers in paint order
//   <directory>/<name>-pass-NN/layer-III-<label>.cells   each layer's picture
//   <directory>/<name>-pass-NN/composed.cells    the composed surface
//
// Nothing reads these back. Capture never fails its caller: a folder or file
// that cannot be made is skipped, write errors are dropped. Arming, numbering
// and disarming belong to the renderer.
//
// A cells file has one line per row, cells separated by tabs: "~" for a blank
// cell (empty glyph, no colours, depth 0), else "text"|fg|bg|depth with the
// glyph text quoted, colours as rrggbb or "-", the depth in decimal.
// Modifier flags are never written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "qartore/core/ids.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/renderer/layer.hpp"

namespace qartore::scene {

class Scene;

// The armed capture a renderer holds.
struct CaptureState {
  // Under which the pass folders are made.
  std::filesystem::path directory;
  // Starts each pass folder's name ("shell" for the shell's page renderer).
  std::string name;
  // The number of the next pass; 0 when armed.
  std::uint32_t pass = 0;
  friend bool operator==(const CaptureState&, const CaptureState&) = default;
};

// One line naming a node: "NodeId(7) title <gui.text>", "NodeId(7) <gui.text>"
// without a name, "NodeId(7) (gone)" for an id that names no node.
std::string node_description(const Scene& scene, core::NodeId id);

// A description made fit for a file name: every character that is neither a
// Unicode letter or digit nor "." becomes "_" (bytes that are not UTF-8 too).
std::string capture_file_label(std::string_view description);

// Writes one pass: the folder "<name>-pass-<pass, two digits at least>" under
// `directory` (made with its parents), "layers.txt", one cells file per layer
// and "composed.cells".
void capture_pass(const std::filesystem::path& directory, std::string_view name, std::uint32_t pass,
                  const Scene& scene, core::NodeId root, std::span<const renderer::ResolvedLayer> layers,
                  const render::Buffer& composed);

// Writes the cells file of a buffer to `file`, created or truncated.
void capture_buffer(const std::filesystem::path& file, const render::Buffer& buffer);

}  // namespace qartore::scene
