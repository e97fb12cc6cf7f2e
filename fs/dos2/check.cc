#include "fs/dos2/check.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <map>
#include <unordered_map>
#include <utility>

#include "fs/dos2/chain.h"
#include "fs/dos2/volume_kind.h"
#include "fs/dos2/plural.h"
#include "fs/dos2/directory.h"
#include "fs/dos2/names.h"
#include "fs/dos2/bitmap.h"
#include "fs/dos2/entry.h"
#include "fs/dos2/sector_map.h"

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

// Sector 720 of a 720-sector volume: DOS 2.0S keeps it out (bit clear),
// MyDOS hands it out (bit set). Its bit decides, and nothing changes that
// bit while no file owns the sector.
bool KeepsItsBit(const VolumeState& vs, int s) {
  return s == kSingleDensitySectors && vs.maxSector == kSingleDensitySectors;
}
// A free sector that a counter includes.
bool Counted(const VolumeState& vs, int s) { return !vs.layout.KeptOut(s); }

// The type byte a large volume needs (0: any will do).
uint8_t NeededVtocType(const VolumeState& vs) {
  return vs.layout.VtocTypeFollowsSize() ? MyDosVtocType(vs.maxSector) : 0;
}

class Checker {
 public:
  Checker(VolumeState& vs, EntryPlace left)
      : vs_(vs),
        left_(left),
        owner_(static_cast<size_t>(vs.maxSector) + 1, kNoOwner) {
    names_ = {"the boot sectors", "the VTOC", "the root directory"};
    ownedRuns_.resize(names_.size());
    owners_ = {{SectorOwner::Kind::kBoot, names_[0], "", 0, -1, 0},
               {SectorOwner::Kind::kVtoc, names_[1], "", 0, -1, 0},
               {SectorOwner::Kind::kDirectory, names_[2], "", 0, -1, kRootDirSector}};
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
      if (const int failed = ReadDirectorySectors(vs_, dir.first, buffer.data()); failed != 0) {
        ReadFailure(failed);
        break;
      }
      std::vector<Pending> inner;
      for (int slot = 0; slot < kDirSlots && !result_.readFailed; ++slot) {
        const uint8_t* e = &buffer[static_cast<size_t>(slot * kDirEntrySize)];
        const uint8_t flags = e[kEntryFlags];
        if (flags == kFlagNeverUsed) {
          ReportEntriesAfterEnd(dir.path, buffer, slot);
          break;
        }
        if (flags & kFlagDeleted) continue;
        if (dir.first == left_.dirSector && slot == left_.slot) continue;
        const NameTexts texts = EntryNameTexts(e);
        const uint16_t start = Get16(e + kEntryStartSector);
        const SectorOwner place{SectorOwner::Kind::kFile, "", dir.path, dir.first, slot, start};
        if (IsSubdirectory(flags)) {
          const std::string path = dir.path + DirPathElement(texts.name, texts.ext);
          if (WalkDirectory(path, place)) inner.push_back({start, path + "/"});
        } else {
          WalkFile(dir.path + AtariNameToDisplay(texts.name, texts.ext), place, e);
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

  // Fills `map` from the walk that Run made (`check` is what it gave).
  void FillMap(SectorMap& map, const VolumeCheck& check) {
    MarkJoinedRunsShared();
    map.owners = std::move(owners_);
    map.foreign = !check.foreign.empty();
    map.readFailed = check.readFailed;
    map.complete = !map.foreign && !map.readFailed;
    // Another system's bytes say nothing of its files: only what every
    // change keeps out anyway counts as reached.
    if (map.foreign) {
      ClaimSystem();
      for (int i = 0; i < kDirSectorCount; ++i) Claim(vs_.currentDir + i, kRootOwner);
    }
    const size_t n = owner_.size();
    map.owner = owner_;
    map.otherOwner = otherOwner_;
    if (map.otherOwner.empty()) map.otherOwner.assign(n, kNoOwner);
    map.use.assign(n, SectorUse::kFree);
    map.markedFree.assign(n, false);
    for (size_t s = 1; s < n; ++s) {
      const int sector = static_cast<int>(s);
      map.markedFree[s] = SectorIsFree(vs_, sector);
      const int o = owner_[s];
      if (o == kNoOwner) {
        map.use[s] = map.markedFree[s] || KeepsItsBit(vs_, sector) ? SectorUse::kFree
                                                                   : SectorUse::kUnowned;
      } else if (map.otherOwner[s] != kNoOwner) {
        map.use[s] = SectorUse::kShared;
      } else {
        map.use[s] = UseOf(map.owners[static_cast<size_t>(o)].kind);
      }
    }
  }

 private:
  static SectorUse UseOf(SectorOwner::Kind kind) {
    switch (kind) {
      case SectorOwner::Kind::kBoot: return SectorUse::kBoot;
      case SectorOwner::Kind::kVtoc: return SectorUse::kVtoc;
      case SectorOwner::Kind::kDirectory: return SectorUse::kDirectory;
      case SectorOwner::Kind::kFile: break;
    }
    return SectorUse::kFile;
  }

  // A later walk that took the rest of a run from an earlier one reached
  // every sector of that rest: each one gets that walker as its other owner.
  void MarkJoinedRunsShared() {
    for (const std::vector<WalkedRun>& runs : runs_) {
      for (const WalkedRun& r : runs) {
        if (r.sharer == kNoOwner) continue;
        for (size_t p = static_cast<size_t>(r.sharedFrom); p < r.sectors.size(); ++p) {
          const size_t s = static_cast<size_t>(r.sectors[p]);
          int& other = OtherOwner(s);
          if (other == kNoOwner && owner_[s] != r.sharer) other = r.sharer;
        }
      }
    }
  }

  // Made at the first sector that two owners reach: most volumes have none.
  int& OtherOwner(size_t s) {
    if (otherOwner_.empty()) otherOwner_.assign(owner_.size(), kNoOwner);
    return otherOwner_[s];
  }

  void ClaimSystem() {
    ForEachSystemSector(vs_, [&](int s, SystemPart part) {
      Claim(s, part == SystemPart::kBoot   ? kBootOwner
               : part == SystemPart::kVtoc ? kVtocOwner
                                           : kRootOwner);
    });
  }

  void Claim(int s, int id) {
    if (s < 1 || s > vs_.maxSector) return;
    int& o = owner_[static_cast<size_t>(s)];
    if (o == kNoOwner) {
      o = id;
    } else if (o != id) {
      int& other = OtherOwner(static_cast<size_t>(s));
      if (other == kNoOwner) other = id;
      auto [it, added] = shared_.try_emplace({id, o}, SharedRun{0, s});
      ++it->second.count;
      if (o == kVtocOwner) result_.vtocShared = true;
    }
  }

  int NewOwner(const std::string& name, SectorOwner owner) {
    names_.push_back(name);
    ownedRuns_.emplace_back();
    owner.name = name;
    owners_.push_back(std::move(owner));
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
  bool WalkDirectory(const std::string& path, SectorOwner place) {
    const uint16_t start = place.start;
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
    place.kind = SectorOwner::Kind::kDirectory;
    const int id = NewOwner(path, std::move(place));
    for (int i = 0; i < kDirSectorCount; ++i) Claim(start + i, id);
    return true;
  }

  // What one walk of a chain found.
  struct ChainSummary {
    ChainWalker::Step end = ChainWalker::Step::kEnd;
    int walked = 0;
    int previous = 0;  // the last sector read
    int pending = 0;   // after a bad end: the link that caused it
    // DOS 2 file numbers: the first sector's, the first sector that carries
    // another one, and how many sectors carry each.
    int firstSector = 0, firstNumber = 0, otherSector = 0, otherNumber = 0;
    std::array<int, 64> numbers{};
  };

  // The sectors one walk read first, in chain order. Links are fixed while
  // the check runs, so a later walk that comes to one of them goes on
  // exactly as this one did (its own sectors are all new): it takes the rest
  // from here instead of reading it again, and hostile entries that start
  // in the middle of one long chain cost no more than their own sectors.
  struct WalkedRun {
    std::vector<int> sectors;
    // DOS 2 links only: each sector's file number, the next position that
    // carries another one, and (number, position) sorted.
    std::vector<uint8_t> numbers;
    std::vector<int> nextOther;
    std::vector<std::pair<int, int>> byNumber;
    // (owner, position), sorted, and its ranges of one owner: made only when
    // a later walk joins this one (a sector's owner, its first claim, stays).
    std::vector<std::pair<int, int>> byOwner;
    std::vector<std::pair<size_t, size_t>> ownerGroups;
    // (sector, position) sorted, made at the first join into a chain whose
    // sectors don't ascend (those are searched in `sectors` itself).
    std::vector<std::pair<int, int>> bySector;
    int order = 0;  // 0: not looked at yet; 1: ascending; 2: see bySector
    ChainWalker::Step end = ChainWalker::Step::kEnd;
    int pending = 0;
    int loopTo = -1;  // after kLoop: the position the last sector links back to
    int join = 0;     // not 0: the walk went on into this sector of an earlier run
    // A later walk that took the rest from here: the first one, and the
    // lowest position any such walk reached from.
    int sharer = kNoOwner;
    int sharedFrom = INT_MAX;
  };
  struct RunPlace {
    int run = -1, position = 0;
  };
  // A file's walk: its link form (0 DOS 2, 1 16-bit) and its run there.
  struct OwnedRun {
    int form = -1, run = -1;
  };
  static int FormIndex(LinkForm form) { return form == LinkForm::kWide ? 1 : 0; }

  // Where sector `s` lies in a run of form `form`, if a walk in that form
  // read it. A sector's first owner read it in its own walk, so the owner's
  // run answers for nearly every sector without a table per sector; one a
  // walk read while another owner had it already is kept aside.
  RunPlace PlaceOf(int form, int s) {
    const int o = owner_[static_cast<size_t>(s)];
    if (o == kNoOwner) return {};
    if (const OwnedRun& owned = ownedRuns_[static_cast<size_t>(o)]; owned.form == form) {
      const int p = PositionIn(runs_[static_cast<size_t>(form)][static_cast<size_t>(owned.run)], s);
      return p < 0 ? RunPlace{} : RunPlace{owned.run, p};
    }
    const auto aside = readAside_[static_cast<size_t>(form)].find(s);
    return aside == readAside_[static_cast<size_t>(form)].end() ? RunPlace{} : aside->second;
  }

  // The position of `s` in the run (its first owner's), or -1.
  static int PositionIn(WalkedRun& r, int s) {
    if (r.order == 0) {
      r.order = std::is_sorted(r.sectors.begin(), r.sectors.end()) ? 1 : 2;
      if (r.order == 2) {
        r.bySector.resize(r.sectors.size());
        for (size_t p = 0; p < r.sectors.size(); ++p) r.bySector[p] = {r.sectors[p], static_cast<int>(p)};
        std::sort(r.bySector.begin(), r.bySector.end());
      }
    }
    if (r.order == 1) {
      const auto at = std::lower_bound(r.sectors.begin(), r.sectors.end(), s);
      return at != r.sectors.end() && *at == s ? static_cast<int>(at - r.sectors.begin()) : -1;
    }
    const auto at = std::lower_bound(r.bySector.begin(), r.bySector.end(), std::pair{s, 0});
    return at != r.bySector.end() && at->first == s ? at->second : -1;
  }

  // A chain of one file and one file number comes in sorted already: its
  // positions ascend under one key.
  static void SortUnlessSorted(std::vector<std::pair<int, int>>& v) {
    if (!std::is_sorted(v.begin(), v.end())) std::sort(v.begin(), v.end());
  }

  // First position in [from, to) that carries a number other than `number`, or -1.
  static int OtherIn(const WalkedRun& r, int from, int to, int number) {
    if (from >= to) return -1;
    const int p = r.numbers[static_cast<size_t>(from)] != number ? from
                                                                 : r.nextOther[static_cast<size_t>(from)];
    return p < to ? p : -1;
  }

  ChainSummary WalkChain(uint16_t start, LinkForm form, int id, int expected) {
    ChainSummary c;
    const int formIndex = FormIndex(form);
    std::vector<WalkedRun>& runs = runs_[static_cast<size_t>(formIndex)];
    const int runIndex = static_cast<int>(runs.size());
    WalkedRun run = SpareRun();
    // The entry's count is untrusted: never more than the volume has.
    run.sectors.reserve(static_cast<size_t>(std::clamp<int>(expected, 0, vs_.maxSector)));
    if (form == LinkForm::kFileNumber) {
      run.numbers.reserve(run.sectors.capacity());
      run.byNumber.reserve(run.sectors.capacity());
    }
    ChainWalker chain(vs_, start, form, expected);
    for (;;) {
      const int next = chain.pending();
      // A sector of this walk is a loop, which the walker reports.
      if (next != 0 && next <= vs_.maxSector) {
        if (const RunPlace at = PlaceOf(formIndex, next); at.run >= 0 && at.run < runIndex) {
          run.join = next;
          TakeRest(c, form, at, id);
          break;
        }
      }
      const ChainWalker::Step step = chain.Next();
      if (step != ChainWalker::Step::kSector) {
        c.end = run.end = step;
        c.pending = run.pending = chain.pending();
        if (step == ChainWalker::Step::kLoop) {
          run.loopTo = static_cast<int>(
              std::find(run.sectors.begin(), run.sectors.end(), run.pending) - run.sectors.begin());
        }
        break;
      }
      const int s = chain.sector();
      if (owner_[static_cast<size_t>(s)] != kNoOwner) {
        readAside_[static_cast<size_t>(formIndex)][s] = {runIndex, c.walked};
      }
      Claim(s, id);
      const int number = chain.link().fileNumber & 63;
      run.sectors.push_back(s);
      if (form == LinkForm::kFileNumber) {
        run.numbers.push_back(static_cast<uint8_t>(number));
        run.byNumber.push_back({number, c.walked});
      }
      ++c.walked;
      if (form == LinkForm::kFileNumber) {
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
    if (!run.sectors.empty()) {
      const size_t n = run.sectors.size();
      if (form == LinkForm::kFileNumber) {
        run.nextOther.assign(n, static_cast<int>(n));
        for (size_t i = n - 1; i-- > 0;) {
          run.nextOther[i] = run.numbers[i + 1] != run.numbers[i] ? static_cast<int>(i + 1)
                                                                  : run.nextOther[i + 1];
        }
        SortUnlessSorted(run.byNumber);
      }
      ownedRuns_[static_cast<size_t>(id)] = {formIndex, runIndex};
      runs.push_back(std::move(run));
    }
    return c;
  }

  void GroupByOwner(WalkedRun& r) const {
    if (!r.ownerGroups.empty()) return;
    const size_t n = r.sectors.size();
    r.byOwner.resize(n);
    for (size_t p = 0; p < n; ++p) {
      r.byOwner[p] = {owner_[static_cast<size_t>(r.sectors[p])], static_cast<int>(p)};
    }
    SortUnlessSorted(r.byOwner);
    for (size_t i = 0; i < n;) {
      size_t j = i;
      while (j < n && r.byOwner[j].first == r.byOwner[i].first) ++j;
      r.ownerGroups.push_back({i, j});
      i = j;
    }
  }

  // The walk from `at` (a sector an earlier walk read) to its end, added to
  // `c` as reading each sector would add it; the sectors are claimed for `id`.
  void TakeRest(ChainSummary& c, LinkForm form, RunPlace at, int id) {
    const int formIndex = FormIndex(form);
    std::vector<WalkedRun>& runs = runs_[static_cast<size_t>(formIndex)];
    for (;;) {
      WalkedRun& r = runs[static_cast<size_t>(at.run)];
      const int i = at.position, n = static_cast<int>(r.sectors.size());
      // Entered inside its loop: the walk goes round from i back to i.
      const bool round = r.end == ChainWalker::Step::kLoop && i > r.loopTo;
      const int from = round ? r.loopTo : i;
      if (r.sharer == kNoOwner) r.sharer = id;
      r.sharedFrom = std::min(r.sharedFrom, from);
      if (form == LinkForm::kFileNumber) {
        if (c.walked == 0) {
          c.firstSector = r.sectors[static_cast<size_t>(i)];
          c.firstNumber = r.numbers[static_cast<size_t>(i)];
        }
        for (int k = 0; k < 64; ++k) {
          c.numbers[static_cast<size_t>(k)] += static_cast<int>(
              std::lower_bound(r.byNumber.begin(), r.byNumber.end(), std::pair{k + 1, 0}) -
              std::lower_bound(r.byNumber.begin(), r.byNumber.end(), std::pair{k, from}));
        }
        if (c.otherSector == 0) {
          int p = OtherIn(r, i, n, c.firstNumber);
          if (p < 0) p = OtherIn(r, from, i, c.firstNumber);
          if (p >= 0) {
            c.otherSector = r.sectors[static_cast<size_t>(p)];
            c.otherNumber = r.numbers[static_cast<size_t>(p)];
          }
        }
      }
      c.walked += n - from;
      GroupByOwner(r);
      for (const auto& [begin, end] : r.ownerGroups) {
        const auto first = r.byOwner.begin() + static_cast<std::ptrdiff_t>(begin);
        const auto last = r.byOwner.begin() + static_cast<std::ptrdiff_t>(end);
        const int owner = first->first;
        const auto inRange = std::lower_bound(first, last, std::pair{owner, from});
        if (inRange == last) continue;
        // The first in walk order: from i on, else from the loop's start.
        auto lead = std::lower_bound(inRange, last, std::pair{owner, i});
        if (lead == last) lead = inRange;
        auto [it, added] = shared_.try_emplace(
            {id, owner}, SharedRun{0, r.sectors[static_cast<size_t>(lead->second)]});
        it->second.count += static_cast<int>(last - inRange);
        if (owner == kVtocOwner) result_.vtocShared = true;
      }
      if (r.join != 0) {
        at = PlaceOf(formIndex, r.join);
        continue;
      }
      c.end = r.end;
      c.previous = round ? r.sectors[static_cast<size_t>(i - 1)] : r.sectors.back();
      c.pending = round ? r.sectors[static_cast<size_t>(i)] : r.pending;
      return;
    }
  }

  void WalkFile(const std::string& path, SectorOwner place, const uint8_t* e) {
    ++result_.files;
    const int slot = place.slot;
    const int id = NewOwner(path, std::move(place));
    const LinkForm form = Dos2Layout::LinksOf(e[kEntryFlags]);
    const uint16_t start = Get16(e + kEntryStartSector);
    const int expected = Get16(e + kEntrySectorCount);
    const ChainSummary c = WalkChain(start, form, id, expected);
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
    const int foreign = form == LinkForm::kWide ? 0 : c.walked - c.numbers[static_cast<size_t>(slot & 63)];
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

  // Sectors the bitmap compares a bitmap word at a time.
  static constexpr int kQuietBlock = 64;

  // The 64 sectors from `s` (a multiple of 64) hold nothing to tell: none
  // is a system sector, 720 or 1024, and each is owned exactly when its
  // bit says used. `free` gets how many of them are free. A full or an
  // empty volume is mostly such blocks.
  bool QuietBlock(int s, int* free) const {
    if (s % kQuietBlock != 0 || s < kRootDirSector + kDirSectorCount ||
        s + kQuietBlock - 1 > vs_.maxSector) {
      return false;
    }
    if ((s <= kDos25Split && kDos25Split < s + kQuietBlock) ||
        (s <= kDos25VtocSector && kDos25VtocSector < s + kQuietBlock)) {
      return false;
    }
    const uint8_t* bits = &vs_.vtocBuffer[BitmapByteIndex(s)];
    const int* owners = &owner_[static_cast<size_t>(s)];
    int count = 0;
    for (int b = 0; b < kQuietBlock / 8; ++b) {
      uint8_t used = 0;  // bit 7 for the lowest sector, as in the bitmap
      for (int i = 0; i < 8; ++i) {
        used = static_cast<uint8_t>(used << 1 | (owners[b * 8 + i] != kNoOwner ? 1 : 0));
      }
      if (static_cast<uint8_t>(~bits[b]) != used) return false;
      count += std::popcount(bits[b]);
    }
    *free = count;
    return true;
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
      if (int free = 0; QuietBlock(s, &free)) {
        // Nothing to tell in these 64 sectors; a run of problems before
        // them ends here.
        flush();
        (vs_.layout.InUpperBitmap(s) ? freeUpper : freeLower) += free;
        s += kQuietBlock - 1;
        runLast = s;
        continue;
      }
      const int o = owner_[static_cast<size_t>(s)];
      const bool isFree = SectorIsFree(vs_, s);
      if (isFree && IsSystemSector(vs_, s)) {
        // Each such bit by itself: an import would write over that sector.
        flush();
        result_.mapProblems.push_back("system sector " + std::to_string(s) + " is marked free");
        if (Counted(vs_, s)) ++(vs_.layout.InUpperBitmap(s) ? freeUpper : freeLower);
        runLast = s;
        continue;
      }
      if (vs_.layout.KeptOut(s) && o == kNoOwner) {
        flush();
        if (isFree) {
          result_.mapProblems.push_back(
              "sector 720 is marked free, but sector 1024 counts only the sectors above it: "
              "DOS 2.5 would hand it out and that count would wrap");
        }
        runLast = s;
        continue;
      }
      int kind = 0;
      if (o != kNoOwner && isFree) kind = 1;
      if (o == kNoOwner && !isFree && !KeepsItsBit(vs_, s)) kind = 2;
      if (isFree && Counted(vs_, s)) ++(vs_.layout.InUpperBitmap(s) ? freeUpper : freeLower);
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
    if (vs_.layout.UpperVtoc() && freeUpper != vs_.freeUpper) {
      result_.mapProblems.push_back("sector 1024 counts " + std::to_string(vs_.freeUpper) +
                                    " free sectors above 720, the bitmap has " +
                                    std::to_string(freeUpper));
    }
    if (const uint8_t needed = NeededVtocType(vs_); vs_.vtocType < needed) {
      result_.mapProblems.push_back("the VTOC type is " + HexByte(vs_.vtocType) + ", below the " +
                                    HexByte(needed) + " that MyDOS needs on " +
                                    std::to_string(vs_.maxSector) + " sectors");
    }
    if (vs_.layout.UpperVtoc()) CheckDos25MainTail();
  }

  // DOS 2.5 maps sectors 720-1023 in sector 1024 alone; MyDOS reads bytes
  // 100-127 of sector 360 as their bitmap.
  void CheckDos25MainTail() {
    uint8_t main[kBootSectorSize];
    if (!ReadSector(vs_, main, kMainVtocSector, kBootSectorSize, false)) {
      ReadFailure(kMainVtocSector);
      return;
    }
    for (int i = kDos25MergeOffset; i < kDos25MainTailEnd; ++i) {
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

  // The runs' tables are kept per thread for the next check: a scan checks
  // volume after volume, and making them anew was most of its allocations.
  // Only modest ones are kept, so memory stays small whatever was checked.
  static constexpr size_t kKeptRuns = 64, kKeptRunSectors = 512;
  static std::vector<WalkedRun>& SpareRuns() {
    thread_local std::vector<WalkedRun> spare;
    return spare;
  }
  static WalkedRun SpareRun() {
    std::vector<WalkedRun>& spare = SpareRuns();
    if (spare.empty()) return {};
    WalkedRun run = std::move(spare.back());
    spare.pop_back();
    return run;
  }
  static void KeepForLater(WalkedRun& used) {
    std::vector<WalkedRun>& spare = SpareRuns();
    if (spare.size() >= kKeptRuns || used.sectors.capacity() > kKeptRunSectors) return;
    WalkedRun kept;  // every field as new, the tables' storage taken over
    const auto take = [](auto& to, auto& from) {
      to = std::move(from);
      to.clear();
    };
    take(kept.sectors, used.sectors);
    take(kept.numbers, used.numbers);
    take(kept.nextOther, used.nextOther);
    take(kept.byNumber, used.byNumber);
    take(kept.byOwner, used.byOwner);
    take(kept.ownerGroups, used.ownerGroups);
    take(kept.bySector, used.bySector);
    spare.push_back(std::move(kept));
  }

 public:
  ~Checker() {
    for (std::vector<WalkedRun>& runs : runs_) {
      for (WalkedRun& run : runs) KeepForLater(run);
    }
  }

 private:
  VolumeState& vs_;
  const EntryPlace left_;
  VolumeCheck result_;
  std::vector<int> owner_;
  std::vector<int> otherOwner_;  // for a sector more than one owner reaches; empty: none
  std::vector<std::string> names_;
  std::vector<SectorOwner> owners_;  // beside names_
  std::map<uint16_t, std::string> visitedDirs_;
  std::map<std::pair<int, int>, SharedRun> shared_;
  // Per owner, beside names_: its walk's run.
  std::vector<OwnedRun> ownedRuns_;
  // Per link form (DOS 2, 16-bit): the runs, and the sectors a run read
  // while another owner had them already, with their places.
  std::array<std::vector<WalkedRun>, 2> runs_;
  std::array<std::unordered_map<int, RunPlace>, 2> readAside_;
};

}  // namespace

VolumeCheck CheckVolume(VolumeState& vs) { return Checker(vs, {}).Run(); }

VolumeCheck CheckVolume(VolumeState& vs, SectorMap& map, EntryPlace left) {
  Checker checker(vs, left);
  VolumeCheck check = checker.Run();
  checker.FillMap(map, check);
  return check;
}

void RebuildAllocationMap(VolumeState& vs, const VolumeCheck& check) {
  // Another system's bytes are no map of ours.
  if (!check.foreign.empty()) return;
  uint16_t freeLower = 0, freeUpper = 0;
  for (int s = 1; s <= vs.maxSector && static_cast<size_t>(s) < check.owned.size(); ++s) {
    const bool owned = check.owned[static_cast<size_t>(s)];
    uint8_t& byte = vs.vtocBuffer[BitmapByteIndex(s)];
    const uint8_t mask = BitmapMask(s);
    // Sector 720 of DOS 2.5 goes back to used, as DOS 2.5's format leaves it:
    // that frees nothing, so it holds beside damaged chains too.
    if (owned || vs.layout.KeptOut(s)) {
      byte &= static_cast<uint8_t>(~mask);
    } else if (!KeepsItsBit(vs, s) && check.chainProblems.empty()) {
      byte |= mask;
    }
    if ((byte & mask) && Counted(vs, s)) ++(vs.layout.InUpperBitmap(s) ? freeUpper : freeLower);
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
