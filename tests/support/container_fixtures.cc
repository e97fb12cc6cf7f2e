/*
 * Repacks an ATR held in memory as DCM, ATX or PRO, and wraps any bytes as gzip. The disk
 * converters take sector size and count from the ATR itself and fetch each sector through
 * `AtrSector`, so they share one idea of the short layout, where the first three sectors have 128
 * bytes. DCM is left to the program's own encoder, while the ATX and PRO bytes are laid out here.
 */
#include "tests/support/container_fixtures.h"

#include <zlib.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "image/dcm_codec.h"
#include "image/flat_disk.h"

namespace veltor::test {

namespace {

// Low byte first, so 0x1234 is stored as 34 12; `Put32` builds on the same order.
void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

int SectorSizeOf(const Bytes& atr) { return atr[4] | (atr[5] << 8); }

// With 256-byte sectors, sector 3 starts at 272, sector 4 at 400 and sector 5 at 656.
size_t SectorOffset(int sectorSize, int s) {
  return s <= 3 ? 16 + static_cast<size_t>(s - 1) * 128
                : 16 + 384 + static_cast<size_t>(s - 4) * sectorSize;
}

// 92176 bytes with 128-byte sectors: 91776 / 128 = 717, plus 3 gives 720.
int SectorsOf(const Bytes& atr) {
  const int size = SectorSizeOf(atr);
  return static_cast<int>((atr.size() - 16 - 384) / size) + 3;
}

// One ATX track record: header, sector list, the data chunk, terminator.
Bytes AtxTrack(int track, const std::vector<std::pair<int, uint8_t>>& sectors,
               const std::vector<Bytes>& data, int sectorSize) {
  // With 18 sectors of 128 bytes, the list takes 152 bytes from offset 32, the data chunk 2312
  // from 184, and the record is 2504 long with its 8 closing zero bytes.
  const size_t list = 32, listBytes = 8 + 8 * sectors.size();
  const size_t at = list + listBytes, dataBytes = 8 + sectorSize * sectors.size();
  Bytes r(at + dataBytes + 8, 0);
  Put32(r, 0, static_cast<uint32_t>(r.size()));
  r[8] = static_cast<uint8_t>(track);
  Put16(r, 10, static_cast<uint32_t>(sectors.size()));
  Put32(r, 20, static_cast<uint32_t>(list));
  Put32(r, list, static_cast<uint32_t>(listBytes));
  r[list + 4] = 0x01;
  for (size_t i = 0; i < sectors.size(); ++i) {
    // `d` counts from the start of the track record, not of the file.
    const size_t h = list + 8 + 8 * i, d = at + 8 + sectorSize * i;
    r[h] = static_cast<uint8_t>(sectors[i].first);
    r[h + 1] = sectors[i].second;
    Put32(r, h + 4, static_cast<uint32_t>(d));
    std::memcpy(r.data() + d, data[i].data(), data[i].size());
  }
  Put32(r, at, static_cast<uint32_t>(dataBytes));
  return r;
}

}  // namespace

Bytes AtrSector(const Bytes& atr, int s) {
  const size_t at = SectorOffset(SectorSizeOf(atr), s);
  const size_t n = s <= 3 ? 128 : static_cast<size_t>(SectorSizeOf(atr));
  return Bytes(atr.begin() + static_cast<std::ptrdiff_t>(at),
               atr.begin() + static_cast<std::ptrdiff_t>(at + n));
}

Bytes SectorsOfAtr(const Bytes& atr) { return Bytes(atr.begin() + 16, atr.end()); }

Bytes DcmOf(const Bytes& atr) {
  const int size = SectorSizeOf(atr), sectors = SectorsOf(atr);
  FlatDisk disk(size, sectors);
  for (int s = 1; s <= sectors; ++s) {
    const Bytes data = AtrSector(atr, s);
    // Copies the natural length, so just 128 bytes for sectors 1 to 3.
    std::memcpy(disk.Sector(s), data.data(), data.size());
  }
  std::string error;
  Bytes archive = EncodeDcm(disk, &error);
  if (archive.empty()) throw std::runtime_error("EncodeDcm: " + error);
  return archive;
}

// `status` is keyed by the disk's sector number, while the track lists hold numbers from 1 within
// the track. The sector count should fill whole tracks, since each track reads all its sectors:
// 720 gives 40 tracks of 18.
Bytes AtxOf(const Bytes& atr, const std::map<int, uint8_t>& status) {
  const int size = SectorSizeOf(atr), sectors = SectorsOf(atr);
  const int perTrack = sectors == 1040 ? 26 : 18;
  const int density = size == 256 ? 2 : perTrack == 26 ? 1 : 0;
  Bytes file(48, 0);
  std::memcpy(file.data(), "AT8X", 4);
  Put16(file, 4, 1);
  file[18] = static_cast<uint8_t>(density);
  Put32(file, 28, 48);
  for (int t = 0; t * perTrack < sectors; ++t) {
    std::vector<std::pair<int, uint8_t>> list;
    std::vector<Bytes> data;
    auto add = [&](int n) {
      const int s = t * perTrack + n;
      Bytes d = AtrSector(atr, s);
      // Fills the short first sectors of a 256-byte disk with zeros, because `AtxTrack` gives each
      // sector a slot of the full size.
      d.resize(static_cast<size_t>(s <= 3 && size == 256 ? 256 : size), 0);
      const auto bad = status.find(s);
      list.emplace_back(n, bad == status.end() ? 0 : bad->second);
      data.push_back(d);
    };
    // Interleaved, as drives record them.
    for (int n = 1; n <= perTrack; n += 2) add(n);
    // With 18 sectors the order becomes 1, 3, ... 17, 2, 4, ... 18.
    for (int n = 2; n <= perTrack; n += 2) add(n);
    const Bytes track = AtxTrack(t, list, data, size);
    file.insert(file.end(), track.begin(), track.end());
  }
  // The total is known only once the last track is appended.
  Put32(file, 32, static_cast<uint32_t>(file.size()));
  return file;
}

Bytes ProOf(const Bytes& atr, const std::map<int, uint8_t>& status) {
  const int records = SectorsOf(atr);
  Bytes file(16 + 140 * static_cast<size_t>(records), 0);
  // High byte first, unlike the ATX fields: 720 is stored as 02 D0.
  file[0] = static_cast<uint8_t>(records >> 8);
  file[1] = static_cast<uint8_t>(records);
  file[2] = 'P';
  file[3] = '2';
  for (int s = 1; s <= records; ++s) {
    const size_t at = 16 + 140 * static_cast<size_t>(s - 1);
    const auto bad = status.find(s);
    // The status is inverted, so 0xFF marks a good sector. Values in `status` go in as given and
    // must already be inverted.
    file[at + 1] = bad == status.end() ? 0xFF : bad->second;
    const Bytes d = AtrSector(atr, s);
    std::memcpy(file.data() + at + 12, d.data(), 128);
  }
  return file;
}

Bytes GzipOf(const Bytes& bytes) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // Room for the whole result, since `deflate` is called just once and must reach the end of the
  // stream.
  Bytes out(deflateBound(&z, bytes.size()) + 64);
  z.next_in = const_cast<Bytef*>(bytes.data());
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  // Frees zlib's state before the check, so that the throw doesn't leak it.
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

}  // namespace veltor::test
