/*
 * Decodes ATX and PRO images into a flat disk plus one condition per sector number. Both readers
 * first mark every sector missing, then overwrite the condition of those they find and copy data
 * only for good ones, so a bad sector's slot stays zero. ATX is a chain of track records, each
 * with a chain of chunks that ReadChunks collects before the copies are judged; PRO is a plain
 * table of equal records. What makes the file unusable sets `error`; lesser damage adds a warning
 * and decoding goes on.
 */
#include "image/recorded_disk.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

#include "image/byte_fields.h"

namespace veltor {

// Missing and weak sectors count too, so a PRO file with 700 records has at least 20 bad sectors.
int RecordedDisk::BadSectors() const {
  return static_cast<int>(std::count_if(conditions.begin(), conditions.end(),
                                        [](SectorCondition c) { return c != SectorCondition::kGood; }));
}

// --- ATX ---

namespace {

constexpr size_t kAtxHeader = 48;
constexpr size_t kTrackHeader = 32;
constexpr int kAtxTracks = 40;
// Status bits of a recorded sector.
constexpr uint8_t kLostData = 0x04, kCrcError = 0x08, kNoData = 0x10, kDeleted = 0x20,
                  kExtended = 0x40;

struct AtxSectorHeader {
  uint8_t number;
  uint8_t status;
  uint32_t dataOffset;  // from the start of the track record
};

struct AtxTrack {
  std::span<const uint8_t> record;
  std::vector<AtxSectorHeader> headers;
  // Being in the map is enough to make a copy weak.
  std::map<int, int> weakFrom;  // sector index in the list -> first weak byte
  std::vector<bool> extended;
};

// The first match wins, so the order ranks the faults: status 0x18 has both the no-data and the
// CRC bit and gives kNoData.
SectorCondition ConditionOfCopy(const AtxTrack& track, size_t index, int sectorSize) {
  const AtxSectorHeader& h = track.headers[index];
  if (h.status & kNoData) return SectorCondition::kNoData;
  if (h.status & kCrcError) return SectorCondition::kCrcError;
  if (h.status & kLostData) return SectorCondition::kLostData;
  if (h.status & kDeleted) return SectorCondition::kDeletedData;
  if (track.weakFrom.count(static_cast<int>(index))) return SectorCondition::kWeak;
  // Added in 64 bits, as an offset near the 32-bit limit would wrap and pass. ReadAtx relies on
  // this test before it copies: in a record of 4000 bytes, 128 bytes at 3900 would end at 4028, so
  // that copy has no data.
  if (static_cast<uint64_t>(h.dataOffset) + sectorSize > track.record.size()) {
    return SectorCondition::kNoData;
  }
  return SectorCondition::kGood;
}

// The chunks of one track record: its sector list, weak and extended marks.
// Stops at the terminator, the record's end or a chunk that doesn't fit.
bool ReadChunks(AtxTrack& track, uint32_t firstChunk, int listed, std::string* damage) {
  const std::span<const uint8_t> rec = track.record;
  size_t pos = firstChunk;
  while (pos + 8 <= rec.size()) {
    const uint32_t length = Get32(&rec[pos]);
    if (length == 0) return true;
    // A length under 8 wouldn't even cover the chunk's own header. Comparing with the bytes left
    // avoids a sum that could overflow. Sectors listed by earlier chunks stay in the track.
    if (length < 8 || length > rec.size() - pos) {
      *damage = "a chunk runs past its track record";
      return false;
    }
    const uint8_t type = rec[pos + 4];
    const int index = rec[pos + 5];
    const uint32_t data = Get16(&rec[pos + 6]);
    if (type == 0x01 && track.headers.empty()) {
      // Bounded by the track header's count and by the entries that fit: a chunk of 152 bytes
      // holds (152 - 8) / 8 = 18. Once a list has given entries, later ones are ignored.
      const size_t count = std::min<size_t>(static_cast<size_t>(listed), (length - 8) / 8);
      for (size_t i = 0; i < count; ++i) {
        const size_t at = pos + 8 + 8 * i;
        track.headers.push_back({rec[at], rec[at + 1], Get32(&rec[at + 4])});
      }
    } else if (type == 0x10) {
      track.weakFrom.emplace(index, static_cast<int>(data));
    } else if (type == 0x11) {
      // Grows only as far as the highest marked index, so readers must check the size first. The
      // index is one byte, which keeps this to 256 entries.
      if (track.extended.size() <= static_cast<size_t>(index)) track.extended.resize(index + 1);
      track.extended[index] = true;
    }
    pos += length;
  }
  return true;
}

}  // namespace

bool LooksLikeAtx(std::span<const uint8_t> bytes) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), "AT8X", 4) == 0;
}

RecordedDisk ReadAtx(std::span<const uint8_t> file) {
  RecordedDisk out;
  if (!LooksLikeAtx(file) || file.size() < kAtxHeader) {
    out.error = "not an ATX image";
    return out;
  }
  const int density = file[18];
  if (density > 2) {
    out.error = "unknown density " + std::to_string(density) + " in the ATX header";
    return out;
  }
  // Density 0 is 18 sectors of 128 bytes, 1 is 26 of 128, and 2 is 18 of 256.
  const int perTrack = density == 1 ? 26 : 18;
  const int sectorSize = density == 2 ? 256 : 128;
  // Only a warning, because the bounds below are taken from the real file size.
  if (Get32(&file[32]) != file.size()) {
    out.warnings.push_back("the header's length is not the file's");
  }

  std::map<int, AtxTrack> tracks;
  size_t pos = Get32(&file[28]);
  while (pos + 8 <= file.size()) {
    const uint32_t length = Get32(&file[pos]);
    if (length == 0) break;
    if (length < 8 || length > file.size() - pos) {
      out.warnings.push_back("a record runs past the end of the file");
      break;
    }
    const std::span<const uint8_t> record = file.subspan(pos, length);
    // Moved on before the checks, so each `continue` below goes to the next record instead of
    // looping on this one.
    pos += length;
    if (Get16(&record[4]) != 0 || record.size() < kTrackHeader) continue;  // not a track
    const int number = record[8];
    // The first record of a track wins.
    if (tracks.count(number)) {
      out.warnings.push_back("track " + std::to_string(number) + " is recorded twice");
      continue;
    }
    AtxTrack& track = tracks[number];
    track.record = record;
    std::string damage;
    // The track stays in the map after damage, so sectors listed before the bad chunk can still be
    // read.
    if (!ReadChunks(track, Get32(&record[20]), static_cast<int>(Get16(&record[10])), &damage)) {
      out.warnings.push_back("track " + std::to_string(number) + ": " + damage);
    }
  }

  // At least 40 tracks, more if a higher one is recorded: track 41 makes 42 tracks, or 756 sectors
  // at 18 a track.
  const int trackCount = std::max(kAtxTracks, tracks.empty() ? 0 : tracks.rbegin()->first + 1);
  const int sectors = trackCount * perTrack;
  out.disk = FlatDisk(sectorSize, sectors);
  out.conditions.assign(static_cast<size_t>(sectors), SectorCondition::kMissing);
  for (const auto& [number, track] : tracks) {
    if (!track.weakFrom.empty()) out.weakSectors = true;
    for (size_t i = 0; i < track.headers.size(); ++i) {
      if ((track.headers[i].status & kExtended) || (i < track.extended.size() && track.extended[i])) {
        out.longSectors = true;
      }
    }
    // Copies of each number in list order, so a hostile list costs its length once.
    std::vector<std::vector<size_t>> copies(static_cast<size_t>(perTrack) + 1);
    for (size_t i = 0; i < track.headers.size(); ++i) {
      const int n = track.headers[i].number;
      // A number the track can't have is dropped, which also keeps the index inside `copies`.
      if (n >= 1 && n <= perTrack) copies[n].push_back(i);
    }
    for (int n = 1; n <= perTrack; ++n) {
      // Tracks count from 0 and sectors from 1: sector 1 of track 1 is 1 * 18 + 1 = 19.
      const int sector = number * perTrack + n;
      if (copies[n].size() > 1) out.duplicateSectors = true;
      SectorCondition condition = SectorCondition::kMissing;
      for (size_t i : copies[n]) {
        const SectorCondition c = ConditionOfCopy(track, i, sectorSize);
        // The first copy sets the condition and only a good one replaces it. A CRC error followed
        // by no data stays a CRC error; a CRC error followed by a good copy ends as good, with
        // that copy's data.
        if (condition == SectorCondition::kMissing || c == SectorCondition::kGood) condition = c;
        if (c != SectorCondition::kGood) continue;
        // Boot sectors take 128 bytes even on a 256-byte disk, less than the full size already
        // checked.
        std::memcpy(out.disk.Sector(sector), track.record.data() + track.headers[i].dataOffset,
                    static_cast<size_t>(out.disk.LengthOf(sector)));
        break;
      }
      out.conditions[sector - 1] = condition;
    }
  }
  out.ok = true;
  return out;
}

// --- PRO ---

namespace {

constexpr size_t kProHeader = 16;
constexpr size_t kProRecord = 140;
constexpr size_t kProSectorHeader = 12;
constexpr int kProSectors = 720;

// The controller's status is stored inverted: a clear bit is a condition
// that holds.
SectorCondition ConditionOfProRecord(uint8_t hardwareStatus) {
  // 0xFF leaves no bit set and is good; 0xF7 leaves 0x08, a CRC error. With several bits set, the
  // first test below decides.
  const uint8_t holds = static_cast<uint8_t>(~hardwareStatus);
  if (holds & 0x10) return SectorCondition::kMissing;
  if (holds & 0x08) return SectorCondition::kCrcError;
  if (holds & 0x04) return SectorCondition::kLostData;
  if (holds & 0x20) return SectorCondition::kDeletedData;
  return SectorCondition::kGood;
}

// Big-endian: 0x02 0xD0 is 720. Needs at least two bytes, so callers check the size first.
size_t ProRecords(std::span<const uint8_t> bytes) { return (bytes[0] << 8) | bytes[1]; }

}  // namespace

bool LooksLikePro(std::span<const uint8_t> bytes) {
  // The length must match exactly: 720 records make 16 + 140 * 720 = 100816 bytes. ReadPro depends
  // on this to slice records without further checks.
  return bytes.size() >= kProHeader && bytes[2] == 'P' &&
         bytes.size() == kProHeader + kProRecord * ProRecords(bytes);
}

RecordedDisk ReadPro(std::span<const uint8_t> file) {
  RecordedDisk out;
  if (!LooksLikePro(file)) {
    out.error = "not a PRO image";
    return out;
  }
  if (file[3] != '2') {
    out.warnings.push_back(std::string("PRO version ") + static_cast<char>(file[3]) +
                           " is read as version 2");
  }
  const size_t records = ProRecords(file);
  out.disk = FlatDisk(128, kProSectors);
  out.conditions.assign(kProSectors, SectorCondition::kMissing);
  // The disk has 720 sectors whatever the count says: further records are ignored, and sectors
  // without a record stay missing.
  for (int sector = 1; sector <= kProSectors && static_cast<size_t>(sector) <= records; ++sector) {
    const std::span<const uint8_t> record =
        file.subspan(kProHeader + kProRecord * static_cast<size_t>(sector - 1), kProRecord);
    const SectorCondition c = ConditionOfProRecord(record[1]);
    if (record[5] != 0) out.duplicateSectors = true;
    out.conditions[sector - 1] = c;
    if (c == SectorCondition::kGood) {
      std::memcpy(out.disk.Sector(sector), record.data() + kProSectorHeader, 128);
    }
  }
  out.ok = true;
  return out;
}

}  // namespace veltor
