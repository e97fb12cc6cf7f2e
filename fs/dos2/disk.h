// The state the DOS operations of one run share, and the guards they
// all apply. Each operation has its own header (dos/import.h, ...).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "fs/dos2/listing.h"
#include "fs/dos2/mount.h"
#include "platform/messages.h"

namespace veltor {

inline constexpr int kMaxDirDepth = 64;

struct DirPathStack {
  int depth = 0;
  std::array<uint16_t, kMaxDirDepth> parentDir{};
  std::array<std::string, kMaxDirDepth> pathName{};
  // "GAMES/ARCADE/" for two levels; empty at the root.
  std::string PathText() const;
};

// The state that the DOS operations of one run share.
struct Disk {
  VolumeState vs;
  DirPathStack dirPath;
  bool solidDelete = false;
  // Text conversion on export and import (dos/text.h); off = bytes unchanged.
  bool convertText = false;
  Listing listing;  // the last listing
  ListingObserver* listingObserver = nullptr;
  // Asked by an operation after its questions, right before it writes: true
  // stops it with nothing changed (the window refuses to save over what
  // another program wrote meanwhile). Unset: nothing is asked.
  std::function<bool()> refuseChange;

  Platform& Host() const { return vs.Host(); }
};

// The current directory is a subdirectory whose eight sectors overlap the
// system sectors: saving it would write over them.
bool DirectoryOverSystemSectors(const VolumeState& vs);
inline constexpr const char* kDirOverSystemText =
    Message(MessageId::kDirOverSystemSectors).text;
// Shows kDirOverSystemText and returns true when the current directory is such one;
// the same with "shares its sectors with NAME" for a subdirectory that
// another owner reaches too (dos/sector_map.h), which takes a walk of the volume.
bool RefuseChangeOverSystemSectors(Disk& disk);

// The message of a sector chain that loops back on itself.
inline constexpr const char* kBrokenChainText = Message(MessageId::kBrokenChain).text;

}  // namespace veltor
