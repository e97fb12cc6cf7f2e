// Copying a file of the volume out to the host.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_env.h"

namespace veltor {

struct Disk;

// Bytes written, or -1.
int ExportFile(Disk& disk, const std::string& hostPath, int entryIndex);
// The same into a file the caller opened (created exclusively, or memory).
int ExportToFile(Disk& disk, std::unique_ptr<RawFile> file, int entryIndex);
// The bytes an export would write, in memory; nullopt when it fails.
std::optional<std::vector<uint8_t>> ReadEntryBytes(Disk& disk, int entryIndex);

}  // namespace veltor
