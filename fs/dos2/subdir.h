// Making, entering, leaving and renaming directory entries.
#pragma once

#include <string>

#include "platform/result.h"

namespace veltor {

struct Disk;

// kDone; kDeclined when the name dialog was cancelled; kReadOnly, kDamaged
// (over system sectors) or kFailed (no slot, no room, an empty name) after
// the message.
// In every call here a failed save or mount (the run must end with it)
// gives kFailed (false) with the failure in disk.vs.failure.
Result MakeDirectory(Disk& disk);
// The same under `atariName` (11 characters, space padded), asking no name.
Result MakeNamedDirectory(Disk& disk, const std::string& atariName);
// Enters the subdirectory of slot 0-63. kDone once the listing shows it;
// kDamaged when it starts outside the volume, kFailed when the slot is no
// subdirectory or the path is too deep. Nothing changes unless kDone.
Result EnterDirectory(Disk& disk, int slot);
// kDone, or kFailed in the root directory.
Result LeaveDirectory(Disk& disk);
// Gives the entry the name of the two texts. False, nothing changed, when
// the name is one import would never make (reported, NewNameProblem) or the
// name-clash question was answered No.
bool RenameEntry(Disk& disk, int entryIndex, const std::string& nameText,
                 const std::string& extText);

}  // namespace veltor
