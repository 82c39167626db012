// The game's composition: the engine's, with its statistics reported to the
// performance recorder as "compose.backdrop_clones", "compose.cells_visited"
// and "compose.cells_written" while recording is on.
#pragma once

#include "qartore/render/composition.hpp"

namespace qarto::render {

class Composition {
 public:
  void push(qartore::render::CompositionLayer layer) { engine_.push(std::move(layer)); }
  // Paints the layers over `target`; the statistics are gathered only while
  // recording is on.
  void resolve(qartore::render::Buffer& target);

  const qartore::render::Composition& engine() const { return engine_; }

 private:
  qartore::render::Composition engine_;
};

}  // namespace qarto::render
