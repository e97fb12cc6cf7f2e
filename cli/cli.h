// veltor-cli: the disk engine and DOS operations without a GUI.
#pragma once

namespace veltor {

// Exit status: 0 done, 1 the operation failed (its message on stderr),
// 2 usage error.
int RunCli(int argc, const char* const* argv);

}  // namespace veltor
