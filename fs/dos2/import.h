// Copying a host file onto the volume.
#pragma once

#include <memory>
#include <string>

#include "platform/host_env.h"
#include "platform/result.h"

namespace veltor {

struct Disk;

// kDone, or kSkipped when the user left it out at the name question;
// kTruncated and kStopped (cancelled, or the directory is full) end a batch;
// kReadOnly, kDamaged (the directory lies over system sectors), kHostError
// (the host file can't be opened or read) and kFailed change nothing;
// kFailed also when a save failed (disk.vs.failure holds it: the run ends).
// The host file must be a regular file that can be read; anything else
// (missing, a folder, a FIFO, a device, no permission) is refused with
// "Can't open file" before the image changes.
Result ImportHostFile(Disk& disk, const std::string& hostPath);
// The same under the 11-character Atari name given (space padded) instead of
// the host name; empty takes the host name.
Result ImportHostFile(Disk& disk, const std::string& hostPath, const std::string& atariName);
// The same for a source the caller has opened (a pipe read into memory, a
// file opened its own way). `hostPath` names it in the questions and
// messages and gives the Atari name unless `atariName` (11 characters,
// space padded) is given.
Result ImportOpenedFile(Disk& disk, const std::string& hostPath, std::unique_ptr<RawFile> file,
                     const std::string& atariName = "");
// Opens a host file for import as ImportHostFile does; null after the
// "Can't open file" message.
std::unique_ptr<RawFile> OpenHostSource(Disk& disk, const std::string& hostPath);
// kDone, kTruncated (imported, cut at the disk's end), or why nothing was.
Result WriteFileToImage(Disk& disk, const std::string& atariName, int slot,
                     const std::string& hostPath);

}  // namespace veltor
