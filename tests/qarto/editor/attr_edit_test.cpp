/*
 * Checks the texts the attribute editor shows: labels made from attribute ids, status lines for
 * failed edits, and the debug form of editor errors. The errors are nested, an attribute error
 * inside a command error inside a document error, and two helpers build that wrapping for the
 * tables. The status function has to look through the layers for the attribute error, and falls
 * back to one general message when there is none.
 */
#include <gtest/gtest.h>

#include <string>

#include "qarto/editor/attr_edit.hpp"
#include "qarto/editor/errors.hpp"

using qarto::editor::attribute_command_status;
using qarto::editor::attribute_label;
using qarto::editor::EditorDocumentError;
using qarto::editor::EditorError;
using qartore::attributes::AttributeError;
using qartore::attributes::AttributeId;
using qartore::attributes::AttributeKind;
using qartore::attributes::KindIndex;
using qartore::scene::CommandError;
using qartore::scene::SceneError;

namespace {

// Takes the error by value and moves it into the wrapper, so callers can pass a temporary.
EditorDocumentError command_error(CommandError error) {
  return EditorDocumentError{EditorDocumentError::Command{std::move(error)}};
}

EditorDocumentError attribute_command(AttributeError error) {
  return command_error(CommandError{CommandError::Attribute{std::move(error)}});
}

}  // namespace

TEST(AttributeEdits, Labels) {
  // The label is the part after the last dot, with underscores turned into spaces: "a.b.c_d" gives
  // "c_d", then "c d". An id without a dot is used whole, and one that ends in a dot gives an
  // empty label.
  const std::pair<const char*, const char*> cases[] = {
      {"layout.fixed_main", "fixed main"},
      {"node.render_flip_x", "render flip x"},
      {"plain_id", "plain id"},
      {"a.b.c_d", "c d"},
      {"trailing.", ""},
  };
  for (const auto& [id, label] : cases) EXPECT_EQ(attribute_label(AttributeId(id)), label) << id;
}

TEST(AttributeEdits, CommandStatus) {
  const AttributeId id("box.size");
  // An attribute error gets its own text whether it sits directly in the command error or inside a
  // scene error. Other errors, a missing node or a read-only document among them, share the
  // general message.
  const struct {
    EditorDocumentError error;
    const char* status;
  } cases[] = {
      {attribute_command(AttributeError::unknown_attribute(id)), "box.size is unknown"},
      {attribute_command(AttributeError::read_only(id)), "box.size is read-only"},
      {attribute_command(
           AttributeError::wrong_kind(id, AttributeKind::list_of(KindIndex::Int), KindIndex::String)),
       "box.size expected List(Int), got String"},
      {command_error(CommandError{CommandError::Scene{SceneError::attribute(AttributeError::read_only(id))}}),
       "box.size is read-only"},
      {command_error(CommandError{CommandError::Scene{SceneError::missing_node({5})}}), "attribute edit failed"},
      {command_error(CommandError::requires_type_registry()), "attribute edit failed"},
      {EditorDocumentError{EditorDocumentError::ReadOnly{}}, "attribute edit failed"},
  };
  for (const auto& c : cases) EXPECT_EQ(attribute_command_status(c.error), c.status) << c.error.debug();
}

TEST(EditorErrors, DebugForms) {
  EXPECT_EQ(EditorDocumentError{EditorDocumentError::ReadOnly{}}.debug(), "ReadOnly");
  // Quotes inside the text come out with a backslash, so the end of the string stays recognisable.
  EXPECT_EQ(EditorDocumentError{EditorDocumentError::Json{"too \"deep\""}}.debug(), "Json(\"too \\\"deep\\\"\")");
  EXPECT_EQ(EditorDocumentError{EditorDocumentError::Io{qartore::core::IoError::from_errno(EACCES)}}.debug(),
            "Io(IoError { kind: PermissionDenied, text: \"Permission denied\" })");
  const EditorDocumentError command = command_error(CommandError::requires_type_registry());
  EXPECT_EQ(command.debug(), "Command(RequiresTypeRegistry)");
  // Each layer adds its name and brackets around the form of the one inside.
  EXPECT_EQ(EditorError{EditorError::Document{command}}.debug(), "Document(Command(RequiresTypeRegistry))");
  const EditorError size{EditorError::InvalidRenderSize{{0, 3}}};
  EXPECT_EQ(size.debug(),
            "InvalidRenderSize(Size2i { width: 0, height: 3 })");
  // The inner part is taken from the scene error's own debug text, so this checks the wrapping and
  // does not depend on how scene errors are worded.
  EXPECT_EQ(EditorError{EditorError::Scene{SceneError::missing_node({5})}}.debug(),
            "Scene(" + SceneError::missing_node({5}).debug() + ")");
}
