// veltor-cli convert IN OUT [--force]: the disk of IN, whatever its
// container, written as the container OUT's name gives (ATR, XFD, DCM).
// Only the container changes: the sectors are copied as they are, without
// mounting the volume, so a disk of any DOS (or none) converts.
#include "cli/cli_internal.h"
#include "image/container.h"
#include "image/sector_io.h"

namespace veltor::cli {

namespace {

// Opens IN read-only and chooses its container; kDone or the status of
// the problem, reported.
int OpenContainer(Session& s, SectorDevice& vs) {
  vs.platform = &s.ui;
  vs.imagePath = s.options.image;
  OpenError error = OpenError::kNone;
  vs.imageFile = s.ui.OpenFile(vs.imagePath, OpenMode::kReadRegular, &error);
  if (!vs.imageFile) return Fail("Error: " + ErrnoText("Can't open file \"" + vs.imagePath + "\""));
  vs.readOnly = true;
  vs.readOnlyReason = ReadOnlyReason::kRequested;
  if (const Status container = CheckContainer(vs); !container.ok()) {
    ShowStatus(s.ui, container);
    return kFailed;
  }
  return kDone;
}

}  // namespace

int CmdConvert(Session& s) {
  const Options& o = s.options;
  if (o.operands.size() != 1) return Usage("convert takes IN and OUT");
  const std::string& out = o.operands[0];
  const ImageKind kind = WritableKindOfName(out);
  if (kind == kKindUnknown) return Usage("OUT must end in .atr, .xfd or .dcm");
  std::string error;
  if (!o.force && s.ui.KindOf(out) != PathKind::kMissing) {
    return Fail(out + " already exists (--force replaces it)");
  }
  if (o.force && InUseByAnotherProgram(s.ui, out, &error)) return Fail(error);
  SectorDevice vs;
  if (const int rc = OpenContainer(s, vs); rc != kDone) return rc;
  const std::optional<FlatDisk> disk = ReadWholeDisk(vs, &error);
  if (!disk) return Fail(vs.imagePath + ": " + error);
  const std::vector<uint8_t> bytes = EncodeContainer(*disk, kind, vs.atrHeader, &error);
  if (bytes.empty()) return Fail(out + ": " + error);
  const std::string staged = StageFile(s.ui, out, bytes, &error);
  if (staged.empty() || !PublishFile(s.ui, staged, out, o.force, &error)) return Fail(error);
  return kDone;
}

}  // namespace veltor::cli
