// Whole-volume information: the VTOC dump and the ATR write-protect switch.
#include "fs/dos2/disk_info.h"

#include <cstdio>

#include "fs/dos2/bitmap.h"
#include "fs/dos2/mount.h"
#include "image/write_protect.h"
#include "platform/messages.h"

namespace veltor {

// Writes the bytes in rows of 16, each behind a head that is added only when another byte follows,
// so a buffer of 128 bytes gives eight rows and no empty head after them.
std::string VtocDumpText(const VolumeState& vs) {
  char line[96];
  std::snprintf(line, sizeof line, "Sector size: %u, Max.sec.number: %u, VTOC sectors: %u\n",
                static_cast<unsigned>(vs.sectorSize), static_cast<unsigned>(vs.maxSector),
                static_cast<unsigned>(vs.vtocSectorCount));
  std::string text = line;
  text += "$0000 (0000):";

  constexpr int kMaxLines = 32;
  const int n = vs.vtocSectorCount * vs.sectorSize;
  int lines = 0;
  int heads = 0;  // line heads after the first
  for (int i = 0; i < n; ++i) {
    std::snprintf(line, sizeof line, " %02X", vs.vtocBuffer[static_cast<size_t>(i)]);
    text += line;
    if ((i + 1) % 16 != 0) continue;
    text += "\n";
    if (++lines == kMaxLines) {
      text += " ...";
      break;
    }
    if (i + 1 < n) {
      ++heads;
      // The decimal number is the sector of the row's first bitmap bit. The bitmap starts at byte
      // 10, so byte 16 begins at (16 - 10) * 8 = 48, and a row of 16 bytes adds 128: $0020 gets
      // 176.
      std::snprintf(line, sizeof line, "$%04X (%04u):", static_cast<unsigned>(i + 1),
                    static_cast<unsigned>(48 + 128 * (heads - 1)));
      text += line;
    }
  }

  const BitmapCount count = CountBitmap(vs);
  std::snprintf(line, sizeof line, "\nVTOC sectors mark as used: %u, free: %u", count.used,
                count.free);
  text += line;
  return text;
}

void ShowVtocDump(VolumeState& vs) {
  ShowBox(vs.Host(), MessageId::kVtocDump, {VtocDumpText(vs)});
}

Result ToggleWriteProtect(VolumeState& vs) {
  const Result switched = SwitchWriteProtect(vs);
  // A declined or failed switch returns before the mount, so the volume is read anew only once the
  // header is saved.
  if (switched != Result::kDone) return switched;
  if (!Proceed(vs, MountVolume(vs))) return Result::kFailed;
  return Result::kDone;
}

}  // namespace veltor
