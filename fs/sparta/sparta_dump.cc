/*
 * Builds the text that shows a SpartaDOS volume's allocation: sector 1's table, a hex dump of the
 * bitmap, then the count of used and free marks. The table's fields are read afresh from the disk
 * where possible, while the bitmap is found through the mounted volume's header, so the two can
 * differ once another program has written the image. A bitmap sector that can't be read ends the
 * text early, without the counts.
 */
#include "fs/sparta/sparta_dump.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace veltor::sparta {

namespace {

constexpr int kMaxLines = 32;  // as the VTOC dump
constexpr int kBytesPerLine = 16;

// Low byte first; the caller makes sure `at + 1` lies inside `b`.
int Word(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }

std::string Printable(const std::string& name) {
  std::string shown = name;
  for (char& c : shown) {
    // Where char is signed, bytes from 0x80 up are negative and the first test catches them; where
    // it is unsigned, the second does.
    if (c < 0x20 || c > 0x7E) c = '.';
  }
  return shown;
}

// Sector 1's table, from the disk when it can be read.
std::string HeaderLines(const Volume& v) {
  VolumeHeader h = v.Header();
  std::vector<uint8_t> s1;
  // Byte 39 is the last one used, hence 40. Otherwise the mounted header's values stand.
  if (v.ReadSector(1, s1) && s1.size() >= 40) {
    h.rootMap = Word(s1, 9);
    h.totalSectors = Word(s1, 11);
    h.freeSectors = Word(s1, 13);
    h.bitmapSectors = s1[15];
    h.firstBitmap = Word(s1, 16);
    h.dataSearchStart = Word(s1, 18);
    h.dirSearchStart = Word(s1, 20);
    h.volumeName.assign(s1.begin() + 22, s1.begin() + 30);
    h.version = s1[32];
    h.sequence = s1[38];
    h.random = s1[39];
  }
  char line[256];
  std::snprintf(line, sizeof line,
                "Sector size: %d, Max.sec.number: %d, Bitmap sectors: %d\n"
                "First bitmap sector: %d, Root directory map: %d\n"
                "Free sectors: %d, Search from: data %d, directory %d\n",
                v.Header().sectorSize, h.totalSectors, h.bitmapSectors, h.firstBitmap,
                h.rootMap, h.freeSectors, h.dataSearchStart, h.dirSearchStart);
  std::string text = line;
  std::snprintf(line, sizeof line,
                "Volume: \"%s\", Version: $%02X, Sequence: $%02X, Random: $%02X\n",
                Printable(h.volumeName).c_str(), h.version, h.sequence, h.random);
  return text + line;
}

// The bitmap's bytes as the mounted volume places them; false when a
// sector of it can't be read (`*text` then says which).
bool BitmapLines(const Volume& v, std::string* text) {
  const VolumeHeader& h = v.Header();
  // At most 512 bytes, the marks of 4096 sectors.
  const int bytes = std::min(h.bitmapSectors * h.sectorSize, kMaxLines * kBytesPerLine);
  std::vector<uint8_t> sector;
  char cell[48];
  for (int i = 0; i < bytes; ++i) {
    if (i % h.sectorSize == 0 && !v.ReadSector(h.firstBitmap + i / h.sectorSize, sector)) {
      std::snprintf(cell, sizeof cell, "Bitmap sector %d can't be read.\n",
                    h.firstBitmap + i / h.sectorSize);
      *text += cell;
      return false;
    }
    if (i % kBytesPerLine == 0) {
      // The byte offset and the sector its first bit stands for: the second line starts "$0010
      // (0128):".
      std::snprintf(cell, sizeof cell, "$%04X (%04d):", i, i * 8);
      *text += cell;
    }
    std::snprintf(cell, sizeof cell, " %02X", sector[static_cast<size_t>(i % h.sectorSize)]);
    *text += cell;
    if ((i + 1) % kBytesPerLine == 0) *text += "\n";
  }
  if (bytes < h.bitmapSectors * h.sectorSize) *text += " ...";
  return true;
}

}  // namespace

std::string AllocationDumpText(const Volume& v) {
  std::string text = HeaderLines(v);
  std::vector<bool> free;
  if (!BitmapLines(v, &text) || !v.ReadBitmap(&free)) return text;
  const int sectors = v.Header().totalSectors;
  // Skips place 0, as sectors count from 1.
  const int freeCount = static_cast<int>(std::count(free.begin() + 1, free.end(), true));
  char line[96];
  std::snprintf(line, sizeof line, "\nBitmap marks as used: %d, free: %d", sectors - freeCount,
                freeCount);
  return text + line;
}

}  // namespace veltor::sparta
