/*
 * Answers property and lower-casing queries from the tables; both property functions run the same
 * binary search.
 */
#include "qartore/unicode/properties.hpp"

namespace qartore::unicode {

Properties properties(char32_t c) { return table_properties(c); }

Properties properties_afresh(char32_t c) { return table_properties(c); }

std::string lower_case_mapping(std::string_view text) { return table_lower_case_mapping(text); }

}  // namespace qartore::unicode
