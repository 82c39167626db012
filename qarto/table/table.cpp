#include "qarto/table/table.hpp"

#include "qartore/table/table.hpp"

namespace qarto::table {

qartore::scene::SceneResult<void> register_table_types(qartore::scene::TypeRegistry& registry) {
  return qartore::table::register_table_types_with_options(registry, {});
}

}  // namespace qarto::table
