// Starting another program without a shell.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Starts strProgram (looked up on PATH) with the given arguments, each passed as exactly one
// argument, and does not wait for it. The program is never left as a zombie of this process.
// False when it could not be started.
bool StartDetached(const std::string& strProgram, const std::vector<std::string>& arguments);

// Opens a file in the desktop's text editor (xdg-open).
bool OpenInTextEditor(const std::string& strPath);

}  // namespace platform
