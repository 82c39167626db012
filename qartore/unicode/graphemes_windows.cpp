/*
 * Finds cluster ends from the tables, with no iterator to share.
 */
#include "qartore/unicode/graphemes.hpp"

#include "qartore/unicode/properties.hpp"

namespace qartore::unicode {

std::size_t Graphemes::next_boundary() { return table_cluster_end(text_, pos_); }

}  // namespace qartore::unicode
