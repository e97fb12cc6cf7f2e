// Deleting an entry and giving its sectors back.
#pragma once

#include <string>
#include <vector>

#include "platform/result.h"

namespace veltor {

struct Disk;

// Sectors of a deleted entry that another owner reaches too (a cross-linked
// chain, a directory, the system sectors): they stay used and keep their
// bytes. `owners` names each other owner once, as the check does.
struct KeptSectors {
  std::vector<int> sectors;
  std::vector<std::string> owners;
};

// kDone; kDamaged when the chain breaks (the entry is deleted, the sectors
// after the break stay used) or the directory lies over system sectors or
// shares them with another owner (nothing changed); kReadOnly; kFailed for
// a slot not in use, a subdirectory that is not empty or can't be read, or
// a failing image stream (nothing changed), and when a save failed: then
// disk.vs.failure holds it and the run ends. Only sectors that no other
// owner reaches are freed (and zeroed); the others go to `kept`.
Result DeleteEntry(Disk& disk, int entryIndex, KeptSectors* kept = nullptr);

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
  // The sectors to give back: those no other owner reaches.
  std::vector<int> sectors;
  // The entry's sectors that another owner reaches too, and those owners.
  std::vector<int> kept;
  std::vector<std::string> keptFor;
};
// Walks the volume without the entry (dos/sector_map.h), then the entry's
// chain or directory: kReadFailed when the walk can't read a sector.
OldSectors CollectEntrySectors(Disk& disk, int entryIndex);
// The same, and the walks then stand for HoldReachedSectors' own when no
// sectors are held yet: what the other owners reach and the entry's whole
// chain are what the volume's walk reaches, so a replace reads the old
// chain once. A chain that breaks (or a directory) leaves the holding to
// that walk.
OldSectors CollectAndHoldEntrySectors(Disk& disk, int entryIndex);
// DeleteEntry's work once the sectors are known (the caller has checked
// that the image may change).
Result DeleteCollected(Disk& disk, int entryIndex, const OldSectors& old);
// Saves the directory (already changed in memory), zero-fills `sectors`
// with solid delete on, marks them free and saves the VTOC: the order that
// never leaves a listed entry on free or zeroed sectors. `sectors` are an
// OldSectors' own, which no other owner reaches. False when a save failed
// (kept in disk.vs.failure).
[[nodiscard]] bool GiveBackSectors(Disk& disk, const std::vector<int>& sectors);

}  // namespace veltor
