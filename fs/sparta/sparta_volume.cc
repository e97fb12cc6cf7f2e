/*
 * Reads a SpartaDOS volume through sector callbacks and checks its structure. ParseVolumeHeader
 * validates sector 1 first, and the later code relies on the ranges it has tested. File and
 * directory reads follow the sector maps with WalkChain into a flat list of data sectors, then
 * fetch those in runs of consecutive numbers. CheckVolume walks the whole tree from the root,
 * records which owner reached which sector, and compares that with the bitmap and the free
 * counter.
 */
#include "fs/sparta/sparta_volume.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "image/byte_fields.h"

namespace veltor::sparta {

namespace {

// Drops the padding at the end only; a field of nothing but spaces becomes empty.
std::string Trimmed(const std::string& s) {
  const size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? "" : s.substr(0, end + 1);
}

// Decodes one directory entry. The same layout serves a directory's header, slot 0, where firstMap
// is the map of the parent directory and length is the directory's own size in bytes.
Entry ParseEntry(const uint8_t* b, int slot) {
  Entry e;
  e.slot = slot;
  e.status = b[0];
  e.firstMap = Get16(b + 1);
  e.length = Get24(b + 3);
  e.name.assign(reinterpret_cast<const char*>(b + 6), 8);
  e.ext.assign(reinterpret_cast<const char*>(b + 14), 3);
  e.day = b[17], e.month = b[18], e.year = b[19];
  e.hour = b[20], e.minute = b[21], e.second = b[22];
  return e;
}

}  // namespace

// `s1` must hold at least 40 bytes, since fields up to offset 39 are read. `*why` is written only
// when the header is refused.
std::optional<VolumeHeader> ParseVolumeHeader(const uint8_t* s1, int imageSectorSize,
                                              int imageSectors, std::string* why) {
  auto refuse = [&](std::string text) -> std::optional<VolumeHeader> {
    *why = std::move(text);
    return std::nullopt;
  };
  if (s1[7] != 0x80) return refuse("sector 1 does not mark a SpartaDOS volume");
  VolumeHeader h;
  h.version = s1[32];
  if (h.version != 0x20 && h.version != 0x21) {
    return refuse("unknown SpartaDOS file-system version " + HexByte(h.version));
  }
  switch (s1[31]) {
    case 0x80: h.sectorSize = 128; break;
    case 0x00: h.sectorSize = 256; break;
    case 0x01: h.sectorSize = 512; break;
    default: return refuse("unknown sector size code " + HexByte(s1[31]));
  }
  // Sector offsets in the image follow from the sector size, so a volume that disagrees with its
  // image would be read from the wrong places.
  if (h.sectorSize != imageSectorSize) {
    return refuse("sector 1 says " + std::to_string(h.sectorSize) + "-byte sectors, the image has " +
                  std::to_string(imageSectorSize));
  }
  h.rootMap = Get16(s1 + 9);
  h.totalSectors = Get16(s1 + 11);
  h.freeSectors = Get16(s1 + 13);
  h.bitmapSectors = s1[15];
  h.firstBitmap = Get16(s1 + 16);
  h.dataSearchStart = Get16(s1 + 18);
  h.dirSearchStart = Get16(s1 + 20);
  h.volumeName.assign(reinterpret_cast<const char*>(s1 + 22), 8);
  h.sequence = s1[38];
  h.random = s1[39];
  const int n = h.totalSectors;
  // A volume may be smaller than its image, but not larger: its last sectors would not exist.
  if (n < 5 || n > imageSectors) {
    return refuse("sector 1 says " + std::to_string(n) + " sectors, the image has " +
                  std::to_string(imageSectors));
  }
  // One bit more than there are sectors, because sector 0 has a bit too: 1024 sectors of 128 bytes
  // need 1025 bits, so two bitmap sectors.
  const int64_t bitsNeeded = int64_t{n} + 1;
  // ReadBitmap and the checker use the bitmap's sectors without testing them again, the checker as
  // indexes into its tables, so their whole range has to lie inside the volume here.
  if (h.bitmapSectors < 1 || h.firstBitmap < 4 || h.firstBitmap + h.bitmapSectors - 1 > n ||
      int64_t{h.bitmapSectors} * 8 * h.sectorSize < bitsNeeded) {
    return refuse("the bitmap's place in sector 1 does not fit the volume");
  }
  // A root map in sectors 1-3 still passes here; WalkChain refuses it when the directory is read.
  if (h.rootMap < 1 || h.rootMap > n) return refuse("the root directory's map is outside the volume");
  if (h.freeSectors > n) return refuse("the free counter is larger than the volume");
  return h;
}

// Resizes the buffer to the sector's real length: sectors 1-3 have 128 bytes even on a volume of
// larger sectors.
bool Volume::ReadSector(int n, std::vector<uint8_t>& buffer) const {
  if (n < 1 || n > h_.totalSectors) return false;
  buffer.resize(n <= 3 ? 128 : static_cast<size_t>(h_.sectorSize));
  return read_(n, buffer.data());
}

// Follows the maps from `firstMap` until a next-map link of 0. `data` gets all the entries of each
// map, zeros included, so a hole and an unused tail look alike until a length is applied. A
// `firstMap` of 0 yields an empty chain and no error, so callers test for it themselves. After an
// error `out` holds the maps walked so far.
std::optional<ReadError> Volume::WalkChain(int firstMap, Chain* out) const {
  out->maps.clear();
  out->previous.clear();
  out->data.clear();
  // A loop is found by looking back along the maps walked; only a long
  // chain gets a table of the volume's sectors (a walk per file must not
  // cost a table per file).
  constexpr size_t kLookBack = 32;
  std::vector<bool> seen;
  std::vector<uint8_t> map;
  for (int m = firstMap; m != 0;) {
    if (m < 4 || m > h_.totalSectors) {
      return ReadError{"sector map " + std::to_string(m) + " is outside the volume"};
    }
    // True once per walk, when the 33rd map is about to be taken: the 32 maps before it go into
    // the table, and from then on the table answers instead of the search. As no map may repeat,
    // the walk ends within the volume's number of sectors.
    if (out->maps.size() == kLookBack) {
      seen.assign(static_cast<size_t>(h_.totalSectors) + 1, false);
      for (int walked : out->maps) seen[walked] = true;
    }
    const bool again = seen.empty() ? std::count(out->maps.begin(), out->maps.end(), m) > 0
                                    : static_cast<bool>(seen[m]);
    if (again) return ReadError{"the sector maps loop back to sector " + std::to_string(m)};
    if (!seen.empty()) seen[m] = true;
    if (!ReadSector(m, map)) return ReadError{"sector " + std::to_string(m) + " can't be read"};
    out->maps.push_back(m);
    out->previous.push_back(Get16(map.data() + 2));
    for (int i = 0; i < EntriesPerMap(); ++i) out->data.push_back(Get16(map.data() + 4 + 2 * i));
    m = Get16(map.data());
  }
  return std::nullopt;
}

// Walks the chain and works out how many of its data sectors the length uses, rounding up: 257
// bytes in 256-byte sectors need 2, and 0 bytes need none. The entries after `needed` are not
// looked at by the reads that follow.
std::optional<ReadError> Volume::WalkForLength(int firstMap, uint32_t length, Chain* chain,
                                               size_t* needed) const {
  if (firstMap == 0) return ReadError{"the entry has no sector map"};
  if (auto error = WalkChain(firstMap, chain)) return error;
  const size_t size = static_cast<size_t>(h_.sectorSize);
  *needed = (length + size - 1) / size;
  // Checked before anything is allocated: a hostile length can't make the
  // read larger than the sectors its map lists.
  if (*needed > chain->data.size()) {
    return ReadError{"the length (" + std::to_string(length) + " bytes) is more than its " +
                     std::to_string(chain->data.size()) + " sectors can hold"};
  }
  return std::nullopt;
}

std::optional<ReadError> Volume::ReadContents(int firstMap, uint32_t length,
                                              std::vector<uint8_t>* out) const {
  out->clear();
  Chain chain;
  size_t needed = 0;
  if (auto error = WalkForLength(firstMap, length, &chain, &needed)) return error;
  const size_t size = static_cast<size_t>(h_.sectorSize);
  // Whole sectors are read, so the buffer is a multiple of the sector size until the resize below
  // cuts the tail. Filling it with zeros is what gives the holes their contents, since
  // ReadDataSectors skips them.
  out->assign(needed * size, 0);
  if (auto error = ReadDataSectors(chain.data, 0, needed, out->data())) {
    out->clear();
    return error;
  }
  out->resize(length);
  return std::nullopt;
}

// Hands the contents to `take` in blocks of up to 1 MiB, all in the same buffer, so a block must
// be used before `take` returns. A length of 0 never calls it. An error may come after earlier
// blocks were already delivered, and a `take` that returns false ends the read without an error
// but with `*stopped` set.
std::optional<ReadError> Volume::StreamContents(int firstMap, uint32_t length,
                                                const std::function<bool(uint8_t*, size_t)>& take,
                                                bool* stopped) const {
  *stopped = false;
  Chain chain;
  size_t needed = 0;
  if (auto error = WalkForLength(firstMap, length, &chain, &needed)) return error;
  const size_t size = static_cast<size_t>(h_.sectorSize);
  const size_t perBlock = std::max<size_t>(1, (size_t{1} << 20) / size);
  std::vector<uint8_t> block(std::min(needed, perBlock) * size);
  for (size_t from = 0; from < needed; from += perBlock) {
    const size_t to = std::min(needed, from + perBlock);
    // The buffer still holds the previous block here, so holes have to be cleared again for each
    // block.
    for (size_t i = from; i < to; ++i) {  // holes read as zeros
      if (chain.data[i] == 0) std::memset(&block[(i - from) * size], 0, size);
    }
    if (auto error = ReadDataSectors(chain.data, from, to, block.data())) return error;
    // The last block ends at the length, not at a sector's end: 1279923 bytes in 256-byte sectors
    // make one block of 1048576 bytes and one of 231347.
    const size_t bytes = std::min<size_t>((to - from) * size, length - from * size);
    if (!take(block.data(), bytes)) {
      *stopped = true;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Reads entries [from, to) of `data`, with entry `from` landing at the start of `out`. The bytes
// of a hole are left as they were, so the caller has to zero them. For entries 9, 10, 11, 0, 13 it
// makes two reads: sectors 9-11 to the start, and 13 to four sectors further on.
std::optional<ReadError> Volume::ReadDataSectors(const std::vector<int>& data, size_t from,
                                                 size_t to, uint8_t* out) const {
  const size_t size = static_cast<size_t>(h_.sectorSize);
  for (size_t i = from; i < to;) {
    const int d = data[i];
    if (d == 0) {  // a hole
      ++i;
      continue;
    }
    if (d < 4 || d > h_.totalSectors) {
      return ReadError{"data sector " + std::to_string(d) + " is outside the volume"};
    }
    // Later sectors of a run can only be higher than the first, so the upper limit is all that
    // needs testing. A number past the volume ends the run and is reported on the next turn of the
    // outer loop.
    size_t end = i + 1;
    while (end < to && data[end] == data[end - 1] + 1 && data[end] <= h_.totalSectors) ++end;
    if (auto error = ReadRun(d, static_cast<int>(end - i), out + (i - from) * size)) return error;
    i = end;
  }
  return std::nullopt;
}

// Tries the optional callback for whole runs first. If it is absent or fails, the sectors are read
// one at a time, which also tells which of them is unreadable. Sectors are placed a full sector
// size apart and the range isn't tested, so callers pass runs inside the volume that start at
// sector 4 or later.
std::optional<ReadError> Volume::ReadRun(int first, int count, uint8_t* out) const {
  if (count > 1 && readRun_ && readRun_(first, count, out)) return std::nullopt;
  const size_t size = static_cast<size_t>(h_.sectorSize);
  for (int k = 0; k < count; ++k) {
    if (!read_(first + k, out + static_cast<size_t>(k) * size)) {
      return ReadError{"sector " + std::to_string(first + k) + " can't be read"};
    }
  }
  return std::nullopt;
}

// Reads twice: first the header entry alone, to learn the directory's length, then the directory
// up to that length. Entries with a nonzero status are kept even when not in use, and callers
// filter with InUse(). A slot number is the entry's position counted from the header, which is 0.
std::optional<ReadError> Volume::ReadDirectory(int firstMap, Directory* out) const {
  std::vector<uint8_t> bytes;
  if (auto error = ReadContents(firstMap, kEntryBytes, &bytes)) return error;
  out->header = ParseEntry(bytes.data(), 0);
  out->parentMap = out->header.firstMap;
  // Never more than a directory can hold, whatever the header claims.
  const uint32_t length =
      std::min<uint32_t>(out->header.length, uint32_t{kEntryBytes} * (kMaxEntries + 1));
  if (auto error = ReadContents(firstMap, length, &bytes)) return error;
  out->entries.clear();
  for (size_t at = kEntryBytes; at + kEntryBytes <= bytes.size(); at += kEntryBytes) {
    if (bytes[at] == 0) break;  // the end of the directory
    out->entries.push_back(ParseEntry(bytes.data() + at, static_cast<int>(at / kEntryBytes)));
  }
  return std::nullopt;
}

// A directory's length is taken from its own header, not from the entry that leads to it.
std::optional<ReadError> Volume::ReadFile(const Entry& entry, std::vector<uint8_t>* out) const {
  if (!entry.IsDirectory()) return ReadContents(entry.firstMap, entry.length, out);
  Directory dir;
  if (auto error = ReadDirectory(entry.firstMap, &dir)) return error;
  return ReadContents(entry.firstMap, dir.header.length, out);
}

// Gives one flag per sector number, 0 to totalSectors, true for free. If the read fails, all the
// flags are false.
bool Volume::ReadBitmap(std::vector<bool>* freeBits) const {
  const int bitsPerSector = 8 * h_.sectorSize;
  freeBits->assign(static_cast<size_t>(h_.totalSectors) + 1, false);
  // Only the sectors that hold the volume's bits, whatever sector 1 counts.
  const int sectors = h_.totalSectors / bitsPerSector + 1;
  std::vector<uint8_t> bitmap(static_cast<size_t>(sectors) * static_cast<size_t>(h_.sectorSize));
  // ReadRun returns an error or nothing, so a value here means failure.
  if (ReadRun(h_.firstBitmap, sectors, bitmap.data())) return false;
  // The highest bit comes first: sector 7 is the lowest bit of byte 0, sector 8 the highest of
  // byte 1.
  for (int s = 0; s <= h_.totalSectors; ++s) (*freeBits)[s] = (bitmap[s / 8] >> (7 - s % 8)) & 1;
  return true;
}

// --- check ---

namespace {

// Where an owner is listed: its directory's owner and its slot there.
struct Listed {
  // Both stay -1 for the boot sectors, the bitmap and the root, which no directory entry lists.
  int parent = -1;
  int slot = -1;
};

// Makes one pass over a volume. The first chain to reach a sector owns it in `owner_`; later ones
// raise its count in `owners`, and the first of them is kept in `otherOwner`. Run moves the
// results out at the end, so an object serves for one check.
class Checker {
 public:
  explicit Checker(const Volume& v)
      : v_(v), owner_(static_cast<size_t>(v.Header().totalSectors) + 1, -1) {
    report_.owners.assign(owner_.size(), 0);
    report_.otherOwner.assign(owner_.size(), -1);
  }

  CheckReport Run() {
    const VolumeHeader& h = v_.Header();
    const int boot = Owner("the boot sectors"), bitmap = Owner("the bitmap");
    // The system sectors get their owners before the walk, so a chain that runs into them is
    // reported as sharing with them.
    for (int s = 1; s <= 3; ++s) owner_[s] = boot, report_.owners[s] = 1;
    for (int s = h.firstBitmap; s < h.firstBitmap + h.bitmapSectors; ++s) {
      owner_[s] = bitmap;
      report_.owners[s] = 1;
    }
    std::vector<int> open;
    Directory(h.rootMap, 0, "MAIN", {}, open);
    // Has to follow the walk, which fills `owner_`, and come before the moves below, as it reads
    // both `owner_` and `names_`.
    CompareWithBitmap();
    report_.owner = std::move(owner_);
    report_.ownerNames = std::move(names_);
    return std::move(report_);
  }

 private:
  static constexpr int kMaxDepth = 64;

  // Damage in the chains or the directories.
  void Problem(std::string text) {
    report_.problems.push_back(std::move(text));
    // `damage` counts these problems alone; what MapProblem adds goes into the list without
    // raising it.
    ++report_.damage;
  }
  // The bitmap or the counter against what the walk found.
  void MapProblem(std::string text) { report_.problems.push_back(std::move(text)); }
  // An owner's number is its index in `names_`, `ownerParent` and `ownerSlot`, so the three must
  // grow together.
  int Owner(std::string name, Listed listed = {}) {
    names_.push_back(std::move(name));
    report_.ownerParent.push_back(listed.parent);
    report_.ownerSlot.push_back(listed.slot);
    return static_cast<int>(names_.size()) - 1;
  }

  // Takes every sector the chain lists for `name`, and names the owners of
  // those another chain took first. False when the chain can't be walked.
  bool Claim(int firstMap, const std::string& name, Listed listed, Chain* chain) {
    // A chain that can't be walked gets no owner and takes no sectors, so those it did reach may
    // later count as used but unowned.
    if (auto error = v_.WalkChain(firstMap, chain)) {
      Problem(name + ": " + error->text);
      return false;
    }
    const int me = Owner(name, listed);
    std::map<int, int> shared;  // owner -> sectors
    auto take = [&](int s) {
      // A chain that lists a sector twice counts once (but another owner's
      // second listing may count again: only "more than one" matters).
      if (owner_[s] != me && report_.owners[s] < 255) ++report_.owners[s];
      // If A took sector 20 and B lists it too, A stays the owner, B becomes `otherOwner` and the
      // count is 2. A third chain C raises it to 3 and changes nothing else. Shared sectors are
      // added up per owner, to give one problem for each pair rather than one for each sector.
      if (owner_[s] < 0) {
        owner_[s] = me;
        ++report_.usedByFiles;
      } else if (owner_[s] != me) {
        ++shared[owner_[s]];
        if (report_.otherOwner[s] < 0) report_.otherOwner[s] = me;
      }
    };
    for (int m : chain->maps) take(m);
    for (int d : chain->data) {
      if (d == 0) continue;
      if (d < 4 || d > v_.Header().totalSectors) {
        Problem(name + ": data sector " + std::to_string(d) + " is outside the volume");
        continue;
      }
      take(d);
    }
    for (const auto& [other, count] : shared) {
      Problem(name + " shares " + std::to_string(count) + (count == 1 ? " sector" : " sectors") +
              " with " + names_[other]);
    }
    // The back links must mirror the order walked, with 0 in the first map. A wrong link is
    // reported but doesn't make the claim fail.
    for (size_t i = 0; i < chain->maps.size(); ++i) {
      const int previous = i == 0 ? 0 : chain->maps[i - 1];
      if (chain->previous[i] != previous) {
        Problem(name + ": sector map " + std::to_string(chain->maps[i]) + " points back to " +
                std::to_string(chain->previous[i]) + ", not " + std::to_string(previous));
      }
    }
    return true;
  }

  void Directory(int firstMap, int parentMap, const std::string& path, Listed listed,
                 std::vector<int>& open) {
    // `open` holds the first maps of the directories from the root down to this one's parent, so a
    // match means the path has come round to itself. A directory reached twice by separate paths
    // is caught by `entered_` instead.
    if (std::count(open.begin(), open.end(), firstMap)) {
      Problem(path + ": the directory contains itself");
      return;
    }
    if (open.size() >= kMaxDepth) {
      Problem(path + ": directories nest deeper than " + std::to_string(kMaxDepth) + " levels");
      return;
    }
    Chain chain;
    if (!Claim(firstMap, path + "/", listed, &chain)) return;
    // A directory that two entries lead to is walked once: its sharing is
    // told above, and walking it again for each way in would multiply the
    // work level by level on a hostile volume.
    if (!entered_.insert(firstMap).second) return;
    // Claim has just added this directory as the newest owner. The number must be taken before the
    // entries are walked, because they add owners of their own.
    const int me = static_cast<int>(names_.size()) - 1;
    sparta::Directory dir;
    if (auto error = v_.ReadDirectory(firstMap, &dir)) {
      Problem(path + ": " + error->text);
      return;
    }
    HeaderProblems(dir, parentMap, path);
    EntriesAfterTheEnd(firstMap, dir, path);
    open.push_back(firstMap);
    for (const Entry& e : dir.entries) {
      if (!e.InUse()) continue;
      const std::string ext = Trimmed(e.ext);
      const std::string name = path + "/" + Trimmed(e.name) + (ext.empty() ? "" : "." + ext);
      // Tested here because WalkChain takes a map of 0 for an empty chain and would report
      // nothing.
      if (e.firstMap == 0) {
        Problem(name + ": the entry has no sector map");
      } else if (e.IsDirectory()) {
        Directory(e.firstMap, firstMap, name, {me, e.slot}, open);
      } else {
        File(e, name, {me, e.slot});
      }
    }
    open.pop_back();
  }

  void HeaderProblems(const sparta::Directory& dir, int parentMap, const std::string& path) {
    // For the root, Run passes 0 as the parent's map.
    if (dir.parentMap != parentMap) {
      Problem(path + ": the header names parent map " + std::to_string(dir.parentMap) +
              ", the parent's map is " + std::to_string(parentMap));
    }
    const uint32_t length = dir.header.length;
    if (length % kEntryBytes != 0 || length < kEntryBytes) {
      Problem(path + ": directory length " + std::to_string(length) +
              " is no whole number of entries");
    } else if (length > uint32_t{kEntryBytes} * (kMaxEntries + 1)) {
      Problem(path + ": directory length " + std::to_string(length) +
              " is more than a directory can hold");
    }
  }

  void File(const Entry& e, const std::string& name, Listed listed) {
    Chain chain;
    if (!Claim(e.firstMap, name, listed, &chain)) return;
    // Holes count as room, since they read as zeros: one map of a 128-byte volume has 62 entries
    // and so holds 7936 bytes.
    const uint64_t holds = uint64_t{chain.data.size()} * v_.Header().sectorSize;
    if (e.length > holds) {
      Problem(name + ": the entry says " + std::to_string(e.length) + " bytes, its sector maps hold " +
              std::to_string(holds));
    }
  }

  // Entries in use that stand behind the end mark: no reader sees them.
  void EntriesAfterTheEnd(int firstMap, const sparta::Directory& dir, const std::string& path) {
    std::vector<uint8_t> bytes;
    const uint32_t length =
        std::min<uint32_t>(dir.header.length, uint32_t{kEntryBytes} * (kMaxEntries + 1));
    if (v_.ReadContents(firstMap, length, &bytes)) return;
    int after = 0;
    // Skips the header, the entries read and the end mark. With 3 entries the mark is in slot 4
    // and the search starts at slot 5; in a directory filled to its length there is no mark and
    // the loop doesn't run.
    for (size_t at = kEntryBytes * (dir.entries.size() + 2); at + kEntryBytes <= bytes.size();
         at += kEntryBytes) {
      if (bytes[at] & kInUse) ++after;
    }
    if (after) {
      Problem(path + ": " + std::to_string(after) + (after == 1 ? " entry" : " entries") +
              " after the directory's end mark");
    }
  }

  void CompareWithBitmap() {
    std::vector<bool> free;
    if (!v_.ReadBitmap(&free)) {
      MapProblem("the bitmap can't be read");
      return;
    }
    if (free[0]) MapProblem("the bitmap marks sector 0 free");
    report_.bitmap = free;
    int unowned = 0;
    // An owned sector marked free gets a problem of its own, since a later write could take it.
    // Sectors marked used without an owner are only counted and told in one line.
    for (int s = 0; s <= v_.Header().totalSectors; ++s) {
      if (free[s]) ++report_.freeBits;
      if (s == 0) continue;
      if (owner_[s] >= 0 && free[s]) {
        MapProblem("sector " + std::to_string(s) + " of " + names_[owner_[s]] + " is marked free");
      } else if (owner_[s] < 0 && !free[s]) {
        ++unowned;
      }
    }
    if (unowned) {
      MapProblem(std::to_string(unowned) + (unowned == 1 ? " sector is" : " sectors are") +
                 " marked used but nothing owns them");
    }
    // The counter as the disk holds it now, not as it was at the mount.
    std::vector<uint8_t> sector1;
    const int counter = v_.ReadSector(1, sector1) ? Get16(&sector1[13]) : v_.Header().freeSectors;
    if (report_.freeBits != counter) {
      MapProblem("the free counter says " + std::to_string(counter) + ", the bitmap has " +
                 std::to_string(report_.freeBits) + " free sectors");
    }
  }

  const Volume& v_;
  std::vector<int> owner_;  // index into names_, -1: nothing reached it
  std::vector<std::string> names_;
  std::set<int> entered_;  // the first maps of the directories walked
  CheckReport report_;
};

}  // namespace

// Each call uses a new Checker, so nothing carries over from an earlier check.
CheckReport CheckVolume(const Volume& volume) { return Checker(volume).Run(); }

}  // namespace veltor::sparta
