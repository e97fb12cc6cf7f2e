// veltor-cli commands on whole volumes: new, check, info, vtoc, protect.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cli/cli_internal.h"
#include "cli/host_files.h"
#include "fs/dos2/binary_load.h"
#include "fs/dos2/directory.h"
#include "fs/dos2/entry.h"
#include "fs/dos2/export.h"
#include "fs/dos2/plural.h"
#include "fs/dos2/volume_kind.h"
#include "fs/dos2/disk_info.h"
#include "fs/dos2/format.h"
#include "fs/sparta/sparta_file_system.h"
#include "fs/sparta/sparta_format.h"
#include "image/sector_io.h"
#include "image/write_protect.h"

namespace veltor::cli {

namespace {

// Any name but sd, ed and dd gets the last title. NewImageLayout has turned away unknown names by
// then, so here that means big.
const char* FormatTitle(const std::string& format) {
  if (format == "sd") return "DOS 2.0S single density";
  if (format == "ed") return "DOS 2.5 enhanced density";
  if (format == "dd") return "double density";
  return "large volume";
}

void PrintCheck(const FsCheckReport& check) {
  for (const std::string& line : check.problems) std::printf("%s\n", line.c_str());
}

// The file and directory counts come from the report, but the free count is asked of the file
// system at the time of the call. After a repair, pass the report of a new check, or the two
// halves describe different states.
std::string CheckSummary(const FsCheckReport& check, const FileSystem& fs) {
  const size_t problems = check.problems.size();
  std::string text = fs.Summary().kindName + ", " + Plural(check.files, "file", "files") + ", " +
                     Plural(check.directories, "subdirectory", "subdirectories") + ", " +
                     std::to_string(fs.FreeSectors()) + " free sectors: ";
  if (problems == 0) return text + "clean";
  return text + Plural(static_cast<int64_t>(problems), "problem", "problems");
}

// A copy of the whole image file as IMAGE.bak, with the image's own
// permission bits (a private image stays private); never over an existing
// one.
bool BackUpImage(SectorDevice& vs, const std::string& backup, std::string* error) {
  // The permission bits are read first, because the staged copy is created with them; without them
  // no backup is made at all.
  const std::optional<int> mode = vs.Host().PermissionBits(vs.imagePath);
  if (!mode) {
    *error = "can't read " + vs.imagePath;
    return false;
  }
  RawFile& stored = StoredImageFile(vs);
  const int64_t size = stored.Size();
  // A failed size query is negative and is clamped to 0 here, so the vector is never asked for a
  // huge size. The next test then rejects it before any read, and a short read counts as a failure
  // too.
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(size, 0)));
  if (size < 0 || stored.ReadAt(0, bytes.data(), bytes.size()) != size) {
    *error = "can't read " + vs.imagePath;
    return false;
  }
  // The copy is written in full under a staging name and only then moved to its final one, so a
  // half-written file never stands as the backup. An empty staged name means the write failed and
  // error is set.
  const std::string staged = StageFile(vs.Host(), backup, bytes, error, *mode);
  return !staged.empty() && PublishFile(vs.Host(), staged, backup, false, error);
}

}  // namespace

namespace {

// Builds the whole blank image in memory and touches no file. When both foreign options are given,
// the message names only --sector-size.
std::optional<NewImage> Dos2Image(const Options& o, ImageKind kind, std::string* error) {
  if (o.sectorSize || o.volumeName) {
    *error = std::string(o.sectorSize ? "--sector-size" : "--volume-name") +
             " is only for the SpartaDOS formats";
    return std::nullopt;
  }
  // LayoutForFormat puts its own reason into error, which NewImageLayout shows as a usage message.
  const std::optional<VolumeLayout> layout = LayoutForFormat(o.format, o.sectors, kind, error);
  if (!layout) return std::nullopt;
  return NewImage{FormatTitle(o.format), layout->sectors, layout->sectorSize,
                  UsableSectors(*layout), BuildBlankImage(*layout)};
}

const char* SpartaTitle(const std::string& format) {
  if (format == "sparta-sd") return "SpartaDOS single density";
  if (format == "sparta-ed") return "SpartaDOS enhanced density";
  if (format == "sparta-dd") return "SpartaDOS double density";
  return "SpartaDOS";
}

std::optional<NewImage> SpartaImage(const Options& o, ImageKind kind, std::string* error) {
  std::optional<sparta::FormatOptions> format =
      sparta::FormatFor(o.format, o.sectors, o.sectorSize, kind, error);
  if (!format) return std::nullopt;
  // Without --volume-name the name that FormatFor put into the options stays. With it, the stored
  // form is used, not the text as typed.
  if (o.volumeName) {
    const std::optional<std::string> stored = sparta::StoredVolumeName(*o.volumeName);
    if (!stored) {
      *error = "--volume-name takes up to 8 letters, digits or _";
      return std::nullopt;
    }
    format->volumeName = *stored;
  }
  // What tells this disk from another of the same name.
  format->random = static_cast<uint8_t>(std::random_device{}());
  // The clock is read once, so all six fields of the stamp belong to the same moment.
  const FsDateTime now = HostLocalTime();
  // Each field is one byte and the year keeps its last two digits: 1995 is stored as 95 and 2003
  // as 3.
  format->stamp = sparta::Stamp{static_cast<uint8_t>(now.day), static_cast<uint8_t>(now.month),
                                static_cast<uint8_t>(now.year % 100),
                                static_cast<uint8_t>(now.hour), static_cast<uint8_t>(now.minute),
                                static_cast<uint8_t>(now.second)};
  return NewImage{SpartaTitle(o.format), format->sectors, format->sectorSize,
                  sparta::FreeSectorsWhenNew(*format), sparta::BuildImage(*format, kind)};
}

// This text and the list in KnownFormat are separate, so a new format must be added to both. It
// also needs a title in FormatTitle or SpartaTitle, or it gets the fallback there.
constexpr const char* kFormatNames = "sd, ed, dd, big, sparta-sd, sparta-ed, sparta-dd or sparta";

bool KnownFormat(const std::string& format) {
  for (const char* name :
       {"sd", "ed", "dd", "big", "sparta-sd", "sparta-ed", "sparta-dd", "sparta"}) {
    if (format == name) return true;
  }
  return false;
}

}  // namespace

// On failure the result is empty and rc holds the exit code, with the message already given. On
// success rc is left as the caller set it. The tests form one chain, so only the first failure is
// reported.
std::optional<NewImage> NewImageLayout(HostEnv& env, const Options& o, int& rc) {
  VolumeState probe;
  DetectImageKind(probe, o.image);
  std::string error;
  std::optional<NewImage> image;
  if (o.format.empty()) {
    rc = Usage(o.command + " needs --format " + kFormatNames);
  } else if (!KnownFormat(o.format)) {
    rc = Usage("unknown format '" + o.format + "' (" + kFormatNames + ")");
  } else if (!o.container.empty() && o.container != "dcm") {
    // With a container the image is first built as ATR, because CmdNew hands the bytes to
    // FlatDiskOfAtr before packing them. The kind found for IMAGE is then ignored, so the ending
    // test below is skipped.
    rc = Usage("--container takes dcm only");
  } else if (probe.imageKind == kKindUnknown && o.container.empty()) {
    rc = Usage("IMAGE must end in .atr or .xfd");
  } else if (const ImageKind kind = o.container.empty() ? probe.imageKind : kKindAtr;
             !(image = sparta::IsSpartaFormat(o.format) ? SpartaImage(o, kind, &error)
                                                        : Dos2Image(o, kind, &error))) {
    rc = Usage(error);
  } else if (!o.force && env.KindOf(o.image) != PathKind::kMissing) {
    // This comes after the build, so a wrong option is reported before an existing file is.
    rc = Fail(o.image + " already exists (--force replaces it)");
    // The condition above has already filled image. It must be emptied, since CmdNew looks at the
    // result, not at rc, to tell success from failure.
    image.reset();
  } else if (o.force && InUseByAnotherProgram(env, o.image, &error)) {
    // Asked again when the new image is moved into place.
    rc = Fail(error);
    image.reset();
  }
  return image;
}

int CmdNew(Session& s) {
  const Options& o = s.options;
  if (!o.operands.empty()) return Usage("new takes only IMAGE");
  // This value is returned only if NewImageLayout fails, and it sets rc on each of those paths.
  int rc = kDone;
  const std::optional<NewImage> image = NewImageLayout(s.ui, o, rc);
  if (!image) return rc;
  std::string error;
  std::vector<uint8_t> bytes = std::move(image->bytes);
  // --container dcm: the same volume, packed as DiskComm packs it.
  if (!o.container.empty()) {
    const FlatDisk disk = FlatDiskOfAtr(bytes);
    // An empty result is how EncodeContainer reports failure, so bytes is assigned and tested in
    // one condition. IMAGE has not been touched at this point.
    if (bytes = EncodeContainer(disk, kKindDcm, {}, &error); bytes.empty()) {
      return Fail(o.image + ": " + error);
    }
  }
  // The target changes only in PublishFile, after the whole image has been staged. Passing o.force
  // on lets the move replace an existing file only when the user asked for it.
  const std::string staged = StageFile(s.ui, o.image, bytes, &error);
  if (staged.empty() || !PublishFile(s.ui, staged, o.image, o.force, &error)) return Fail(error);
  std::printf("made %s: %s, %s of %s, %d free\n", o.image.c_str(), image->title.c_str(),
              Plural(image->sectors, "sector", "sectors").c_str(),
              Plural(image->sectorSize, "byte", "bytes").c_str(), image->freeSectors);
  return kDone;
}

// A plain check only reads. With --fix the order matters: check, refuse what can't be repaired,
// back up, repair, check again. The exit code is kDone only when the last check finds the volume
// clean.
int CmdCheck(Session& s) {
  if (!s.options.operands.empty()) return Usage("check takes only IMAGE");
  const bool fix = s.options.fix;
  // Only a repair needs to write.
  if (!fix) s.options.readOnly = true;
  if (const int rc = Open(s)) return rc;
  FsCheckReport check;
  // This first pass changes nothing, even with --fix, so every decision below rests on the volume
  // as it was found.
  if (!Succeeded(s, s.fs->Check(false, &check))) return kFailed;
  if (!check.foreign.empty()) {
    // Its "problems" would be the other system's data read as ours.
    std::printf("%s%s\n", check.foreign.c_str(), fix ? " (not repaired)" : "");
    return kFailed;
  }
  PrintCheck(check);
  // A clean volume with --fix ends here as well, so no backup is made when there is nothing to
  // repair.
  if (!fix || check.Clean()) {
    std::printf("%s\n", CheckSummary(check, *s.fs).c_str());
    return check.Clean() ? kDone : kFailed;
  }
  // This is tested before fixable, so a volume with both kinds of damage is left wholly alone
  // instead of being half repaired.
  if (!check.unfixable.empty()) return Fail("not repaired: " + check.unfixable);
  if (!check.fixable) {
    std::printf("%s\n", CheckSummary(check, *s.fs).c_str());
    return Fail("nothing for --fix to repair: it rebuilds only the bitmap and free counters");
  }
  // Writing is demanded only now. An image that can't be written can still be checked with --fix
  // and be reported clean or beyond repair.
  if (const int rc = RequireWritable(s)) return rc;

  SectorDevice& device = s.fs->Device();
  std::string error;
  const std::string backup = device.imagePath + ".bak";
  // This early test gives the user a clear message. BackUpImage refuses to replace a file too,
  // which covers one that appears in between.
  if (s.ui.KindOf(backup) != PathKind::kMissing) {
    return Fail("not repaired: " + backup + " already exists; move it away first");
  }
  // The backup must be complete before Check(true) runs, because that call writes to the image.
  if (!BackUpImage(device, backup, &error)) return Fail("not repaired: " + error);
  FsCheckReport repair;
  if (!Succeeded(s, s.fs->Check(true, &repair)) || !repair.fixed) return kFailed;
  std::printf("rebuilt the bitmap and free counters (the old image is %s)\n", backup.c_str());
  // The repair's own report isn't taken as proof. A new pass reads the result, and if it still
  // finds problems the command fails although the rebuild was done.
  FsCheckReport after;
  if (!Succeeded(s, s.fs->Check(false, &after))) return kFailed;
  PrintCheck(after);
  std::printf("%s\n", CheckSummary(after, *s.fs).c_str());
  return after.Clean() ? kDone : kFailed;
}

namespace {

const char* DensityName(char density) {
  switch (density) {
    case 'S': return "single";
    case 'M': return "medium";
    case 'D': return "double";
    case 'X': return "large";
  }
  return "unknown";
}

// Why a DOS 2 family volume looks like none of its kinds, as " (...)".
std::string ForeignReason(const Session& s) {
  // Only a DOS 2 family session has s.dos2 set; for others there is nothing to identify and the
  // DOS line gets no addition.
  if (!s.dos2) return "";
  const DosIdentity id = IdentifyDos(s.dos2->vs);
  return id.kind == DosKind::kForeign ? " (" + id.reason + ")" : "";
}

// The volume at a glance: container and geometry, DOS, density, the
// sectors DOS counts, the write-protect flag and why it is read-only.
int PrintVolumeInfo(Session& s) {
  if (const int rc = Open(s)) return rc;
  const SectorDevice& device = s.fs->Device();
  const VolumeSummary v = SummarizeVolume(s);
  const FsVolumeSummary summary = s.fs->Summary();
  std::printf("%s: %s, %s of %s\n", device.imagePath.c_str(), v.container.c_str(),
              Plural(v.sectors, "sector", "sectors").c_str(),
              Plural(device.sectorSize, "byte", "bytes").c_str());
  std::printf("DOS: %s%s\n", v.dos.c_str(), ForeignReason(s).c_str());
  if (!summary.volumeName.empty()) std::printf("volume name: %s\n", summary.volumeName.c_str());
  // The test is for presence, not for the value, so a sequence number of 0 is still printed. The
  // random number below works the same way.
  if (summary.sequence) std::printf("sequence number: %d\n", *summary.sequence);
  if (summary.random) std::printf("random number: %d\n", *summary.random);
  // The first letter picks the word and the full mark follows in brackets: a mark of S prints
  // "single (S)". An empty mark becomes '?', which DensityName turns into "unknown".
  const char density = summary.densityMark.empty() ? '?' : summary.densityMark[0];
  std::printf("density: %s (%s)\n", DensityName(density), summary.densityMark.c_str());
  std::printf("sectors: %u total, %u used, %u free\n", v.totalSectors, v.usedSectors,
              v.freeSectors);
  std::printf("write-protected: %s\n", device.writeProtected ? "yes" : "no");
  // A protected-disk image: is it the original, and what of it is lost?
  if (device.imageKind == kKindAtx || device.imageKind == kKindPro) {
    // The container pointer is used without a null test, so a device of either of these kinds must
    // own one.
    const ContainerHealth h = device.container->Health();
    std::printf("recorded sectors: %s with errors, weak sectors: %s, duplicate sectors: %s\n",
                Plural(h.badSectors, "sector", "sectors").c_str(), h.weakSectors ? "yes" : "no",
                h.duplicateSectors ? "yes" : "no");
  }
  const ReadOnlyReason why = device.WhyReadOnly();
  std::printf("read-only: %s%s\n", why == ReadOnlyReason::kNone ? "no" : "yes, because ",
              ReadOnlyReasonText(why));
  return kDone;
}

// "1995-11-28 22:14:06"; "locked, hidden": the lines of a dated entry.
void PrintDatedEntry(const Session& s, const FsEntry& entry) {
  // The two lines depend on different things: the date on whether this entry has one, the
  // attributes on whether the file system knows them at all. Where it does, an entry without flags
  // prints "none".
  const FsCapabilities caps = s.fs->Capabilities();
  if (entry.when) {
    const FsDateTime& w = *entry.when;
    std::printf("date: %04d-%02d-%02d %02d:%02d:%02d\n", w.year, w.month, w.day, w.hour,
                w.minute, w.second);
  }
  if (!caps.attributes) return;
  std::string flags;
  for (const auto& [set, name] : {std::pair{entry.locked, "locked"},
                                  std::pair{entry.hidden, "hidden"},
                                  std::pair{entry.archived, "archived"}}) {
    // The separator goes before each name except the first, so a locked and archived entry reads
    // "locked, archived".
    if (set) flags += std::string(flags.empty() ? "" : ", ") + name;
  }
  std::printf("attributes: %s\n", flags.empty() ? "none" : flags.c_str());
}

// The first line of info NAME: the DOS 2 family's entries tell where they
// start and their flag byte.
std::string EntryHead(const Session& s, const FsEntry& entry, const std::string& display,
                      size_t bytes) {
  // snprintf cuts a longer text at 159 characters, and the line end at its tail would go first.
  // Keep this in mind when adding to a format below.
  char head[160];
  if (s.dos2) {
    const DirEntry e = ReadDirEntry(s.dos2->vs, entry.index);
    if (entry.kind == FsEntryKind::kDirectory) {
      // Both ends of the range are printed, hence the minus 1. The u suffix makes the sum
      // unsigned, as %u expects. The bytes argument isn't used for directories, so CmdInfo passes
      // 0.
      std::snprintf(head, sizeof head, "%s: subdirectory, sectors %u-%u\n", display.c_str(),
                    e.startSector, e.startSector + kDirSectorCount - 1u);
    } else {
      std::snprintf(head, sizeof head, "%s: %s, %s from sector %u, flags $%02X\n",
                    display.c_str(), Plural(static_cast<int64_t>(bytes), "byte", "bytes").c_str(),
                    Plural(e.sectorCount, "sector", "sectors").c_str(), e.startSector, e.flags);
    }
  } else if (entry.kind == FsEntryKind::kDirectory) {
    std::snprintf(head, sizeof head, "%s: subdirectory, %s\n", display.c_str(),
                  Plural(entry.sectors, "sector", "sectors").c_str());
  } else {
    std::snprintf(head, sizeof head, "%s: %s, %s\n", display.c_str(),
                  Plural(static_cast<int64_t>(bytes), "byte", "bytes").c_str(),
                  Plural(entry.sectors, "sector", "sectors").c_str());
  }
  return head;
}

}  // namespace

VolumeSummary SummarizeVolume(const Session& s) {
  const SectorDevice& device = s.fs->Device();
  const FsVolumeSummary summary = s.fs->Summary();
  VolumeSummary v;
  v.container = ContainerName(device);
  // The count is capped while still 64 bits wide and narrowed after that: 720 stays 720, 70000
  // becomes 65535. It comes from the image's data size, while totalSectors is what the file system
  // reports, so the two can differ.
  v.sectors = static_cast<int>(std::min<int64_t>(
      65535, SectorsInData(device.dataSize, device.sectorSize, device.fullSizeBootSectors)));
  v.dos = summary.kindName;
  v.totalSectors = summary.totalSectors;
  v.usedSectors = summary.usedSectors;
  v.freeSectors = summary.freeSectors;
  return v;
}

int CmdInfo(Session& s) {
  auto& ops = s.options.operands;
  if (ops.empty()) return PrintVolumeInfo(s);
  if (ops.size() != 1) return Usage("info takes IMAGE and at most one NAME");
  // This gets the options and the operand to change, so it must run before ParseAtariName, which
  // then parses what is left in ops[0].
  TakeNameDirectory(s.options, ops[0]);
  std::string atariName;
  // ParseAtariName returns its complaint, and an empty string means that atariName was filled.
  if (const std::string bad = ParseAtariName(ops[0], false, atariName); !bad.empty()) {
    return Usage(bad);
  }
  s.options.readOnly = true;
  if (const int rc = Open(s)) return rc;
  const int index = FindListedEntry(s, atariName);
  if (index < 0) return Fail("no " + ops[0] + " in " + Where(s));
  // The entry is copied, so it stays valid whatever ReadFile does to the directory data. The index
  // was found just above, which is why the result is used without a test.
  const FsEntry entry = *EntryAt(s, index);
  const std::string display = DisplayName(s, index);
  if (entry.kind == FsEntryKind::kDirectory) {
    std::fputs(EntryHead(s, entry, display, 0).c_str(), stdout);
    PrintDatedEntry(s, entry);
    return kDone;
  }
  std::vector<uint8_t> data;
  // The file is read in full before anything is printed, since the head line needs its length. A
  // damaged chain therefore gives one error and no partial details.
  if (!Succeeded(s, s.fs->ReadFile(index, &data))) {
    return Fail("can't read " + display + ": its sector chain is damaged (check tells more)");
  }
  std::fputs(EntryHead(s, entry, display, data.size()).c_str(), stdout);
  PrintDatedEntry(s, entry);
  std::fputs(BinaryLoadReport(ParseBinaryLoad(data)).c_str(), stdout);
  return kDone;
}

int CmdVtoc(Session& s) {
  if (!s.options.operands.empty()) return Usage("vtoc takes no operands");
  if (const int rc = Open(s)) return rc;
  // The VTOC of the DOS 2 family, sector 1's table and the bitmap of SpartaDOS.
  const std::string dump = s.fs->AllocationDumpText();
  // An empty text means that this file system offers no dump, which counts as a failure, not as an
  // empty table.
  if (dump.empty()) return Fail("vtoc: a " + s.fs->Summary().kindName + " volume has no dump");
  std::fputs(dump.c_str(), stdout);
  std::fputc('\n', stdout);
  return kDone;
}

int CmdProtect(Session& s) {
  const auto& ops = s.options.operands;
  // The count is tested first, so ops[0] is read only when it exists. The words must match
  // exactly: "ON" is refused.
  if (ops.size() != 1 || (ops[0] != "on" && ops[0] != "off")) {
    return Usage("protect takes one argument: on or off");
  }
  const bool wanted = ops[0] == "on";
  if (const int rc = Open(s)) return rc;
  // The flag is the ATR header's, whatever file system the volume holds.
  SectorDevice& device = s.fs->Device();
  if (device.imageKind != kKindAtr) return Fail("only ATR images carry a write-protect flag");
  // Only readOnly is asked here, instead of calling RequireWritable as CmdCheck does. The
  // writeProtected flag is the very thing to be switched and is looked at next.
  if (device.readOnly) return Fail("the image is open read-only; the flag can't be switched");
  // Asking for the present state is a success and neither writes nor asks for confirmation.
  if (device.writeProtected == wanted) {
    std::printf("write protection is already %s\n", wanted ? "on" : "off");
    return kDone;
  }
  const Result switched = SwitchWriteProtect(device);
  if (switched == Result::kDeclined) return Fail("not changed (confirm with --yes)");
  // Any result other than done or declined ends with kFailed and no message from here.
  if (switched != Result::kDone) return kFailed;
  // The volume is read again as the header now says.
  if (!Succeeded(s, s.fs->ReadAgain(false)) || device.writeProtected != wanted) return kFailed;
  std::printf("write protection is %s\n", wanted ? "on" : "off");
  return kDone;
}

}  // namespace veltor::cli
