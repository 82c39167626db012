// A node's change count without the world's bookkeeping. Step after step the
// world writes a vehicle's motion, lane and horn, the countdowns of bands,
// spawners and hens, a hen's time left in the air, lifecycle ages, and a
// snake's progress toward its next cell, its tongue's phase and the heading
// its controller asks for; a rule whose answer reads none of
// these keeps the answer while only they were written, instead of reading
// the node again every step. Region snapshots and node traits count so; a
// rule of theirs that comes to read one of these attributes must take it
// off the list (`rule_revision.cpp`).
//
// A pass over a scene that stands still (nothing added, removed or retyped)
// starts with `start_revision_pass`; the places of the listed attributes in
// a spec list are confirmed once a pass.
#pragma once

#include <cstdint>

#include "qartore/scene/node.hpp"

namespace qarto::simulation {

// `node.version()` less the writes of the bookkeeping attributes. Between two
// calls it stays the same exactly when nothing else of the node changed.
std::uint64_t rule_revision(const qartore::scene::SceneNode& node);
void start_revision_pass();

}  // namespace qarto::simulation
