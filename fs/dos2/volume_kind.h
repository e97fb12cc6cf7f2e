// Which DOS a mounted volume belongs to, or that it belongs to none of ours:
// a SpartaDOS disk or a boot-only game has no VTOC and directory to check,
// and reading its sectors as one only yields garbage.
#pragma once

#include <cstdint>
#include <string>

#include "fs/dos2/mount.h"

namespace veltor {

enum class DosKind { kDos2, kDos25, kMyDos, kForeign };

struct DosIdentity {
  DosKind kind = DosKind::kForeign;
  // For kForeign: why, e.g. "the VTOC counts 0 sectors in all, not 3 to 720".
  std::string reason;
};

// Decides from what the mount loaded (the main VTOC and the root directory
// buffer); reads nothing. Looks like one of ours when the VTOC's total and
// free counters fit the geometry, its type is one DOS writes (1 to $23) and
// most used root entries are well-formed (flags DOS writes, a start sector
// on the volume, a name of printable characters). Then each kind bids for
// it (fs/dos2/volume_kind.cc, one table): DOS 2.5 when mounted as DOS 2.5;
// DOS 2.0S for a volume of one VTOC sector of 128-byte sectors without
// subdirectories whose VTOC counts at most DOS 2.0S's 707 sectors; MyDOS
// otherwise (its single-density disks count 708).
DosIdentity IdentifyDos(const VolumeState& vs);

// "DOS 2.0S", "DOS 2.5", "MyDOS", "foreign".
const char* DosKindName(DosKind kind);

// The line check and scan give a volume that is not one of ours.
std::string ForeignVolumeText(const DosIdentity& identity);

}  // namespace veltor
