// Copying a file of the volume out to the host.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_env.h"
#include "fs/staged_export.h"
#include "platform/result.h"

namespace veltor {

struct Disk;

// Writes into `hostPath` as it goes: for a file the caller has just made
// (or standard output).
ExportOutcome ExportFile(Disk& disk, const std::string& hostPath, int entryIndex);

// Into a hidden file beside `hostPath`, moved onto the name once whole
// (ExportStaged).
ExportOutcome ExportFileStaged(Disk& disk, const std::string& hostPath, int entryIndex,
                               TargetLinks links);
// The same into a file the caller opened (created exclusively, or memory).
ExportOutcome ExportToFile(Disk& disk, std::unique_ptr<RawFile> file, int entryIndex);
// The bytes an export would write, in memory; nullopt when it fails.
std::optional<std::vector<uint8_t>> ReadEntryBytes(Disk& disk, int entryIndex);

}  // namespace veltor
