// Copying a file of the volume out to the host.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_env.h"
#include "platform/result.h"

namespace veltor {

struct Disk;

// What an export came to. kDone: the whole file was written, `bytes` long.
// Otherwise what was written before the failure stays in the host file:
// kDamaged  the chain leaves the volume or loops (reported);
// kDeclined the chain carries another entry's number and the user said No;
// kHostError the host file couldn't be opened or written;
// kFailed   no such slot, the target is the image itself (reported), or an
//           image sector couldn't be read.
struct ExportOutcome {
  Result result = Result::kFailed;
  int64_t bytes = 0;  // of the file copied out: all of them when kDone
  bool Done() const { return result == Result::kDone; }
  bool operator==(const ExportOutcome&) const = default;
};

// Writes into `hostPath` as it goes: for a file the caller has just made
// (or standard output).
ExportOutcome ExportFile(Disk& disk, const std::string& hostPath, int entryIndex);

// What a link standing under the target's name of ExportFileStaged means.
enum class TargetLinks {
  kFollow,  // a name the user chose: the regular file it leads to is replaced
  kRefuse,  // a name made from the entry's: never written through (kHostError)
};
// Writes into a hidden file beside `hostPath` and moves it onto the name
// only once the whole file is written and synced: a failed export leaves
// what the name held as it was, and no half file. An existing regular file
// is replaced where this user may write it, keeping its permission bits.
// A name that holds anything else (a folder, a FIFO, a device, a dangling
// link) is never touched: kHostError.
ExportOutcome ExportFileStaged(Disk& disk, const std::string& hostPath, int entryIndex,
                               TargetLinks links);
// The same into a file the caller opened (created exclusively, or memory).
ExportOutcome ExportToFile(Disk& disk, std::unique_ptr<RawFile> file, int entryIndex);
// The bytes an export would write, in memory; nullopt when it fails.
std::optional<std::vector<uint8_t>> ReadEntryBytes(Disk& disk, int entryIndex);

}  // namespace veltor
