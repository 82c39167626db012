// The sessions of the shell's teletext pages, one per viewer node. Empty
// until teletext pages come to the shell; the Director already holds it.
#pragma once

namespace qarto::shell {

struct TeletextSessions {};

}  // namespace qarto::shell
