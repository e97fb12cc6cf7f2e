#include "fs/sparta/sparta_writer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "image/byte_fields.h"

namespace veltor::sparta {

namespace {

WriteFailure Failure(WriteError error, std::string text) { return {error, std::move(text)}; }

std::vector<uint8_t> EntryBytes(uint8_t status, int map, uint32_t length, const std::string& name,
                                const std::string& ext, const Stamp& t) {
  std::vector<uint8_t> e(kEntryBytes, ' ');
  e[0] = status;
  Put16(&e[1], map);
  Put24(&e[3], length);
  std::memcpy(&e[6], name.data(), std::min<size_t>(8, name.size()));
  std::memcpy(&e[14], ext.data(), std::min<size_t>(3, ext.size()));
  const uint8_t stamp[6] = {t.day, t.month, t.year, t.hour, t.minute, t.second};
  std::memcpy(&e[17], stamp, 6);
  return e;
}

bool SameName(const Entry& e, const std::string& name, const std::string& ext) {
  return e.name == name && e.ext == ext;
}

}  // namespace

Writer::Writer(const Volume& volume, WriteSectorFn write, WriteRunFn writeRun)
    : volume_(volume), write_(std::move(write)), writeRun_(std::move(writeRun)) {}

bool Writer::Fits(int needed) const {
  int available = 0;
  for (size_t s = 4; s < free_.size() && available < needed; ++s) available += free_[s] && !reached_[s];
  return available >= needed;
}

int Writer::GrowthFor(int dirMap) const {
  Directory dir;
  if (volume_.ReadDirectory(dirMap, &dir)) return -1;
  for (const Entry& e : dir.entries) {
    if (e.status & kDeleted && !(e.status & kInUse)) return 0;
  }
  Chain chain;
  if (volume_.WalkChain(dirMap, &chain)) return -1;
  const size_t slot = dir.entries.size() + 1;
  const size_t last = (slot * kEntryBytes + kEntryBytes - 1) / volume_.Header().sectorSize;
  if (last >= chain.data.size()) return 2;
  return chain.data[last] == 0 ? 1 : 0;
}

// The stored bytes of the entry in `slot`.
std::optional<WriteFailure> Writer::EntryInSlot(int dirMap, const Directory& dir, int slot,
                                                std::vector<uint8_t>* entry) {
  std::vector<uint8_t> contents;
  if (auto error = volume_.ReadContents(dirMap, dir.header.length, &contents)) {
    return Failure(WriteError::kDamaged, error->text);
  }
  const size_t at = static_cast<size_t>(slot) * kEntryBytes;
  entry->assign(contents.begin() + static_cast<std::ptrdiff_t>(at),
                contents.begin() + static_cast<std::ptrdiff_t>(at + kEntryBytes));
  return std::nullopt;
}

int Writer::SectorsFor(size_t bytes) const {
  const size_t size = static_cast<size_t>(volume_.Header().sectorSize);
  return static_cast<int>((bytes + size - 1) / size);
}

int Writer::MapsFor(int dataSectors) const {
  return std::max(1, (dataSectors + volume_.EntriesPerMap() - 1) / volume_.EntriesPerMap());
}

std::optional<WriteFailure> Writer::WriteSector(int n, const std::vector<uint8_t>& bytes) {
  if (!write_(n, bytes.data())) {
    return Failure(WriteError::kWriteFailed, "sector " + std::to_string(n) + " can't be written");
  }
  return std::nullopt;
}

// Every change starts from what the disk holds now, not from an earlier read.
std::optional<WriteFailure> Writer::Load() {
  if (!volume_.ReadSector(1, sector1_)) return Failure(WriteError::kDamaged, "sector 1 can't be read");
  // The check reads the bitmap too: its copy is the one to change.
  CheckReport check = CheckVolume(volume_);
  if (check.bitmap.empty()) return Failure(WriteError::kDamaged, "the bitmap can't be read");
  free_ = std::move(check.bitmap);
  owners_ = std::move(check.owners);
  reached_.assign(owners_.size(), false);
  for (size_t s = 0; s < owners_.size(); ++s) reached_[s] = owners_[s] != 0;
  return std::nullopt;
}

// Free in the bitmap and reached by no chain: a damaged bitmap can't make a
// new file take another file's sectors.
std::optional<WriteFailure> Writer::Take(int count, bool forDirectory, std::vector<int>* sectors) {
  const VolumeHeader& h = volume_.Header();
  const int n = h.totalSectors;
  int start = Get16(&sector1_[forDirectory ? 20 : 18]);
  if (start < 1 || start > n) start = 1;
  std::vector<int> taken;
  taken.reserve(static_cast<size_t>(count));
  // Upward from the start, then from the volume's beginning up to it.
  for (const auto& [from, to] : {std::pair{start, n}, std::pair{1, start - 1}}) {
    for (int s = std::max(from, 4); s <= to && static_cast<int>(taken.size()) < count; ++s) {
      if (free_[s] && !reached_[s]) taken.push_back(s);
    }
  }
  if (static_cast<int>(taken.size()) < count) {
    return Failure(WriteError::kDiskFull, "disk is full");
  }
  for (int s : taken) free_[s] = false, reached_[s] = true;
  Put16(&sector1_[forDirectory ? 20 : 18], taken.back());
  sectors->insert(sectors->end(), taken.begin(), taken.end());
  return std::nullopt;
}

// The bitmap sectors that hold `changed`, and sector 1 with the counter, in
// the order that never lets the counter claim more free sectors than the
// bitmap has: taking, the counter first; freeing, the bitmap first.
std::optional<WriteFailure> Writer::SaveAllocation(const std::vector<int>& changed, bool freeing) {
  const VolumeHeader& h = volume_.Header();
  const int freeCount = static_cast<int>(std::count(free_.begin(), free_.end(), true));
  Put16(&sector1_[13], freeCount);
  ++sector1_[38];  // the sequence number: the disk changed
  if (!freeing) {
    if (auto failure = WriteSector(1, sector1_)) return failure;
  }
  const size_t size = static_cast<size_t>(h.sectorSize);
  const size_t bits = 8 * size;
  // In ascending order, each once (a mark per bitmap sector: a long chain
  // changes thousands of bits in a few sectors); neighbours in one run.
  std::vector<bool> touched(static_cast<size_t>(h.bitmapSectors));
  for (int s : changed) touched[static_cast<size_t>(s) / bits] = true;
  std::vector<uint8_t> bytes;
  for (size_t b = 0; b < touched.size();) {
    if (!touched[b]) {
      ++b;
      continue;
    }
    size_t end = b + 1;
    while (end < touched.size() && touched[end] && writeRun_) ++end;
    bytes.assign((end - b) * size, 0);
    const size_t last = std::min(free_.size(), end * bits);
    for (size_t s = b * bits; s < last; ++s) {
      if (free_[s]) bytes[s / 8 - b * size] |= static_cast<uint8_t>(0x80 >> (s % 8));
    }
    const int first = h.firstBitmap + static_cast<int>(b), count = static_cast<int>(end - b);
    if (count > 1 ? !writeRun_(first, count, bytes.data()) : !write_(first, bytes.data())) {
      return Failure(WriteError::kWriteFailed,
                     "sector " + std::to_string(first) + " can't be written");
    }
    b = end;
  }
  return freeing ? WriteSector(1, sector1_) : std::nullopt;
}

std::optional<WriteFailure> Writer::Free(const std::vector<int>& sectors) {
  for (int s : sectors) free_[s] = true, reached_[s] = false;
  // As BW-DOS leaves it after a delete: low sectors kept for directories.
  Put16(&sector1_[18], std::max(1, volume_.Header().totalSectors / 16));
  Put16(&sector1_[20], 2);
  return SaveAllocation(sectors, true);
}

namespace {

// What a chain's composition window holds at most: whole groups of a map
// and the data sectors it lists, about 256 KiB of them (a run's most, and
// small enough to stay in the cache between the read and the write).
constexpr size_t kWindowBytes = size_t{256} << 10;

// Up to `n` bytes of `source` from `offset` on into `buffer`; how many, -1
// when they can't be read.
int64_t ReadFully(const FileSource& source, uint64_t offset, uint8_t* buffer, size_t n) {
  size_t got = 0;
  while (got < n) {
    const int64_t r = source.read(offset + got, buffer + got, n - got);
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<int64_t>(got);
}

}  // namespace

FileSource BytesSource(const std::vector<uint8_t>& bytes) {
  FileSource source;
  source.size = bytes.size();
  source.read = [&bytes](uint64_t offset, uint8_t* buffer, size_t n) -> int64_t {
    if (offset >= bytes.size()) return 0;
    const size_t count = std::min<size_t>(n, bytes.size() - offset);
    std::memcpy(buffer, bytes.data() + offset, count);
    return static_cast<int64_t>(count);
  };
  return source;
}

// BW-DOS's layout, taken in order: map, its data sectors, next map, ... A
// chain no entry names yet may be written in any order, so each window goes
// out as it is composed, in runs.
std::optional<WriteFailure> Writer::WriteNewChain(const std::vector<int>& taken, int dataSectors,
                                                  const FileSource& source, uint32_t* length) {
  const size_t size = static_cast<size_t>(volume_.Header().sectorSize);
  const size_t perMap = static_cast<size_t>(volume_.EntriesPerMap());
  const size_t groupSectors = perMap + 1;
  const size_t groups = static_cast<size_t>(MapsFor(dataSectors));
  const size_t data = static_cast<size_t>(dataSectors);
  const size_t perWindow = std::max<size_t>(1, kWindowBytes / (groupSectors * size));
  // Every byte is set before it is written out: no zeros first.
  std::unique_ptr<uint8_t[]> window(
      new uint8_t[std::min(taken.size(), perWindow * groupSectors) * size]);
  auto mapAt = [&](size_t group) { return taken[group * groupSectors]; };
  uint64_t done = 0;
  size_t keptGroups = groups, end = taken.size();  // less when the source ends early
  for (size_t first = 0; first < keptGroups; first += perWindow) {
    const size_t last = std::min(keptGroups, first + perWindow);
    size_t fill = 0;  // bytes of the window composed
    std::vector<size_t> listedIn;
    for (size_t g = first; g < last; ++g) {
      const size_t listed = std::min(perMap, data - std::min(data, g * perMap));
      uint8_t* dataBytes = &window[fill + size];
      const size_t wanted = static_cast<size_t>(std::min<uint64_t>(source.size - done, listed * size));
      const int64_t got = ReadFully(source, done, dataBytes, wanted);
      if (got < 0) {
        Untake(taken);
        return Failure(WriteError::kSourceUnreadable, "the file can't be read");
      }
      done += static_cast<uint64_t>(got);
      const size_t used = (static_cast<size_t>(got) + size - 1) / size;
      std::memset(dataBytes + got, 0, used * size - static_cast<size_t>(got));
      listedIn.push_back(used);
      fill += (1 + used) * size;
      if (static_cast<size_t>(got) < wanted) {
        // Ended early: the chain ends with this group, or with the one
        // before when this one lists nothing and that one is still here.
        keptGroups = g + 1;
        if (used == 0 && g > first) {
          --keptGroups;
          listedIn.pop_back();
          fill -= size;
        }
        break;
      }
    }
    // The maps, now that each group's count is known.
    size_t at = 0;
    for (size_t k = 0; k < listedIn.size(); ++k) {
      const size_t g = first + k;
      uint8_t* map = &window[at];
      std::memset(map, 0, size);
      Put16(&map[0], g + 1 < keptGroups ? mapAt(g + 1) : 0);
      Put16(&map[2], g > 0 ? mapAt(g - 1) : 0);
      for (size_t i = 0; i < listedIn[k]; ++i) {
        Put16(&map[4 + 2 * i], taken[g * groupSectors + 1 + i]);
      }
      at += (1 + listedIn[k]) * size;
    }
    const size_t from = first * groupSectors;
    end = from + fill / size;
    if (auto failure = WriteComposed(taken, from, end, window.get())) return failure;
  }
  *length = static_cast<uint32_t>(done);
  if (end < taken.size()) {
    if (auto failure = Untake({taken.begin() + static_cast<std::ptrdiff_t>(end), taken.end()})) {
      return failure;
    }
  }
  return std::nullopt;
}

std::optional<WriteFailure> Writer::WriteComposed(const std::vector<int>& taken, size_t from,
                                                  size_t to, const uint8_t* window) {
  const size_t size = static_cast<size_t>(volume_.Header().sectorSize);
  for (size_t i = from; i < to;) {
    size_t next = i + 1;
    if (writeRun_) {
      while (next < to && taken[next] == taken[next - 1] + 1) ++next;
    }
    const uint8_t* bytes = window + (i - from) * size;
    const int count = static_cast<int>(next - i);
    const bool written = count > 1 ? writeRun_(taken[i], count, bytes) : write_(taken[i], bytes);
    if (!written) {
      return Failure(WriteError::kWriteFailed,
                     count > 1 ? "sectors " + std::to_string(taken[i]) + "-" +
                                     std::to_string(taken[next - 1]) + " can't be written"
                               : "sector " + std::to_string(taken[i]) + " can't be written");
    }
    i = next;
  }
  return std::nullopt;
}

std::optional<WriteFailure> Writer::Untake(const std::vector<int>& sectors) {
  for (int s : sectors) free_[s] = true, reached_[s] = false;
  return SaveAllocation(sectors, true);
}

std::optional<WriteFailure> Writer::Find(int dirMap, int slot, Directory* dir, Entry* entry) {
  if (auto error = volume_.ReadDirectory(dirMap, dir)) {
    return Failure(WriteError::kDamaged, error->text);
  }
  for (const Entry& e : dir->entries) {
    if (e.slot == slot && e.InUse()) {
      *entry = e;
      return std::nullopt;
    }
  }
  return Failure(WriteError::kNotFound, "no entry in slot " + std::to_string(slot));
}

// The directory's bytes with `entry` in `slot`, written sector by sector:
// the sectors past the entry's start first, the one with its status byte
// after them, the header (with the new length, when appending) last, so that
// until the last write the entry is not yet there.
std::optional<WriteFailure> Writer::PutEntry(int dirMap, const Directory& dir, int slot,
                                             const std::vector<uint8_t>& entry, bool append) {
  const size_t size = static_cast<size_t>(volume_.Header().sectorSize);
  std::vector<uint8_t> contents;
  if (auto error = volume_.ReadContents(dirMap, dir.header.length, &contents)) {
    return Failure(WriteError::kDamaged, error->text);
  }
  const size_t at = static_cast<size_t>(slot) * kEntryBytes;
  if (append) {
    contents.resize(at + kEntryBytes, 0);
    Put24(&contents[3], static_cast<uint32_t>(contents.size()));
  }
  std::memcpy(&contents[at], entry.data(), kEntryBytes);
  Chain chain;
  if (auto error = volume_.WalkChain(dirMap, &chain)) return Failure(WriteError::kDamaged, error->text);
  std::vector<size_t> order;
  for (size_t i = (at + kEntryBytes - 1) / size + 1; i-- > at / size;) order.push_back(i);
  if (append && order.back() != 0) order.push_back(0);
  std::vector<uint8_t> sector(size);
  for (size_t i : order) {
    if (i >= chain.data.size() || chain.data[i] == 0) {
      return Failure(WriteError::kDamaged, "the directory's sector map lists no sector " +
                                               std::to_string(i + 1));
    }
    std::fill(sector.begin(), sector.end(), 0);
    std::memcpy(sector.data(), &contents[i * size], std::min(size, contents.size() - i * size));
    if (auto failure = WriteSector(chain.data[i], sector)) return failure;
  }
  return std::nullopt;
}

// Into the first deleted slot, or after the last one; a directory that
// needs another sector (or map) for it takes them first.
std::optional<WriteFailure> Writer::AddEntry(int dirMap, std::vector<uint8_t> entry) {
  Directory dir;
  if (auto error = volume_.ReadDirectory(dirMap, &dir)) {
    return Failure(WriteError::kDamaged, error->text);
  }
  for (const Entry& e : dir.entries) {
    if (e.status & kDeleted && !(e.status & kInUse)) return PutEntry(dirMap, dir, e.slot, entry, false);
  }
  const int slot = static_cast<int>(dir.entries.size()) + 1;
  if (slot > kMaxEntries) return Failure(WriteError::kDirectoryFull, "the directory is full");
  Chain chain;
  if (auto error = volume_.WalkChain(dirMap, &chain)) return Failure(WriteError::kDamaged, error->text);
  const size_t size = static_cast<size_t>(volume_.Header().sectorSize);
  const size_t last = (static_cast<size_t>(slot) * kEntryBytes + kEntryBytes - 1) / size;
  if (last >= chain.data.size() || chain.data[last] == 0) {
    // One more data sector; one more map when the last map is full.
    const bool newMap = last >= chain.data.size();
    std::vector<int> taken;
    if (auto failure = Take(newMap ? 2 : 1, true, &taken)) return failure;
    if (auto failure = SaveAllocation(taken, false)) return failure;
    const int data = taken.back();
    if (auto failure = WriteSector(data, std::vector<uint8_t>(size, 0))) return failure;
    std::vector<uint8_t> map;
    const int lastMap = chain.maps.back();
    if (!volume_.ReadSector(lastMap, map)) {
      return Failure(WriteError::kDamaged, "sector " + std::to_string(lastMap) + " can't be read");
    }
    if (newMap) {
      std::vector<uint8_t> fresh(size, 0);
      Put16(&fresh[2], lastMap);
      Put16(&fresh[4], data);
      if (auto failure = WriteSector(taken.front(), fresh)) return failure;
      Put16(&map[0], taken.front());
    } else {
      Put16(&map[4 + 2 * (last % volume_.EntriesPerMap())], data);
    }
    if (auto failure = WriteSector(lastMap, map)) return failure;
  }
  return PutEntry(dirMap, dir, slot, entry, true);
}

std::optional<WriteFailure> Writer::CreateFile(int dirMap, const std::string& name,
                                               const std::string& ext,
                                               const std::vector<uint8_t>& bytes,
                                               const Stamp& stamp) {
  return CreateFileFrom(dirMap, name, ext, BytesSource(bytes), stamp);
}

bool Writer::LargerThanTheVolume(uint64_t bytes) const {
  return bytes > uint64_t(volume_.Header().totalSectors) * volume_.Header().sectorSize;
}

std::optional<WriteFailure> Writer::CreateFileFrom(int dirMap, const std::string& name,
                                                   const std::string& ext, const FileSource& source,
                                                   const Stamp& stamp) {
  if (LargerThanTheVolume(source.size)) return Failure(WriteError::kDiskFull, "disk is full");
  if (auto failure = Load()) return failure;
  Directory dir;
  if (auto error = volume_.ReadDirectory(dirMap, &dir)) return Failure(WriteError::kDamaged, error->text);
  for (const Entry& e : dir.entries) {
    if (e.InUse() && SameName(e, name, ext)) return Failure(WriteError::kNameTaken, "the name is taken");
  }
  const int dataSectors = SectorsFor(source.size);
  const int maps = MapsFor(dataSectors);
  // What the directory needs for the entry is counted too, so that a full
  // disk changes nothing at all.
  const int growth = GrowthFor(dirMap);
  if (growth < 0) return Failure(WriteError::kDamaged, "the directory can't be read");
  if (dir.entries.size() >= kMaxEntries && growth > 0) {
    return Failure(WriteError::kDirectoryFull, "the directory is full");
  }
  if (!Fits(maps + dataSectors + growth)) return Failure(WriteError::kDiskFull, "disk is full");
  int firstMap = 0;
  uint32_t length = 0;
  if (auto failure = NewChain(source, &firstMap, &length)) return failure;
  return AddEntry(dirMap, EntryBytes(kInUse, firstMap, length, name, ext, stamp));
}

std::optional<WriteFailure> Writer::NewChain(const FileSource& source, int* firstMap,
                                             uint32_t* length) {
  const int dataSectors = SectorsFor(source.size);
  std::vector<int> taken;
  if (auto failure = Take(MapsFor(dataSectors) + dataSectors, false, &taken)) return failure;
  if (auto failure = SaveAllocation(taken, false)) return failure;
  if (auto failure = WriteNewChain(taken, dataSectors, source, length)) return failure;
  *firstMap = taken.front();
  lastChain_ = {*firstMap, static_cast<uint32_t>(std::count_if(
                               taken.begin(), taken.end(), [&](int s) { return !free_[s]; }))};
  return std::nullopt;
}

namespace {

// The sectors of a chain that no other owner reaches: the ones to free.
std::vector<int> OwnSectors(const Chain& chain, const std::vector<uint8_t>& owners) {
  std::vector<int> own;
  auto add = [&](int s) {
    if (s > 3 && static_cast<size_t>(s) < owners.size() && owners[s] == 1) own.push_back(s);
  };
  for (int m : chain.maps) add(m);
  for (int d : chain.data) add(d);
  std::sort(own.begin(), own.end());
  own.erase(std::unique(own.begin(), own.end()), own.end());
  return own;
}

}  // namespace

std::optional<WriteFailure> Writer::ReplaceFile(int dirMap, int slot,
                                                const std::vector<uint8_t>& bytes,
                                                const Stamp& stamp) {
  return ReplaceFileFrom(dirMap, slot, BytesSource(bytes), stamp);
}

std::optional<WriteFailure> Writer::ReplaceFileFrom(int dirMap, int slot, const FileSource& source,
                                                    const Stamp& stamp) {
  if (LargerThanTheVolume(source.size)) return Failure(WriteError::kDiskFull, "disk is full");
  if (auto failure = Load()) return failure;
  Directory dir;
  Entry old;
  if (auto failure = Find(dirMap, slot, &dir, &old)) return failure;
  if (old.IsDirectory()) return Failure(WriteError::kDamaged, "a directory is no file");
  if (old.status & kProtected) return Failure(WriteError::kProtected, "the file is protected");
  Chain oldChain;
  if (auto error = volume_.WalkChain(old.firstMap, &oldChain)) {
    return Failure(WriteError::kDamaged, error->text);
  }
  int firstMap = 0;
  uint32_t length = 0;
  if (auto failure = NewChain(source, &firstMap, &length)) return failure;
  std::vector<uint8_t> entry = EntryBytes(old.status, firstMap, length, old.name, old.ext, stamp);
  if (auto failure = PutEntry(dirMap, dir, slot, entry, false)) return failure;
  return Free(OwnSectors(oldChain, owners_));
}

std::optional<WriteFailure> Writer::Delete(int dirMap, int slot) {
  if (auto failure = Load()) return failure;
  Directory dir;
  Entry e;
  if (auto failure = Find(dirMap, slot, &dir, &e)) return failure;
  if (e.status & kProtected) return Failure(WriteError::kProtected, "the file is protected");
  if (e.IsDirectory()) {
    Directory sub;
    if (auto error = volume_.ReadDirectory(e.firstMap, &sub)) return Failure(WriteError::kDamaged, error->text);
    for (const Entry& inner : sub.entries) {
      if (inner.InUse()) return Failure(WriteError::kNotEmpty, "the directory is not empty");
    }
  }
  Chain chain;
  const bool walked = !volume_.WalkChain(e.firstMap, &chain);
  // Everything but the status stays as it was, as BW-DOS leaves a deleted entry.
  std::vector<uint8_t> entry;
  if (auto failure = EntryInSlot(dirMap, dir, slot, &entry)) return failure;
  entry[0] = kDeleted;
  if (auto failure = PutEntry(dirMap, dir, slot, entry, false)) return failure;
  // A chain that can't be walked frees nothing: its sectors stay used.
  return walked ? Free(OwnSectors(chain, owners_)) : std::nullopt;
}

std::optional<WriteFailure> Writer::Rename(int dirMap, int slot, const std::string& name,
                                           const std::string& ext) {
  if (auto failure = Load()) return failure;
  Directory dir;
  Entry e;
  if (auto failure = Find(dirMap, slot, &dir, &e)) return failure;
  for (const Entry& other : dir.entries) {
    if (other.slot != slot && other.InUse() && SameName(other, name, ext)) {
      return Failure(WriteError::kNameTaken, "the name is taken");
    }
  }
  std::vector<uint8_t> entry;
  if (auto failure = EntryInSlot(dirMap, dir, slot, &entry)) return failure;
  std::memset(&entry[6], ' ', 11);
  std::memcpy(&entry[6], name.data(), std::min<size_t>(8, name.size()));
  std::memcpy(&entry[14], ext.data(), std::min<size_t>(3, ext.size()));
  return PutEntry(dirMap, dir, slot, entry, false);
}

std::optional<WriteFailure> Writer::MakeDirectory(int dirMap, const std::string& name,
                                                  const std::string& ext, const Stamp& stamp) {
  if (auto failure = Load()) return failure;
  Directory dir;
  if (auto error = volume_.ReadDirectory(dirMap, &dir)) return Failure(WriteError::kDamaged, error->text);
  for (const Entry& e : dir.entries) {
    if (e.InUse() && SameName(e, name, ext)) return Failure(WriteError::kNameTaken, "the name is taken");
  }
  const int growth = GrowthFor(dirMap);
  if (growth < 0) return Failure(WriteError::kDamaged, "the directory can't be read");
  if (!Fits(2 + growth)) return Failure(WriteError::kDiskFull, "disk is full");
  std::vector<int> taken;
  if (auto failure = Take(2, true, &taken)) return failure;
  if (auto failure = SaveAllocation(taken, false)) return failure;
  // The new directory's header: its parent, its length (the header alone), its name.
  const std::vector<uint8_t> header =
      EntryBytes(kInUse | kSubdirectory, dirMap, kEntryBytes, name, ext, stamp);
  uint32_t length = 0;
  if (auto failure = WriteNewChain(taken, 1, BytesSource(header), &length)) return failure;
  return AddEntry(dirMap, EntryBytes(kInUse | kSubdirectory, taken[0], 0, name, ext, stamp));
}

std::optional<WriteFailure> Writer::SetProtected(int dirMap, int slot, bool on) {
  if (auto failure = Load()) return failure;
  Directory dir;
  Entry e;
  if (auto failure = Find(dirMap, slot, &dir, &e)) return failure;
  std::vector<uint8_t> entry;
  if (auto failure = EntryInSlot(dirMap, dir, slot, &entry)) return failure;
  entry[0] = on ? entry[0] | kProtected : entry[0] & ~kProtected;
  return PutEntry(dirMap, dir, slot, entry, false);
}

std::optional<WriteFailure> Writer::RebuildBitmap(const CheckReport& check) {
  if (check.damage > 0) {
    return Failure(WriteError::kDamaged, "a sector map or directory is damaged");
  }
  if (check.bitmap.empty()) return Failure(WriteError::kDamaged, "the bitmap can't be read");
  if (!volume_.ReadSector(1, sector1_)) return Failure(WriteError::kDamaged, "sector 1 can't be read");
  free_ = check.bitmap;
  std::vector<int> changed;
  for (size_t s = 0; s < free_.size(); ++s) {
    // Sector 0 is none and never free.
    const bool free = s > 0 && check.owner[s] < 0;
    if (free_[s] != free) changed.push_back(static_cast<int>(s));
    free_[s] = free;
  }
  const int freeCount = static_cast<int>(std::count(free_.begin(), free_.end(), true));
  if (changed.empty() && Get16(&sector1_[13]) == freeCount) return std::nullopt;
  // Freeing's order: the bitmap, then the counter.
  return SaveAllocation(changed, true);
}

}  // namespace veltor::sparta
