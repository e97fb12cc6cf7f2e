// Copying a file of the mounted volume out to the host, whatever its file
// system: a DOS 2 volume streams its chain as the family always has (its
// questions midway included); others read the file through the seam and
// write it out.
#pragma once

#include <memory>
#include <string>

#include "fs/dos2/export.h"
#include "fs/file_system.h"
#include "platform/platform.h"

namespace veltor {

// As ExportFileStaged: into a hidden file beside `hostPath`, moved onto the
// name once whole.
ExportOutcome ExportEntryStaged(Platform& ui, FileSystem& volume, const std::string& hostPath,
                                int index, TargetLinks links);
// As ExportToFile: into a file the caller opened.
ExportOutcome ExportEntryToFile(Platform& ui, FileSystem& volume, std::unique_ptr<RawFile> file,
                                int index);
// As ExportFile: into `hostPath` as it goes, for a file the caller has just made.
ExportOutcome ExportEntryFile(Platform& ui, FileSystem& volume, const std::string& hostPath,
                              int index);

}  // namespace veltor
