// Exports into host files, whatever file system the entry comes from: what
// an export came to, and the staging that keeps a failed export from
// touching the host's name.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/result.h"

namespace veltor {

// What an export came to. kDone: the whole file was written, `bytes` long.
// Otherwise what was written before the failure stays in the host file:
// kDamaged  the chain leaves the volume or loops (reported);
// kDeclined the chain carries another entry's number and the user said No;
// kHostError the host file couldn't be opened or written;
// kFailed   no such entry, the target is the image itself (reported), or an
//           image sector couldn't be read.
struct ExportOutcome {
  Result result = Result::kFailed;
  int64_t bytes = 0;  // of the file copied out: all of them when kDone
  bool Done() const { return result == Result::kDone; }
  bool operator==(const ExportOutcome&) const = default;
};

// What a link standing under the target's name of a staged export means.
enum class TargetLinks {
  kFollow,  // a name the user chose: the regular file it leads to is replaced
  kRefuse,  // a name made from the entry's: never written through (kHostError)
};

// The image itself is never an export's target: opening it would empty it.
// True after the message when `hostPath` is the image.
bool RefuseExportOntoImage(Platform& ui, const std::string& imagePath, const std::string& hostPath);

// Has `write` fill a hidden file beside `hostPath` and moves it onto the
// name only once the whole file is written (and synced, when it replaces
// a file, see PublishSync::kOverAnOldFile): a failed export
// leaves what the name held as it was, and no half file. An existing
// regular file is replaced where this user may write it, keeping its
// permission bits. A name that holds anything else (a folder, a FIFO, a
// device, a dangling link) is never touched: kHostError.
ExportOutcome ExportStaged(Platform& ui, const std::string& imagePath, const std::string& hostPath,
                           TargetLinks links,
                           const std::function<ExportOutcome(std::unique_ptr<RawFile>)>& write);

}  // namespace veltor
