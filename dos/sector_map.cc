#include "dos/sector_map.h"

#include <array>

#include "dos/chain.h"
#include "dos/directory.h"
#include "dos/names.h"
#include "image/bitmap.h"
#include "image/sector_io.h"

namespace veltor {

const SectorOwner* SectorMap::OwnerOf(int sector) const {
  const int o = owner[static_cast<size_t>(sector - 1)];
  return o < 0 ? nullptr : &owners[static_cast<size_t>(o)];
}

const SectorOwner* SectorMap::SecondOwnerOf(int sector) const {
  const int o = secondOwner[static_cast<size_t>(sector - 1)];
  return o < 0 ? nullptr : &owners[static_cast<size_t>(o)];
}

namespace {

constexpr int kSystemOwner = -2;  // owner[] of a system sector before the walk
constexpr int kNone = -1;

class Mapper {
 public:
  explicit Mapper(VolumeState& vs)
      : vs_(vs),
        count_(vs.maxSector),
        next_(static_cast<size_t>(count_) + 1, 0),
        chainShared_(static_cast<size_t>(count_) + 1, false) {
    map_.kinds.assign(static_cast<size_t>(count_), SectorKind::kFree);
    map_.owner.assign(static_cast<size_t>(count_), kNone);
    map_.secondOwner.assign(static_cast<size_t>(count_), kNone);
  }

  SectorMap Run() {
    for (int s = 1; s <= count_; ++s) {
      if (IsSystemSector(vs_, s) && !InRootDirectory(s)) Claim(s, kSystemOwner, SectorKind::kSystem);
    }
    struct Pending {
      uint16_t first;
      std::vector<int> slots;
      std::string path;  // "" for the root, else "A/B/"
    };
    const int root = NewOwner({"", {}, -1, 0, true});
    for (int i = 0; i < kDirSectorCount; ++i) Claim(kRootDirSector + i, root, SectorKind::kDirectory);
    std::vector<Pending> stack{{kRootDirSector, {}, ""}};
    std::vector<bool> entered(static_cast<size_t>(count_) + 1, false);
    entered[kRootDirSector] = true;
    while (!stack.empty()) {
      const Pending dir = stack.back();
      stack.pop_back();
      std::array<uint8_t, kDirBufferSize> buffer{};
      if (!ReadDirectory(dir.first, buffer)) continue;
      std::vector<Pending> inner;
      for (int slot = 0; slot < kDirSlots; ++slot) {
        const uint8_t* e = &buffer[static_cast<size_t>(slot * kDirEntrySize)];
        const uint8_t flags = e[kEntryFlags];
        if (flags == kFlagNeverUsed) break;
        if (flags & kFlagDeleted) continue;
        const NameTexts texts = EntryNameTexts(e);
        const uint16_t start = Get16(e + kEntryStartSector);
        if (IsSubdirectory(flags)) {
          const std::string path = dir.path + DirPathElement(texts.name, texts.ext);
          const int id = NewOwner({path, dir.slots, slot, dir.first, true});
          if (!DirectoryAboveBootSectors(vs_, start)) continue;
          for (int i = 0; i < kDirSectorCount; ++i) Claim(start + i, id, SectorKind::kDirectory);
          if (entered[start]) continue;
          entered[start] = true;
          std::vector<int> slots = dir.slots;
          slots.push_back(slot);
          inner.push_back({start, std::move(slots), path + "/"});
        } else {
          const int id =
              NewOwner({dir.path + AtariNameToDisplay(texts.name, texts.ext), dir.slots, slot,
                        dir.first, false});
          WalkChain(start, (flags & kFlagLinks16) != 0, id);
        }
      }
      // Depth first, in slot order.
      stack.insert(stack.end(), inner.rbegin(), inner.rend());
    }
    MarkNobodysSectors();
    return std::move(map_);
  }

 private:
  static bool InRootDirectory(int s) { return s >= kRootDirSector && s < kRootDirSector + kDirSectorCount; }

  int NewOwner(SectorOwner owner) {
    map_.owners.push_back(std::move(owner));
    return static_cast<int>(map_.owners.size()) - 1;
  }

  bool ReadDirectory(uint16_t first, std::array<uint8_t, kDirBufferSize>& buffer) {
    for (int i = 0; i < kDirSectorCount; ++i) {
      if (!ReadSector(vs_, &buffer[static_cast<size_t>(i * kDirSectorBytes)], first + i,
                      kDirSectorBytes, false)) {
        return false;
      }
    }
    return true;
  }

  // True when the sector was nobody's before.
  bool Claim(int s, int id, SectorKind kind) {
    if (s < 1 || s > count_) return false;
    const size_t i = static_cast<size_t>(s - 1);
    int& o = map_.owner[i];
    if (o == kNone) {
      o = id;
      map_.kinds[i] = kind;
      return true;
    }
    if (o != id && map_.kinds[i] != SectorKind::kShared) {
      map_.kinds[i] = SectorKind::kShared;
      map_.secondOwner[i] = id;
    }
    return false;
  }

  // A chain is walked until it ends or comes to a sector another owner has:
  // from there on it is that owner's chain (links don't change while the
  // map is made), whose sectors are marked shared instead of read again.
  void WalkChain(uint16_t start, bool links16, int id) {
    ChainWalker chain(vs_, start, links16);
    int previous = 0;
    for (;;) {
      const ChainWalker::Step step = chain.Next();
      if (step != ChainWalker::Step::kSector) return;
      const int s = chain.sector();
      if (previous) next_[static_cast<size_t>(previous)] = s;
      if (!Claim(s, id, SectorKind::kFile)) {
        if (map_.owner[static_cast<size_t>(s - 1)] != id) ShareRest(s, id);
        return;
      }
      previous = s;
    }
  }

  // `s` and the sectors after it in the chain that claimed them, up to one
  // that another meeting of chains has marked (its rest is marked already).
  void ShareRest(int s, int id) {
    for (int n = s; n > 0; n = next_[static_cast<size_t>(n)]) {
      const size_t i = static_cast<size_t>(n - 1);
      if (chainShared_[static_cast<size_t>(n)] && n != s) return;
      if (map_.owner[i] == id) return;
      chainShared_[static_cast<size_t>(n)] = true;
      if (map_.kinds[i] != SectorKind::kShared) {
        map_.kinds[i] = SectorKind::kShared;
        map_.secondOwner[i] = id;
      }
    }
  }

  void MarkNobodysSectors() {
    for (int s = 1; s <= count_; ++s) {
      const size_t i = static_cast<size_t>(s - 1);
      if (map_.owner[i] == kSystemOwner) map_.owner[i] = kNone;
      if (map_.kinds[i] == SectorKind::kFree && map_.owner[i] == kNone && !SectorIsFree(vs_, s)) {
        map_.kinds[i] = SectorKind::kUnowned;
      }
    }
  }

  VolumeState& vs_;
  int count_;
  SectorMap map_;
  std::vector<int> next_;  // per sector: the next one of the chain that claimed it
  std::vector<bool> chainShared_;  // per sector: reached by two chains
};

}  // namespace

SectorMap MapSectors(VolumeState& vs) { return Mapper(vs).Run(); }

}  // namespace veltor
