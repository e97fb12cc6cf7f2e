// Blank, formatted volumes: the bytes of an image file that holds an empty
// Atari DOS directory, a VTOC and nothing else (boot sectors stay zero).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fs/dos2/mount.h"

namespace veltor {

struct VolumeLayout {
  int sectors = 720;  // 360..65535
  int sectorSize = 128;
  // Which of the family's layouts (DOS 2.5: sectors 721-1023 counted in
  // sector 1024; wide: 16-bit links).
  Dos2Layout family;
  uint8_t vtocType = 2;
  ImageKind kind = kKindAtr;
  // Highest sector handed out; 0 = the layout's own (719 on a 720-sector
  // volume, where DOS 2 never uses sector 720; 1023 on DOS 2.5).
  int lastUsable = 0;
};

// Sectors a fresh volume of this layout offers for files.
int UsableSectors(const VolumeLayout& layout);
// The whole image file. The VTOC bytes are those a save of the mounted
// volume would write, so mounting and saving it changes nothing.
std::vector<uint8_t> BuildBlankImage(const VolumeLayout& layout);

// The formats people make new disks in:
//   sd  DOS 2.0S single density, 720 x 128
//   ed  DOS 2.5 enhanced density, 1040 x 128
//   dd  double density, 720 x 256
//   big large volume, N x 256 (1041..65535), several VTOC sectors, 16-bit links
// `sectors` is 0 for the format's own size (required for big). nullopt and
// `*error` when the request doesn't make a volume.
std::optional<VolumeLayout> LayoutForFormat(const std::string& format, int sectors,
                                            ImageKind kind, std::string* error);
inline constexpr int kBigVolumeMinSectors = 1041;

}  // namespace veltor
