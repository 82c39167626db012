/*
 * Turns errno values and std::error_code into IoError, sending both through one errno table for
 * the kind while the category supplies the message. An errno value the table doesn't list becomes
 * Other and keeps its message.
 */
#include "qartore/core/io_error.hpp"

#include <cerrno>

namespace qartore::core {

namespace {

IoErrorKind kind_of_errno(int error) {
  switch (error) {
    case ENOENT:
      return IoErrorKind::NotFound;
    case EACCES:
    case EPERM:
      return IoErrorKind::PermissionDenied;
    case EPIPE:
      return IoErrorKind::BrokenPipe;
    case EINTR:
      return IoErrorKind::Interrupted;
    case EAGAIN:
      return IoErrorKind::WouldBlock;
    default:
      return IoErrorKind::Other;
  }
}

}  // namespace

IoError IoError::from_errno(int error) {
  return IoError{kind_of_errno(error), std::generic_category().message(error)};
}

IoError IoError::from_code(const std::error_code& error) {
  // Numbers mean something only within their category: a foreign category's code could equal
  // ENOENT by chance, so such errors keep their message but get the kind Other.
  if (error.category() == std::generic_category() || error.category() == std::system_category()) {
    return IoError{kind_of_errno(error.value()), error.message()};
  }
  return IoError{IoErrorKind::Other, error.message()};
}

std::string_view io_error_kind_name(IoErrorKind kind) {
  switch (kind) {
    case IoErrorKind::NotFound:
      return "NotFound";
    case IoErrorKind::PermissionDenied:
      return "PermissionDenied";
    case IoErrorKind::BrokenPipe:
      return "BrokenPipe";
    case IoErrorKind::Interrupted:
      return "Interrupted";
    case IoErrorKind::WouldBlock:
      return "WouldBlock";
    case IoErrorKind::Other:
      return "Other";
  }
  // Reached only by a value outside the enumerators.
  return "Other";
}

}  // namespace qartore::core
