// The user's state directory of the XDG base directory rules: where a program keeps what it writes
// for itself, such as logs, when the place it was installed in is not the user's to write.
#pragma once

#include <optional>

#include "platform/Types.h"

namespace platform {

// $XDG_STATE_HOME when it is an absolute path, otherwise "<home>/.local/state", the home being
// $HOME when that is absolute and otherwise the password database's entry for the effective user.
// A path that is not UTF-8 counts as none. Ends in the separator. None when no home can be had.
std::optional<CString> GetStateHome();

}  // namespace platform
