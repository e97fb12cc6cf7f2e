// The file-system seam: what the window and the command-line tool do with
// a mounted volume, whatever DOS wrote it. Each file system is one unit
// behind this interface (fs/dos2/ for DOS 2.0S, DOS 2.5 and MyDOS,
// fs/sparta/ for SpartaDOS and BW-DOS) and bids for a volume through one
// table (fs/file_systems.h). The front ends ask Capabilities() what a
// volume can hold instead of testing which DOS it is.
//
// Every call works in the current directory; entries are named by the
// index List() gave them. Questions an operation must ask midway (replace?,
// continue?) go through the host's prompter, as they always have; what an
// operation came to is its Status.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_env.h"
#include "platform/status.h"

namespace veltor {

struct SectorDevice;

struct FsDateTime {
  int year = 0;  // four digits
  int month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool operator==(const FsDateTime&) const = default;
};

enum class FsEntryKind : uint8_t { kFile, kDirectory, kParent };

// One entry of the current directory as List() gives it.
struct FsEntry {
  int index = -1;         // what the other calls take; -1 for ".."
  std::string name;       // the name part as listed (cleaned, at most 8)
  std::string ext;        // the extension as listed (at most 3)
  std::string storedName; // the 11 name and extension bytes as stored
  FsEntryKind kind = FsEntryKind::kFile;
  uint32_t sectors = 0;   // as the entry (or the directory, for "..") counts them
  // The length in bytes when the entry records it; DOS 2's entries don't
  // (ask ReadFile).
  std::optional<uint64_t> bytes;
  bool locked = false;
  bool hidden = false;
  bool archived = false;
  std::optional<FsDateTime> when;  // for file systems with dates
  bool operator==(const FsEntry&) const = default;
};

// What a volume of the unit can hold and what the unit does with it.
struct FsCapabilities {
  bool subdirectories = false;
  bool dates = false;       // entries carry a date and time
  bool attributes = false;  // hidden and archived
  bool lockedFlag = false;  // entries can be locked (protected)
  bool writable = false;    // the unit writes volumes of this kind
  int nameLength = 8;
  int extLength = 3;
  uint32_t largestVolume = 0;  // sectors
};

// What the status line, info and ls --json tell of the volume.
struct FsVolumeSummary {
  std::string kindName;      // "DOS 2.0S", "DOS 2.5", "MyDOS", "SpartaDOS"
  std::string densityMark;   // the status line's mark: "S", "M", "D", "D/2.5", "D/SP"
  unsigned totalSectors = 0;
  unsigned usedSectors = 0;  // total less free, never below 0
  unsigned freeSectors = 0;  // the volume's own counter
  std::string volumeName;    // SpartaDOS: as stored, trailing spaces cut
  std::optional<int> sequence;
  std::optional<int> random;
};

// The owner of each sector, for the VTOC dump's map and the disk map.
enum class FsSectorUse : uint8_t {
  kBoot,
  kAllocation,  // the VTOC, the bitmap
  kDirectory,
  kFile,
  kShared,      // reached by more than one owner
  kFree,        // nothing reaches it, marked free
  kUnowned,     // nothing reaches it, marked used
};
// Where an owner's entry is listed, for the disk map's way back into the
// list: the directory as PathText() names it there, the indexes of the
// directories to enter from the root to list it, the entry's index in it.
// index -1: no entry (the system sectors, the root directory).
struct FsEntryPlace {
  std::string dirPath;
  std::vector<int> dirIndexes;
  int index = -1;
  bool traced = true;  // false: the walk can't trace its directory back to the root
};
struct FsSectorMap {
  std::vector<FsSectorUse> use;     // per sector 0..last (0 is no sector)
  std::vector<int> owner;           // index into owners, -1 for none
  std::vector<int> otherOwner;      // a kShared sector's second owner, else -1
  std::vector<std::string> owners;  // "the boot sectors", "GAMES/PAC.COM", ...
  // Per owner: kBoot, kAllocation, kDirectory or kFile, and its entry.
  std::vector<FsSectorUse> ownerKinds;
  std::vector<FsEntryPlace> places;
  bool complete = true;             // false when the walk stopped at a failing read
};

// What a check found: one line per problem, as check prints them.
// What the image holds now against what the file system last saw of it.
enum class FsSinceSeen {
  kAsSeen,      // the allocation and the current directory are as last seen
  kChanged,     // another program changed at least one byte of them
  kUnreadable,  // one of their sectors can't be read (the file was cut short)
};

struct FsCheckReport {
  std::vector<std::string> problems;
  bool fixable = false;  // check --fix would repair every problem
  bool fixed = false;    // the repair was written
  int files = 0;
  int directories = 0;
  // False when a sector couldn't be read: the check stopped there.
  bool complete = true;
  // The volume is none the unit can check: the line that says why (nothing
  // else was checked). "" for one of its own.
  std::string foreign;
  // Why --fix can't repair what was found ("the image can't be read in
  // full"), "" when it can or when nothing found is what it repairs.
  std::string unfixable;
  bool Clean() const { return problems.empty() && foreign.empty() && complete; }
};

// Takes the next `n` bytes of a file being read (its own to change); false
// stops the read.
using FileBlockSink = std::function<bool(uint8_t* bytes, size_t n)>;

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual FsCapabilities Capabilities() const = 0;
  virtual FsVolumeSummary Summary() const = 0;

  // The current directory, ".." first in a subdirectory.
  virtual Status List(std::vector<FsEntry>* entries) = 0;
  virtual Status EnterDirectory(int index) = 0;
  virtual Status LeaveDirectory() = 0;
  // "GAMES/ARCADE/" two levels down; "" at the root.
  virtual std::string PathText() const = 0;
  // Reads the volume again from the disk, which another program may have
  // written: its allocation and the current directory, or the root
  // directory with `fromRoot`.
  virtual Status ReadAgain(bool fromRoot) = 0;

  // The file's bytes (a directory's: its directory file, where it has one).
  virtual Status ReadFile(int index, std::vector<uint8_t>* bytes) = 0;
  // The same bytes handed to `sink` in order, a block at a time (a unit
  // that reads its chains in runs holds no copy of the whole file); a sink
  // that says stop ends it with kStopped. Bytes already handed over stay
  // handed over when a later read fails.
  virtual Status ReadFileInBlocks(int index, const FileBlockSink& sink) {
    std::vector<uint8_t> bytes;
    if (Status s = ReadFile(index, &bytes); !s.ok()) return s;
    constexpr size_t kBlock = size_t{1} << 20;
    for (size_t at = 0; at < bytes.size(); at += kBlock) {
      if (!sink(bytes.data() + at, std::min(kBlock, bytes.size() - at))) {
        return Status::Quiet(Result::kStopped);
      }
    }
    return Status::Ok();
  }
  // A new file under `storedName` (11 bytes, space padded) from `source`,
  // `label` naming it in questions and messages; an entry of that name is
  // replaced after the same question the DOS 2 family asks. New entries of
  // a file system with dates get the host's current date and time.
  virtual Status WriteFile(const std::string& label, std::unique_ptr<RawFile> source,
                           const std::string& storedName) = 0;
  virtual Status Delete(int index) = 0;
  virtual Status Rename(int index, const std::string& storedName) = 0;
  virtual Status MakeDirectory(const std::string& storedName) = 0;
  // Only an empty directory.
  virtual Status RemoveDirectory(int index) = 0;
  virtual Status SetLocked(int index, bool locked) = 0;
  // The date and time the entries made from now on get, in place of the
  // host's current ones (pack gives each its host file's); nullopt goes
  // back to the current time. A file system without dates keeps none.
  virtual void StampNewEntries(const std::optional<FsDateTime>& when) { (void)when; }

  // Reads the whole volume; with `fix`, repairs what can be repaired.
  virtual Status Check(bool fix, FsCheckReport* report) = 0;
  virtual Status MapSectors(FsSectorMap* map) = 0;
  // The allocation as the disk holds it, for the window's dump beside the
  // disk map (DOS 2: the VTOC; SpartaDOS: sector 1's table and the
  // bitmap); "" from a unit that has none to show.
  virtual std::string AllocationDumpText() { return std::string(); }
  virtual unsigned FreeSectors() const = 0;

  // Whether another program that takes no lock has written the allocation
  // or the current directory since this object last listed or changed
  // them: a change by index would then act on entries the user never saw.
  // The reads never fail the image's transfers. A unit that doesn't tell
  // says kAsSeen.
  virtual FsSinceSeen CompareWithDisk() { return FsSinceSeen::kAsSeen; }

  // The image the volume lies on: its container, path and read-only state.
  // The file system owns it.
  virtual SectorDevice& Device() = 0;
  virtual const SectorDevice& Device() const = 0;

  // The length in bytes of the file `index`, without a message: the
  // entry's own figure where it records one, else what reading it gives.
  // nullopt for a directory or a file that can't be read.
  virtual std::optional<uint64_t> FileLength(int index) {
    std::vector<FsEntry> entries;
    if (!List(&entries).ok()) return std::nullopt;
    for (const FsEntry& entry : entries) {
      if (entry.index != index || entry.kind != FsEntryKind::kFile) continue;
      if (entry.bytes) return entry.bytes;
      std::vector<uint8_t> bytes;
      if (!ReadFile(index, &bytes).ok()) return std::nullopt;
      return bytes.size();
    }
    return std::nullopt;
  }
};

}  // namespace veltor
