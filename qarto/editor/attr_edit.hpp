// The short status texts of attribute edits, shared by every edit path of the
// editor: the inspector's commits, list item edits and tree actions report
// through these two.
#pragma once

#include <string>

#include "qarto/editor/errors.hpp"
#include "qartore/attributes/ids.hpp"

namespace qarto::editor {

// The id's last dotted part with blanks for underscores: "layout.fixed_main"
// gives "fixed main".
std::string attribute_label(const qartore::attributes::AttributeId& id);

// "{id} is unknown", "{id} is read-only" or "{id} expected {Kind}, got {Kind}"
// for a command refused by the attribute, else "attribute edit failed".
std::string attribute_command_status(const EditorDocumentError& error);

}  // namespace qarto::editor
