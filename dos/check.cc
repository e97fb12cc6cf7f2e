#include "dos/check.h"

#include <algorithm>
#include <array>
#include <map>
#include <unordered_map>
#include <utility>

#include "dos/chain.h"
#include "dos/volume_kind.h"
#include "dos/plural.h"
#include "dos/directory.h"
#include "dos/names.h"
#include "image/bitmap.h"
#include "dos/entry.h"

namespace veltor {

namespace {

constexpr int kNoOwner = -1;
constexpr int kBootOwner = 0;
constexpr int kVtocOwner = 1;
constexpr int kRootOwner = 2;

std::string SectorRun(int first, int last) {
  return first == last ? "sector " + std::to_string(first)
                       : "sectors " + std::to_string(first) + "-" + std::to_string(last);
}

// Sector 720 of a 720-sector volume and of DOS 2.5: DOS 2.0S and DOS 2.5
// keep it out (bit clear), MyDOS hands it out (bit set). Its bit decides,
// and nothing changes that bit while no file owns the sector.
bool KeepsItsBit(const VolumeState& vs, int s) {
  return s == kSingleDensitySectors && (vs.maxSector == kSingleDensitySectors || vs.dos25);
}
// A free sector that a counter includes: DOS 2.5 counts sector 720 in
// neither (and never hands it out), whatever its bit says.
bool Counted(const VolumeState& vs, int s) { return !(vs.dos25 && s == kDos25Split); }

// The type byte a large volume needs (0: any will do).
uint8_t NeededVtocType(const VolumeState& vs) {
  return vs.bigVolume && !vs.dos25 ? MyDosVtocType(vs.maxSector) : 0;
}

class Checker {
 public:
  explicit Checker(VolumeState& vs) : vs_(vs), owner_(static_cast<size_t>(vs.maxSector) + 1, kNoOwner) {
    names_ = {"the boot sectors", "the VTOC", "the root directory"};
  }

  VolumeCheck Run() {
    if (const DosIdentity id = IdentifyDos(vs_); id.kind == DosKind::kForeign) {
      result_.foreign = id.reason;
      result_.owned.resize(owner_.size());
      return std::move(result_);
    }
    ClaimSystem();
    struct Pending {
      uint16_t first;
      std::string path;  // "" for the root, else "A/B/"
    };
    std::vector<Pending> stack{{kRootDirSector, ""}};
    visitedDirs_[kRootDirSector] = "the root directory";
    while (!stack.empty() && !result_.readFailed) {
      const Pending dir = stack.back();
      stack.pop_back();
      std::array<uint8_t, kDirBufferSize> buffer{};
      for (int i = 0; i < kDirSectorCount; ++i) {
        if (!ReadSector(vs_, &buffer[static_cast<size_t>(i * kDirSectorBytes)], dir.first + i,
                        kDirSectorBytes, false)) {
          ReadFailure(dir.first + i);
          break;
        }
      }
      if (result_.readFailed) break;
      std::vector<Pending> inner;
      for (int slot = 0; slot < kDirSlots && !result_.readFailed; ++slot) {
        const uint8_t* e = &buffer[static_cast<size_t>(slot * kDirEntrySize)];
        const uint8_t flags = e[kEntryFlags];
        if (flags == kFlagNeverUsed) {
          ReportEntriesAfterEnd(dir.path, buffer, slot);
          break;
        }
        if (flags & kFlagDeleted) continue;
        const NameTexts texts = EntryNameTexts(e);
        const uint16_t start = Get16(e + kEntryStartSector);
        if (IsSubdirectory(flags)) {
          const std::string path = dir.path + DirPathElement(texts.name, texts.ext);
          if (WalkDirectory(path, start)) inner.push_back({start, path + "/"});
        } else {
          WalkFile(dir.path + AtariNameToDisplay(texts.name, texts.ext), slot, e);
        }
      }
      // Depth first, in slot order.
      stack.insert(stack.end(), inner.rbegin(), inner.rend());
    }
    ReportShared();
    if (!result_.readFailed) CompareBitmap();
    result_.owned.resize(owner_.size());
    for (size_t s = 0; s < owner_.size(); ++s) {
      result_.owned[s] = owner_[s] != kNoOwner;
      result_.ownedCount += result_.owned[s] ? 1 : 0;
    }
    return std::move(result_);
  }

 private:
  void ClaimSystem() {
    for (int s = 1; s <= kBootSectorCount; ++s) Claim(s, kBootOwner);
    for (int i = 0; i < VtocAreaCount(vs_); ++i) Claim(kMainVtocSector - i, kVtocOwner);
    for (int i = 0; i < kDirSectorCount; ++i) Claim(kRootDirSector + i, kRootOwner);
  }

  void Claim(int s, int id) {
    if (s < 1 || s > vs_.maxSector) return;
    int& o = owner_[static_cast<size_t>(s)];
    if (o == kNoOwner) {
      o = id;
    } else if (o != id) {
      auto [it, added] = shared_.try_emplace({id, o}, SharedRun{0, s});
      ++it->second.count;
      if (o == kVtocOwner) result_.vtocShared = true;
    }
  }

  int NewOwner(const std::string& name) {
    names_.push_back(name);
    return static_cast<int>(names_.size()) - 1;
  }

  void ReadFailure(int s) {
    result_.chainProblems.push_back("sector " + std::to_string(s) +
                                    " can't be read; the check stopped there");
    result_.readFailed = true;
  }

  // Entries in use behind the never-used slot that ends a directory: an
  // import into that slot would make them listed again, over sectors that
  // may have been handed out since.
  void ReportEntriesAfterEnd(const std::string& dirPath,
                             const std::array<uint8_t, kDirBufferSize>& buffer, int end) {
    int live = 0;
    for (int slot = end + 1; slot < kDirSlots; ++slot) {
      const uint8_t flags = buffer[static_cast<size_t>(slot * kDirEntrySize)];
      if (flags != kFlagNeverUsed && !(flags & kFlagDeleted)) ++live;
    }
    if (live == 0) return;
    const std::string dir =
        dirPath.empty() ? "the root directory" : dirPath.substr(0, dirPath.size() - 1);
    result_.chainProblems.push_back(
        dir + ": " + Plural(live, "entry", "entries") +
        " after the directory's end (slot " + std::to_string(end) +
        ") would come back to life at the next import into slot " + std::to_string(end));
  }

  // True when the directory is new and can be walked.
  bool WalkDirectory(const std::string& path, uint16_t start) {
    ++result_.directories;
    // On 256-byte sectors the boot sectors (128 bytes each) hold no directory.
    const bool inside = vs_.sectorSize > kBootSectorSize ? DirectoryAboveBootSectors(vs_, start)
                                                         : DirectoryInVolume(vs_, start);
    if (!inside) {
      result_.chainProblems.push_back(path + ": directory lies outside the volume (" +
                                      SectorRun(start, start + kDirSectorCount - 1) + ")");
      return false;
    }
    if (auto seen = visitedDirs_.find(start); seen != visitedDirs_.end()) {
      result_.chainProblems.push_back(path + ": directory is the same as " + seen->second +
                                      " (sector " + std::to_string(start) + ")");
      return false;
    }
    visitedDirs_[start] = path;
    const int id = NewOwner(path);
    for (int i = 0; i < kDirSectorCount; ++i) Claim(start + i, id);
    return true;
  }

  // What one walk of a chain found: enough to report it again for another
  // entry that starts at the same sector, without walking it again.
  struct ChainSummary {
    ChainWalker::Step end = ChainWalker::Step::kEnd;
    int walked = 0;
    int previous = 0;  // the last sector read
    int pending = 0;   // after a bad end: the link that caused it
    // DOS 2 file numbers: the first sector's, the first sector that carries
    // another one, and how many sectors carry each.
    int firstSector = 0, firstNumber = 0, otherSector = 0, otherNumber = 0;
    std::array<int, 64> numbers{};
    // Who owned the chain's sectors after the walk: owner, count, first sector.
    struct OwnerRun {
      int owner, count, first;
    };
    std::vector<OwnerRun> owners;
  };

  ChainSummary WalkChain(uint16_t start, bool links16, int id) {
    ChainSummary c;
    ChainWalker chain(vs_, start, links16);
    for (;;) {
      const ChainWalker::Step step = chain.Next();
      if (step != ChainWalker::Step::kSector) {
        c.end = step;
        c.pending = chain.pending();
        return c;
      }
      const int s = chain.sector();
      ++c.walked;
      Claim(s, id);
      const int o = owner_[static_cast<size_t>(s)];
      if (c.owners.empty() || c.owners.back().owner != o) {
        auto it = std::find_if(c.owners.begin(), c.owners.end(),
                               [o](const ChainSummary::OwnerRun& r) { return r.owner == o; });
        if (it == c.owners.end()) {
          c.owners.push_back({o, 1, s});
        } else {
          ++it->count;
        }
      } else {
        ++c.owners.back().count;
      }
      if (!links16) {
        const int number = chain.link().fileNumber & 63;
        ++c.numbers[static_cast<size_t>(number)];
        if (c.walked == 1) {
          c.firstSector = s;
          c.firstNumber = number;
        } else if (c.otherSector == 0 && number != c.firstNumber) {
          c.otherSector = s;
          c.otherNumber = number;
        }
      }
      c.previous = s;
    }
  }

  // Another entry on a chain already walked: its sectors are claimed as the
  // walk would claim them, all at once.
  void ClaimAgain(const ChainSummary& c, int id) {
    for (const ChainSummary::OwnerRun& r : c.owners) {
      auto [it, added] = shared_.try_emplace({id, r.owner}, SharedRun{0, r.first});
      it->second.count += r.count;
      if (r.owner == kVtocOwner) result_.vtocShared = true;
    }
  }

  void WalkFile(const std::string& path, int slot, const uint8_t* e) {
    ++result_.files;
    const int id = NewOwner(path);
    const bool links16 = (e[kEntryFlags] & kFlagLinks16) != 0;
    const uint16_t start = Get16(e + kEntryStartSector);
    const int expected = Get16(e + kEntrySectorCount);
    // Each distinct chain is walked once, however many entries share it.
    const uint32_t key = static_cast<uint32_t>(start) << 1 | (links16 ? 1u : 0u);
    auto known = walkedChains_.find(key);
    if (known == walkedChains_.end()) {
      known = walkedChains_.emplace(key, WalkChain(start, links16, id)).first;
    } else {
      ClaimAgain(known->second, id);
    }
    const ChainSummary& c = known->second;
    if (c.end == ChainWalker::Step::kEnd) {
      if (c.walked != expected) {
        result_.chainProblems.push_back(path + ": the entry says " + Plural(expected, "sector", "sectors") +
                                        ", the chain has " + std::to_string(c.walked));
      }
    } else if (c.end == ChainWalker::Step::kOutOfRange) {
      result_.chainProblems.push_back(
          path + ": sector chain leaves the volume: " +
          (c.previous ? "sector " + std::to_string(c.previous) + " links to "
                      : std::string("the entry starts at ")) +
          std::to_string(c.pending));
    } else if (c.end == ChainWalker::Step::kLoop) {
      result_.chainProblems.push_back(path + ": sector chain loops: sector " +
                                      std::to_string(c.previous) + " links back to " +
                                      std::to_string(c.pending));
    } else {
      ReadFailure(c.pending);
    }
    const int foreign = links16 ? 0 : c.walked - c.numbers[static_cast<size_t>(slot & 63)];
    if (foreign) {
      const bool firstIsForeign = c.firstNumber != slot;
      result_.chainProblems.push_back(
          path + ": " + Plural(foreign, "sector", "sectors") + (foreign == 1 ? " carries" : " carry") +
          " another file number (first: sector " +
          std::to_string(firstIsForeign ? c.firstSector : c.otherSector) + " has " +
          std::to_string(firstIsForeign ? c.firstNumber : c.otherNumber) +
          ", the entry is number " + std::to_string(slot) + ")");
    }
  }

  void ReportShared() {
    for (const auto& [pair, run] : shared_) {
      result_.chainProblems.push_back(names_[static_cast<size_t>(pair.first)] + " shares " +
                                      Plural(run.count, "sector", "sectors") + " with " +
                                      names_[static_cast<size_t>(pair.second)] + " (first: " +
                                      std::to_string(run.first) + ")");
    }
  }

  // Runs of one kind of disagreement, one line each.
  void CompareBitmap() {
    int runKind = 0, runOwner = kNoOwner, runFirst = 0, runLast = 0;
    auto flush = [&] {
      if (runKind == 1) {
        result_.mapProblems.push_back(names_[static_cast<size_t>(runOwner)] + ": " +
                                      SectorRun(runFirst, runLast) + " in use but marked free");
      } else if (runKind == 2) {
        result_.mapProblems.push_back(SectorRun(runFirst, runLast) +
                                      " marked used, but nothing owns " +
                                      (runFirst == runLast ? "it" : "them"));
      }
      runKind = 0;
    };
    int freeLower = 0, freeUpper = 0;
    for (int s = 1; s <= vs_.maxSector; ++s) {
      const int o = owner_[static_cast<size_t>(s)];
      const bool isFree = SectorIsFree(vs_, s);
      if (isFree && IsSystemSector(vs_, s)) {
        // Each such bit by itself: an import would write over that sector.
        flush();
        result_.mapProblems.push_back("system sector " + std::to_string(s) + " is marked free");
        if (Counted(vs_, s)) ++(InDos25Upper(vs_.dos25, s) ? freeUpper : freeLower);
        runLast = s;
        continue;
      }
      int kind = 0;
      if (o != kNoOwner && isFree) kind = 1;
      if (o == kNoOwner && !isFree && !KeepsItsBit(vs_, s)) kind = 2;
      if (isFree && Counted(vs_, s)) ++(InDos25Upper(vs_.dos25, s) ? freeUpper : freeLower);
      if (kind != runKind || (kind == 1 && o != runOwner) || s != runLast + 1) flush();
      if (kind && !runKind) {
        runKind = kind;
        runOwner = o;
        runFirst = s;
      }
      runLast = s;
    }
    flush();
    if (freeLower != vs_.freeLower) {
      result_.mapProblems.push_back("the VTOC counts " + std::to_string(vs_.freeLower) +
                                    " free sectors, the bitmap has " + std::to_string(freeLower));
    }
    if (vs_.dos25 && freeUpper != vs_.freeUpper) {
      result_.mapProblems.push_back("sector 1024 counts " + std::to_string(vs_.freeUpper) +
                                    " free sectors above 720, the bitmap has " +
                                    std::to_string(freeUpper));
    }
    if (const uint8_t needed = NeededVtocType(vs_); vs_.vtocType < needed) {
      result_.mapProblems.push_back("the VTOC type is " + HexByte(vs_.vtocType) + ", below the " +
                                    HexByte(needed) + " that MyDOS needs on " +
                                    std::to_string(vs_.maxSector) + " sectors");
    }
    if (vs_.dos25) CheckDos25MainTail();
  }

  // DOS 2.5 maps sectors 720-1023 in sector 1024 alone; MyDOS reads bytes
  // 100-127 of sector 360 as their bitmap.
  void CheckDos25MainTail() {
    uint8_t main[kBootSectorSize];
    if (!ReadSector(vs_, main, kMainVtocSector, kBootSectorSize, false)) {
      ReadFailure(kMainVtocSector);
      return;
    }
    for (int i = kDos25MergeOffset; i < kBootSectorSize; ++i) {
      if (main[i]) {
        result_.mapProblems.push_back(
            "sector 360 maps sectors 720-943 as well (bytes 100-127 aren't zero): MyDOS would "
            "hand out a second time what DOS 2.5 marks in sector 1024");
        return;
      }
    }
  }

  struct SharedRun {
    int count;
    int first;
  };

  VolumeState& vs_;
  VolumeCheck result_;
  std::vector<int> owner_;
  std::vector<std::string> names_;
  std::map<uint16_t, std::string> visitedDirs_;
  std::map<std::pair<int, int>, SharedRun> shared_;
  std::unordered_map<uint32_t, ChainSummary> walkedChains_;
};

}  // namespace

VolumeCheck CheckVolume(VolumeState& vs) { return Checker(vs).Run(); }

void RebuildAllocationMap(VolumeState& vs, const VolumeCheck& check) {
  // Another system's bytes are no map of ours.
  if (!check.foreign.empty()) return;
  uint16_t freeLower = 0, freeUpper = 0;
  for (int s = 1; s <= vs.maxSector && static_cast<size_t>(s) < check.owned.size(); ++s) {
    const bool owned = check.owned[static_cast<size_t>(s)];
    uint8_t& byte = vs.vtocBuffer[BitmapByteIndex(s)];
    const uint8_t mask = BitmapMask(s);
    if (owned) {
      byte &= static_cast<uint8_t>(~mask);
    } else if (!KeepsItsBit(vs, s) && check.chainProblems.empty()) {
      byte |= mask;
    }
    if ((byte & mask) && Counted(vs, s)) ++(InDos25Upper(vs.dos25, s) ? freeUpper : freeLower);
  }
  vs.freeLower = freeLower;
  vs.freeUpper = freeUpper;
  // MyDOS picks each file's link form from its entry, so raising the type
  // changes the meaning of no file.
  if (const uint8_t needed = NeededVtocType(vs); vs.vtocType < needed) {
    vs.vtocBuffer[kVtocType] = vs.vtocType = needed;
  }
}

}  // namespace veltor
