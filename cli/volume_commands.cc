// veltor-cli commands on whole volumes: new, check, info, vtoc, protect.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_internal.h"
#include "cli/host_files.h"
#include "fs/dos2/binary_load.h"
#include "fs/dos2/check.h"
#include "fs/dos2/directory.h"
#include "fs/dos2/entry.h"
#include "fs/dos2/export.h"
#include "fs/dos2/plural.h"
#include "fs/dos2/volume_kind.h"
#include "fs/dos2/disk_info.h"
#include "fs/dos2/format.h"
#include "image/sector_io.h"

namespace veltor::cli {

namespace {

const char* FormatTitle(const std::string& format) {
  if (format == "sd") return "DOS 2.0S single density";
  if (format == "ed") return "DOS 2.5 enhanced density";
  if (format == "dd") return "double density";
  return "large volume";
}

int FreeSectors(const VolumeState& vs) { return vs.freeLower + vs.freeUpper; }

void PrintCheck(const VolumeCheck& check) {
  for (const std::string& line : check.chainProblems) std::printf("%s\n", line.c_str());
  for (const std::string& line : check.mapProblems) std::printf("%s\n", line.c_str());
}

std::string CheckSummary(const VolumeCheck& check, const VolumeState& vs) {
  const size_t problems = check.chainProblems.size() + check.mapProblems.size();
  std::string text = std::string(DosKindName(IdentifyDos(vs).kind)) + ", " +
                     Plural(check.files, "file", "files") + ", " +
                     Plural(check.directories, "subdirectory", "subdirectories") + ", " +
                     std::to_string(FreeSectors(vs)) + " free sectors: ";
  if (problems == 0) return text + "clean";
  return text + Plural(static_cast<int64_t>(problems), "problem", "problems");
}

// A copy of the whole image file as IMAGE.bak, with the image's own
// permission bits (a private image stays private); never over an existing
// one.
bool BackUpImage(VolumeState& vs, const std::string& backup, std::string* error) {
  const std::optional<int> mode = vs.Host().PermissionBits(vs.imagePath);
  if (!mode) {
    *error = "can't read " + vs.imagePath;
    return false;
  }
  RawFile& stored = StoredImageFile(vs);
  const int64_t size = stored.Size();
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(size, 0)));
  if (size < 0 || stored.ReadAt(0, bytes.data(), bytes.size()) != size) {
    *error = "can't read " + vs.imagePath;
    return false;
  }
  const std::string staged = StageFile(vs.Host(), backup, bytes, error, *mode);
  return !staged.empty() && PublishFile(vs.Host(), staged, backup, false, error);
}

}  // namespace

std::optional<VolumeLayout> NewImageLayout(HostEnv& env, const Options& o, int& rc) {
  VolumeState probe;
  DetectImageKind(probe, o.image);
  std::string error;
  std::optional<VolumeLayout> layout;
  if (o.format.empty()) {
    rc = Usage(o.command + " needs --format sd, ed, dd or big");
  } else if (!o.container.empty() && o.container != "dcm") {
    rc = Usage("--container takes dcm only");
  } else if (probe.imageKind == kKindUnknown && o.container.empty()) {
    rc = Usage("IMAGE must end in .atr or .xfd");
  } else if (layout = LayoutForFormat(o.format, o.sectors,
                                      o.container.empty() ? probe.imageKind : kKindAtr, &error);
             !layout) {
    rc = Usage(error);
  } else if (!o.force && env.KindOf(o.image) != PathKind::kMissing) {
    rc = Fail(o.image + " already exists (--force replaces it)");
    layout.reset();
  } else if (o.force && InUseByAnotherProgram(env, o.image, &error)) {
    // Asked again when the new image is moved into place.
    rc = Fail(error);
    layout.reset();
  }
  return layout;
}

int CmdNew(Session& s) {
  const Options& o = s.options;
  if (!o.operands.empty()) return Usage("new takes only IMAGE");
  int rc = kDone;
  const std::optional<VolumeLayout> layout = NewImageLayout(s.ui, o, rc);
  if (!layout) return rc;
  std::string error;
  std::vector<uint8_t> image = BuildBlankImage(*layout);
  // --container dcm: the same volume, packed as DiskComm packs it.
  if (!o.container.empty()) {
    const FlatDisk disk = FlatDiskOfAtr(image);
    if (image = EncodeContainer(disk, kKindDcm, {}, &error); image.empty()) {
      return Fail(o.image + ": " + error);
    }
  }
  const std::string staged = StageFile(s.ui, o.image, image, &error);
  if (staged.empty() || !PublishFile(s.ui, staged, o.image, o.force, &error)) return Fail(error);
  std::printf("made %s: %s, %s of %s, %d free\n", o.image.c_str(), FormatTitle(o.format),
              Plural(layout->sectors, "sector", "sectors").c_str(),
              Plural(layout->sectorSize, "byte", "bytes").c_str(), UsableSectors(*layout));
  return kDone;
}

int CmdCheck(Session& s) {
  if (!s.options.operands.empty()) return Usage("check takes only IMAGE");
  const bool fix = s.options.fix;
  // Only a repair needs to write.
  if (!fix) s.options.readOnly = true;
  if (const int rc = Open(s)) return rc;
  VolumeState& vs = s.disk.vs;
  const VolumeCheck check = CheckVolume(vs);
  if (!check.foreign.empty()) {
    // Its "problems" would be the other system's data read as ours.
    std::printf("%s%s\n", ForeignVolumeText({DosKind::kForeign, check.foreign}).c_str(),
                fix ? " (not repaired)" : "");
    return kFailed;
  }
  PrintCheck(check);
  if (!fix || check.Clean()) {
    std::printf("%s\n", CheckSummary(check, vs).c_str());
    return check.Clean() ? kDone : kFailed;
  }
  if (check.readFailed) return Fail("not repaired: the image can't be read in full");
  if (check.vtocShared) {
    return Fail("not repaired: a file or directory lies in VTOC sectors, and writing the VTOC "
                "would change it");
  }
  if (check.mapProblems.empty()) {
    std::printf("%s\n", CheckSummary(check, vs).c_str());
    return Fail("nothing for --fix to repair: it rebuilds only the bitmap and free counters");
  }
  if (const int rc = RequireWritable(s)) return rc;

  std::string error;
  const std::string backup = vs.imagePath + ".bak";
  if (s.ui.KindOf(backup) != PathKind::kMissing) {
    return Fail("not repaired: " + backup + " already exists; move it away first");
  }
  if (!BackUpImage(vs, backup, &error)) return Fail("not repaired: " + error);
  RebuildAllocationMap(vs, check);
  if (SaveVolume(vs) != Result::kDone) return kFailed;
  std::printf("rebuilt the bitmap and free counters (the old image is %s)\n", backup.c_str());
  const VolumeCheck after = CheckVolume(vs);
  PrintCheck(after);
  std::printf("%s\n", CheckSummary(after, vs).c_str());
  return after.Clean() ? kDone : kFailed;
}

namespace {

const char* DensityName(char density) {
  switch (density) {
    case kDensitySingle: return "single";
    case kDensityMedium: return "medium";
    case kDensityDouble: return "double";
    case kDensityLarge: return "large";
  }
  return "unknown";
}

// The volume at a glance: container and geometry, DOS, density, the
// sectors DOS counts, the write-protect flag and why it is read-only.
int PrintVolumeInfo(Session& s) {
  if (const int rc = Open(s)) return rc;
  const VolumeState& vs = s.disk.vs;
  const VolumeSummary v = SummarizeVolume(s.disk);
  const DosIdentity id = IdentifyDos(vs);
  std::printf("%s: %s, %s of %s\n", vs.imagePath.c_str(), v.container.c_str(),
              Plural(v.sectors, "sector", "sectors").c_str(),
              Plural(vs.sectorSize, "byte", "bytes").c_str());
  std::printf("DOS: %s%s\n", v.dos.c_str(),
              id.kind == DosKind::kForeign ? (" (" + id.reason + ")").c_str() : "");
  std::printf("density: %s (%c%s)\n", DensityName(vs.density), vs.density,
              vs.dos25 ? "/2.5" : "");
  std::printf("sectors: %u total, %u used, %u free\n", v.totalSectors, v.usedSectors,
              v.freeSectors);
  std::printf("write-protected: %s\n", vs.writeProtected ? "yes" : "no");
  // A protected-disk image: is it the original, and what of it is lost?
  if (vs.imageKind == kKindAtx || vs.imageKind == kKindPro) {
    const ContainerHealth h = vs.container->Health();
    std::printf("recorded sectors: %s with errors, weak sectors: %s, duplicate sectors: %s\n",
                Plural(h.badSectors, "sector", "sectors").c_str(), h.weakSectors ? "yes" : "no",
                h.duplicateSectors ? "yes" : "no");
  }
  const ReadOnlyReason why = vs.WhyReadOnly();
  std::printf("read-only: %s%s\n", why == ReadOnlyReason::kNone ? "no" : "yes, because ",
              ReadOnlyReasonText(why));
  return kDone;
}

}  // namespace

VolumeSummary SummarizeVolume(const Disk& disk) {
  const VolumeState& vs = disk.vs;
  VolumeSummary v;
  v.container = ContainerName(vs);
  v.sectors = static_cast<int>(std::min<int64_t>(
      65535, SectorsInData(vs.dataSize, vs.sectorSize, vs.fullSizeBootSectors)));
  v.dos = DosKindName(IdentifyDos(vs).kind);
  v.totalSectors = disk.listing.counts.totalSectors;
  v.usedSectors = disk.listing.counts.usedSectors;
  v.freeSectors = static_cast<unsigned>(FreeSectors(vs));
  return v;
}

int CmdInfo(Session& s) {
  auto& ops = s.options.operands;
  if (ops.empty()) return PrintVolumeInfo(s);
  if (ops.size() != 1) return Usage("info takes IMAGE and at most one NAME");
  TakeNameDirectory(s.options, ops[0]);
  std::string atariName;
  if (const std::string bad = ParseAtariName(ops[0], false, atariName); !bad.empty()) {
    return Usage(bad);
  }
  s.options.readOnly = true;
  if (const int rc = Open(s)) return rc;
  const int slot = FindListedEntry(s.disk, atariName);
  if (slot < 0) return Fail("no " + ops[0] + " in " + Where(s.disk));
  const std::string display = DisplayName(s.disk, slot);
  const DirEntry entry = ReadDirEntry(s.disk.vs, slot);
  char head[160];
  if (IsSubdirectory(s.disk, slot)) {
    std::snprintf(head, sizeof head, "%s: subdirectory, sectors %u-%u\n", display.c_str(),
                  entry.startSector, entry.startSector + kDirSectorCount - 1u);
    std::fputs(head, stdout);
    return kDone;
  }
  const std::optional<std::vector<uint8_t>> bytes = ReadEntryBytes(s.disk, slot);
  if (!bytes) {
    return Fail("can't read " + display + ": its sector chain is damaged (check tells more)");
  }
  const std::vector<uint8_t>& data = *bytes;
  std::snprintf(head, sizeof head, "%s: %s, %s from sector %u, flags $%02X\n", display.c_str(),
                Plural(static_cast<int64_t>(data.size()), "byte", "bytes").c_str(),
                Plural(entry.sectorCount, "sector", "sectors").c_str(), entry.startSector,
                entry.flags);
  std::fputs(head, stdout);
  std::fputs(BinaryLoadReport(ParseBinaryLoad(data)).c_str(), stdout);
  return kDone;
}

int CmdVtoc(Session& s) {
  if (!s.options.operands.empty()) return Usage("vtoc takes no operands");
  if (const int rc = Open(s)) return rc;
  std::fputs(VtocDumpText(s.disk.vs).c_str(), stdout);
  std::fputc('\n', stdout);
  return kDone;
}

int CmdProtect(Session& s) {
  const auto& ops = s.options.operands;
  if (ops.size() != 1 || (ops[0] != "on" && ops[0] != "off")) {
    return Usage("protect takes one argument: on or off");
  }
  const bool wanted = ops[0] == "on";
  if (const int rc = Open(s)) return rc;
  VolumeState& vs = s.disk.vs;
  if (vs.imageKind != kKindAtr) return Fail("only ATR images carry a write-protect flag");
  if (vs.readOnly) return Fail("the image is open read-only; the flag can't be switched");
  if (vs.writeProtected == wanted) {
    std::printf("write protection is already %s\n", wanted ? "on" : "off");
    return kDone;
  }
  const Result switched = ToggleWriteProtect(vs);
  if (switched == Result::kDeclined) return Fail("not changed (confirm with --yes)");
  if (switched != Result::kDone || vs.writeProtected != wanted) return kFailed;
  std::printf("write protection is %s\n", wanted ? "on" : "off");
  return kDone;
}

}  // namespace veltor::cli
