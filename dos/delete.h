// Deleting an entry and giving its sectors back.
#pragma once

#include <vector>

#include "platform/result.h"

namespace veltor {

struct Disk;

// kDone; kDamaged when the chain breaks (the entry is deleted, the sectors
// after the break stay used) or the directory lies over system sectors;
// kReadOnly; kFailed for a slot not in use, a subdirectory that is not empty
// or can't be read, or a failing image stream (nothing changed).
Result DeleteEntry(Disk& disk, int entryIndex);

// The sectors an entry owns, read before anything is given back.
struct OldSectors {
  enum Outcome {
    kWhole,       // every sector of the chain or the directory
    kBroken,      // the chain breaks (loop, out of range, foreign number): those before it
    kRefused,     // a subdirectory that is not empty, lies outside, or can't be read
    kReadFailed,  // a chain sector can't be read: the image stream is failing
  };
  Outcome outcome = kWhole;
  bool loops = false;
  std::vector<int> sectors;
};
OldSectors CollectEntrySectors(Disk& disk, int entryIndex);
// DeleteEntry's work once the sectors are known (the caller has checked
// that the image may change).
Result DeleteCollected(Disk& disk, int entryIndex, const OldSectors& old);
// Saves the directory (already changed in memory), zero-fills `sectors`
// with solid delete on, marks them free and saves the VTOC: the order that
// never leaves a listed entry on free or zeroed sectors.
void GiveBackSectors(Disk& disk, const std::vector<int>& sectors);

}  // namespace veltor
