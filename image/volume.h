// The open image file and the mounted Atari DOS volume.
//
// Container layout (ATR: a 16-byte header first; XFD: the sectors alone):
//   sectors 1-3      at headerLength + (s - 1) * 128, 128 bytes each
//   sectors 4 and up at headerLength + 384 + (s - 4) * sectorSize
//   maxSector = (dataSize - 384) / sectorSize + 3
// Full-size boot sectors (fullSizeBootSectors), as other tools write a
// 256-byte-sector ATR: its data size is a multiple of 256 and equals the
// header's paragraph count (bytes 2-3 and 6) times 16:
//   every sector     at 16 + (s - 1) * 256
//   maxSector = dataSize / 256
// In both layouts sectors 1-3 have the natural size 128: transfers of the
// natural length leave the second half of a full-size boot sector alone.
// maxSector is limited to 65535, never wrapped.
// Main VTOC, sector 360 (multi-byte values little-endian):
//   0 type, 1-2 total sectors, 3-4 free sectors, 5-9 other, 10.. bitmap
// Further VTOC sectors 359, 358, ... continue the bitmap from their byte 0;
// a DOS 2.5 volume keeps sectors 720-1023 in sector 1024 instead.
// Bitmap: the bit of sector s is 0x80 >> (s % 8) of vtocBuffer[10 + s / 8];
// a set bit means free.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/platform.h"
#include "platform/result.h"

namespace veltor {

inline constexpr int kAtrHeaderLength = 16;
inline constexpr uint16_t kAtrMagic = 0x0296;
inline constexpr int kAtrParagraphsLow = 2;     // bytes 2-3: data size / 16, low 16 bits
inline constexpr int kAtrSectorSizeOffset = 4;  // bytes 4-5
inline constexpr int kAtrParagraphsHigh = 6;    // bits 16-23 of the data size / 16
inline constexpr int kAtrParagraphSize = 16;    // bytes per paragraph
inline constexpr int kAtrFlagsOffset = 15;      // bit 0: write-protected
inline constexpr int kBootSectorSize = 128;     // sectors 1-3 on every volume
inline constexpr int kBootSectorCount = 3;
inline constexpr uint16_t kMainVtocSector = 360;
inline constexpr uint16_t kRootDirSector = 361;
inline constexpr uint16_t kDos25VtocSector = 1024;
inline constexpr int kDirSectorCount = 8;
inline constexpr int kDirSectorBytes = 128;  // only these bytes of a directory sector are used
inline constexpr int kVtocBufferSize = 8448;
inline constexpr int kDirBufferSize = kDirSectorCount * kDirSectorBytes;
inline constexpr int kBitmapOffset = 10;

// VTOC fields.
inline constexpr int kVtocType = 0;
inline constexpr int kVtocTotal = 1;   // 1-2
inline constexpr int kVtocFree = 3;    // 3-4
// DOS 2.5: where sector 1024 bytes 84-127 sit in vtocBuffer, and its counter.
inline constexpr int kDos25MergeOffset = 100;
inline constexpr int kDos25MergeSource = 84;
inline constexpr int kDos25MergeLength = 44;
inline constexpr int kDos25FreeUpper = 138;  // 138-139
inline constexpr int kDos25SaveFrom = 16;    // sector 1024 is written from here

// Sector 360 of a DOS 2.5 volume as written: bytes 100-127 stay zero, as DOS
// 2.5 keeps them. Sectors 720-1023 are mapped in sector 1024 alone; bits
// there would make MyDOS, which reads the disk as DOS 2, hand those sectors
// out a second time.
inline void ClearDos25MainTail(uint8_t* sector360) {
  for (int i = kDos25MergeOffset; i < kBootSectorSize; ++i) sector360[i] = 0;
}

enum ImageKind : char { kKindUnknown = 0, kKindAtr = 'A', kKindXfd = 'X' };

enum class Lamp { kHidden, kPlain, kProtected };

// What the main window shows after a mount.
struct ButtonStates {
  bool rename = false, del = false, mkdir = false, import = false;
  Lamp lamp = Lamp::kHidden;
  bool operator==(const ButtonStates&) const = default;
};

// Why an image is not writable.
enum class ReadOnlyReason {
  kNone,
  kRequested,       // read-only was asked for (veltor-cli --read-only, check)
  kLocked,          // another program holds the image's lock
  kNotWritable,     // the file can't be opened for writing
  kBadSectorCount,  // the mount's "Probably bad sector count" question
  kWriteProtected,  // the ATR header's write-protect flag
};
// The reason as a phrase for "read-only because ...".
const char* ReadOnlyReasonText(ReadOnlyReason reason);

class VolumeView {
 public:
  virtual ~VolumeView() = default;
  virtual void ShowButtonStates(const ButtonStates& states) = 0;
};

struct VolumeState {
  // Services: where messages go and who shows the button states.
  Platform* platform = nullptr;
  VolumeView* view = nullptr;

  std::unique_ptr<RawFile> imageFile;
  // Set by a failed transfer; every transfer fails until the next mount.
  bool streamFailed = false;
  bool readOnly = false;
  bool writeProtected = false;
  std::string imagePath;
  ImageKind imageKind = kKindUnknown;
  char density = 0;
  uint8_t vtocType = 0;
  uint16_t totalSectors = 0;
  bool bigVolume = false;
  bool dos25 = false;
  uint16_t freeLower = 0;
  uint16_t freeUpper = 0;
  std::array<uint8_t, kVtocBufferSize> vtocBuffer{};
  int vtocSectorCount = 0;
  std::array<uint8_t, kDirBufferSize> dirBuffer{};
  uint16_t currentDir = kRootDirSector;
  std::array<uint8_t, kAtrHeaderLength> atrHeader{};
  int headerLength = 0;
  uint16_t maxSector = 0;
  int64_t dataSize = 0;
  int sectorSize = 128;
  // Sectors 1-3 are stored as full 256-byte sectors (set by CheckContainer;
  // see the layout above).
  bool fullSizeBootSectors = false;

  // Why readOnly is set (kNone while it is not).
  ReadOnlyReason readOnlyReason = ReadOnlyReason::kNone;

  bool Writable() const { return !readOnly && !writeProtected; }
  // Why the image is not writable now; kNone when it is.
  ReadOnlyReason WhyReadOnly() const {
    if (readOnly) return readOnlyReason;
    return writeProtected ? ReadOnlyReason::kWriteProtected : ReadOnlyReason::kNone;
  }
  // The host seam: the prompter and the host environment.
  Platform& Host() const { return *platform; }
};

inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// --- container and sector I/O ---

struct SectorPlace {
  int64_t offset;
  int size;
};
// The one place that knows where a sector lies in the file. `size` is the
// natural length: 128 for sectors 1-3 in either boot-sector layout.
SectorPlace LocateSector(int headerLength, int sectorSize, bool fullSizeBootSectors, int sector);

// The data size an ATR header records (bytes 2-3 and 6, in paragraphs).
int64_t AtrHeaderDataBytes(const std::array<uint8_t, kAtrHeaderLength>& header);
// Sectors a data area of `dataSize` bytes holds in the given layout (not
// limited to 65535); 0 when it holds less than the boot sectors.
int64_t SectorsInData(int64_t dataSize, int sectorSize, bool fullSizeBootSectors);

// Sets imageKind and headerLength from the path's extension.
void DetectImageKind(VolumeState& vs, const std::string& path);
// Start values of a run before the first mount.
void ResetVolumeState(VolumeState& vs);
// Opens imagePath (read-write, else read-only; only read-only when
// `readOnlyRequested`) and mounts it; ends the program when the file cannot
// be opened. An empty path is the caller's case.
// kDone, or kReadOnly when the mount turned a writable image read-only.
Result OpenImage(VolumeState& vs, bool readOnlyRequested = false);
// Size, header, boot-sector layout and geometry; ends the program on a bad
// container.
void CheckContainer(VolumeState& vs);
// length 0 = the sector's natural size. Return the bytes moved, 0 on failure.
int ReadSector(VolumeState& vs, uint8_t* buffer, int sector, int length, bool allowBeyondMax);
int WriteSector(VolumeState& vs, const uint8_t* buffer, int sector, int length,
                bool allowBeyondMax);
bool WriteAtrHeader(VolumeState& vs);
void CloseImage(VolumeState& vs);
// "Atari disk file is READ ONLY.", and the reason for a platform that tells
// it apart (Platform::ExplainReadOnly).
void ReportReadOnly(VolumeState& vs);

// --- mount and VTOC ---

// kDone, or kReadOnly when the user chose read-only for a bad sector count
// (declining ends the program, as do unreadable VTOC or directory sectors).
Result MountVolume(VolumeState& vs);
// VTOC sectors (360 downwards) a volume of `maxSector` sectors has.
int VtocSectorCountFor(int maxSector, int sectorSize);
// The VTOC type byte MyDOS needs on a volume of `maxSector` sectors: 2 below
// 1024 sectors; from 1024 up, 3 for the first 256-byte bitmap page and one
// more for each further page. MyDOS links its files with 16 bits only from 3
// on and reads bitmap pages beyond the first only from 4 on.
uint8_t MyDosVtocType(int maxSector);
// Sectors from 360 downwards that belong to the VTOC: those the mount reads,
// made even on a large volume of 128-byte sectors, where MyDOS takes them in
// pairs (one 256-byte page each). The extra sector is never handed out.
int VtocAreaCount(const VolumeState& vs);
// 1 written, 0 not writable (reported). Write failures end the program.
// The VTOC first, then the current directory: the order of an operation
// that takes sectors. One that gives sectors back saves the directory first.
int SaveVolume(VolumeState& vs);
int SaveVtoc(VolumeState& vs);
int SaveDirectory(VolumeState& vs);
ButtonStates ComputeButtonStates(const VolumeState& vs);

// --- allocation map ---

// Sets the sector's bit free or used and counts it in its half's counter.
BitmapHalf MarkSector(VolumeState& vs, int sector, bool free);
// The lowest sector from `start` whose bit says free, system sectors never
// included. -1 when none.
int FindFreeSector(const VolumeState& vs, int start);
// Sectors 1-3, every VTOC sector of the volume (sector 1024 of DOS 2.5
// too, the whole pair area of VtocAreaCount) and the root directory 361-368.
bool IsSystemSector(const VolumeState& vs, int sector);
bool SectorIsFree(const VolumeState& vs, int sector);
struct BitmapCount {
  unsigned used = 0, free = 0;
};
BitmapCount CountBitmap(const VolumeState& vs);

// --- disk information ---

std::string VtocDumpText(const VolumeState& vs);
void ShowVtocDump(VolumeState& vs);
// Asks, then switches the ATR header's write-protect bit and mounts again.
// kDone, kDeclined, kReadOnly (open read-only, or no ATR header), or
// kHostError when the header couldn't be saved.
Result ToggleWriteProtect(VolumeState& vs);

}  // namespace veltor
