/*
 * Turns layers and cells into text and writes it through stdio streams that close themselves.
 * capture_pass drives the rest: it settles the folder, writes the layer list, then each layer that
 * has a buffer, then the composed surface. A row's text is built up in one string, from glyph and
 * colours to cell to line, before it reaches the stream. Nothing is kept between calls, so the
 * caller has to pass a new number to get a new folder.
 */
#include "qartore/scene/capture.hpp"

#include <cstdio>
#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "qartore/attributes/access.hpp"
#include "qartore/core/debug.hpp"
#include "qartore/core/file_open.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/unicode/classes.hpp"

namespace qartore::scene {
namespace {

// Cells files are written through a buffer this large, not cell by cell.
constexpr std::size_t write_buffer_size = 8192;

struct FileCloser {
  // Closing also flushes what is still buffered; a failure there is dropped like any other write
  // error.
  void operator()(std::FILE* f) const { (void)std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File open_for_writing(const std::filesystem::path& path) {
  File file(core::open_file(path, "wb"));
  // The buffer has to be set before the first write to the stream. With a null pointer the C
  // library allocates it and frees it on close.
  if (file) (void)std::setvbuf(file.get(), nullptr, _IOFBF, write_buffer_size);
  return file;
}

void put(std::FILE* f, std::string_view text) { (void)std::fwrite(text.data(), 1, text.size(), f); }

// The C0 range, DEL and the C1 range. Written raw, a tab or newline in a glyph would break the
// one-line-per-row, tab-separated layout.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The glyph text between double quotes, quotes, backslashes and control
// characters escaped.
void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::optional<char32_t> c = core::next_code_point(text, pos);
    // A byte that does not decode becomes one replacement character, and the loop steps past it
    // itself so that it cannot stall.
    if (!c) {
      core::append_utf8(out, U'\uFFFD');
      ++pos;
      continue;
    }
    switch (*c) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\t': out += "\\t"; break;
      case U'\r': out += "\\r"; break;
      case U'\n': out += "\\n"; break;
      case U'\0': out += "\\0"; break;
      default:
        if (is_control(*c)) out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(*c));
        else core::append_utf8(out, *c);
    }
  }
  out += '"';
}

void append_color(std::string& out, const std::optional<render::Color>& c) {
  if (c) out += fmt::format("{:02x}{:02x}{:02x}", c->r, c->g, c->b);
  else out += '-';
}

void append_cell(std::string& out, const render::Cell& cell) {
  // All four must hold. An empty glyph without colours at depth 3 is still written out, as
  // ""|-|-|3.
  if (cell.glyph.is_empty() && !cell.fg && !cell.bg && cell.depth == 0) {
    out += '~';
    return;
  }
  append_quoted(out, cell.glyph.text().value_or(std::string_view()));
  out += '|';
  append_color(out, cell.fg);
  out += '|';
  append_color(out, cell.bg);
  out += '|';
  out += fmt::format("{}", cell.depth);
}

std::string layers_text(const Scene& scene, core::NodeId root, std::span<const renderer::ResolvedLayer> layers,
                        const render::Buffer& composed) {
  std::string out = fmt::format("root: {}\ncomposed: {}x{}\nlayers in paint order: {}\n\n",
                                node_description(scene, root), composed.width(), composed.height(), layers.size());
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const renderer::ResolvedLayer& layer = layers[i];
    // The three-digit index is the one capture_pass puts in the layer's file name, so #007 here
    // belongs to layer-007.
    out += fmt::format("#{:03} key={} dest={} src={} clip={}\n     node: {}\n     material: {}\n", i,
                       layer.key.value, core::debug(layer.dest), core::debug(layer.src), core::debug(layer.clip),
                       node_description(scene, layer.node), core::debug(layer.material));
  }
  return out;
}

}  // namespace

std::string node_description(const Scene& scene, core::NodeId id) {
  std::string out = core::debug(id);
  const SceneNode* node = scene.node(id);
  if (node == nullptr) return out + " (gone)";
  const std::string name = attributes::name_or_empty(node->stored_attribute(attr_node_name()));
  if (!name.empty()) out += " " + name;
  out += fmt::format(" <{}>", node->node_type().as_str());
  return out;
}

// "NodeId(7) title <gui.text>" becomes "NodeId_7__title__gui.text_". Different descriptions can
// give the same label; the layer index in the file name keeps such files apart.
std::string capture_file_label(std::string_view description) {
  std::string out;
  out.reserve(description.size());
  std::size_t pos = 0;
  while (pos < description.size()) {
    const std::optional<char32_t> c = core::next_code_point(description, pos);
    if (!c) {
      out += '_';
      ++pos;
    } else if (*c == U'.' || unicode::is_alphanumeric(*c)) {
      core::append_utf8(out, *c);
    } else {
      out += '_';
    }
  }
  return out;
}

void capture_buffer(const std::filesystem::path& file, const render::Buffer& buffer) {
  const File f = open_for_writing(file);
  if (!f) return;
  const std::int32_t width = buffer.width();
  const std::int32_t height = buffer.height();
  const std::span<const render::Cell> cells = buffer.cells();
  std::string line;
  for (std::int32_t y = 0; y < height; ++y) {
    line.clear();
    for (std::int32_t x = 0; x < width; ++x) {
      if (x > 0) line += '\t';
      // Cells lie row by row: at width 80, column 5 of row 2 is cell 165. Widening before the
      // multiplication keeps a large buffer from overflowing 32 bits.
      const std::size_t index = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
      // If the span holds fewer cells than width times height, the places without a cell show "?"
      // instead of being read past the end.
      if (index < cells.size()) append_cell(line, cells[index]);
      else line += '?';
    }
    line += '\n';
    put(f.get(), line);
  }
}

void capture_pass(const std::filesystem::path& directory, std::string_view name, std::uint32_t pass,
                  const Scene& scene, core::NodeId root, std::span<const renderer::ResolvedLayer> layers,
                  const render::Buffer& composed) {
  const std::filesystem::path folder = directory / fmt::format("{}-pass-{:02}", name, pass);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // An existing folder is no error, so the test is whether a directory is there now, not whether
  // one was created.
  if (ec || !std::filesystem::is_directory(folder, ec)) return;

  if (const File f = open_for_writing(folder / "layers.txt")) put(f.get(), layers_text(scene, root, layers, composed));
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const std::string label = capture_file_label(node_description(scene, layers[i].node));
    // A layer without a buffer gets no file but stays in layers.txt, so the file numbers can have
    // gaps.
    if (layers[i].buffer) capture_buffer(folder / fmt::format("layer-{:03}-{}.cells", i, label), *layers[i].buffer);
  }
  capture_buffer(folder / "composed.cells", composed);
}

}  // namespace qartore::scene
