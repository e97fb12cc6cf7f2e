// Changing a SpartaDOS volume, keeping every rule genuine BW-DOS keeps: the
// counter equal to the bitmap's free bits, every file (an empty one too)
// with a map sector, maps linked both ways, directory headers with their
// length and parent. The order of the writes leaves the old state or the new
// one after a failure at any write, at worst sectors marked used that
// nothing owns: sectors are taken in the bitmap (then the counter) before a
// map or an entry names them; an entry is given up before its sectors are
// freed; a replacement is written whole before its entry points at it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fs/sparta/sparta_volume.h"

namespace veltor::sparta {

// Writes sector `n` in full from `buffer` (128 bytes for sectors 1-3).
using WriteSectorFn = std::function<bool(int n, const uint8_t* buffer)>;
// Writes the `count` consecutive sectors from `first` on (all of the
// volume's sector size) from `buffer`, where they lie back to back, in as
// few transfers as the target allows. False when a write failed.
using WriteRunFn = std::function<bool(int first, int count, const uint8_t* buffer)>;

// The bytes of a new file, read in order as the chain is written: `size`
// of them at most (a file that ends early ends there).
struct FileSource {
  uint64_t size = 0;
  // Up to `n` bytes at `offset` into `buffer`: how many were read (0 at the
  // file's end), -1 when they can't be.
  std::function<int64_t(uint64_t offset, uint8_t* buffer, size_t n)> read;
};
// A source over bytes in memory, which must outlive it.
FileSource BytesSource(const std::vector<uint8_t>& bytes);

struct Stamp {
  uint8_t day = 1, month = 1, year = 0, hour = 0, minute = 0, second = 0;
};

enum class WriteError {
  kDiskFull,       // not enough free sectors: nothing was changed
  kDirectoryFull,  // the directory holds its most entries
  kNameTaken,
  kNotFound,
  kNotEmpty,       // a directory with entries in use
  kProtected,
  kDamaged,        // the volume's own structures rule the change out (text says why)
  kWriteFailed,    // a sector write failed; the text says where
  kSourceUnreadable,  // the new file's bytes can't be read: its sectors are freed again
};

struct WriteFailure {
  WriteError error;
  std::string text;
};

class Writer {
 public:
  // Without `writeRun`, every sector is written on its own.
  Writer(const Volume& volume, WriteSectorFn write, WriteRunFn writeRun = {});

  // A new file of `bytes` named `name` (8 characters) + `ext` (3), space-
  // padded upper case, in the directory whose first map is `dirMap`.
  std::optional<WriteFailure> CreateFile(int dirMap, const std::string& name, const std::string& ext,
                                         const std::vector<uint8_t>& bytes, const Stamp& stamp);
  // The same, its bytes read from `source` as they are written.
  std::optional<WriteFailure> CreateFileFrom(int dirMap, const std::string& name,
                                             const std::string& ext, const FileSource& source,
                                             const Stamp& stamp);
  // The file in `slot` gets `bytes`: the new chain is written whole, the
  // entry then points at it, and only then is the old chain freed.
  std::optional<WriteFailure> ReplaceFile(int dirMap, int slot, const std::vector<uint8_t>& bytes,
                                          const Stamp& stamp);
  std::optional<WriteFailure> ReplaceFileFrom(int dirMap, int slot, const FileSource& source,
                                              const Stamp& stamp);
  // A file, or a directory without entries in use.
  std::optional<WriteFailure> Delete(int dirMap, int slot);
  std::optional<WriteFailure> Rename(int dirMap, int slot, const std::string& name,
                                     const std::string& ext);
  std::optional<WriteFailure> MakeDirectory(int dirMap, const std::string& name,
                                            const std::string& ext, const Stamp& stamp);
  std::optional<WriteFailure> SetProtected(int dirMap, int slot, bool on);
  // The bitmap from `check` (a check of the volume as it is now): what the
  // walk reached used, the rest free; the counter to match. The bitmap
  // sectors that change are written first, sector 1 last, so a failure
  // leaves at worst sectors marked used that nothing owns. Refused (kDamaged,
  // nothing written) while a chain or directory is damaged: the sectors
  // nothing owns may then be the lost rest of an entry.
  std::optional<WriteFailure> RebuildBitmap(const CheckReport& check);

  // The last new chain written: its first map and the sectors it takes
  // (maps and data); {0, 0} before any.
  struct WrittenChain {
    int firstMap = 0;
    uint32_t sectors = 0;
  };
  WrittenChain LastChain() const { return lastChain_; }

 private:
  std::optional<WriteFailure> Load();
  std::optional<WriteFailure> Take(int count, bool forDirectory, std::vector<int>* sectors);
  std::optional<WriteFailure> Free(const std::vector<int>& sectors);
  std::optional<WriteFailure> SaveAllocation(const std::vector<int>& changed, bool freeing);
  // Sectors for `source`, taken and saved, then written: the chain no entry
  // names yet, and the bytes it holds.
  std::optional<WriteFailure> NewChain(const FileSource& source, int* firstMap, uint32_t* length);
  // `taken` (in the order Take gave them) as a chain of `dataSectors` data
  // sectors: a map, the data sectors it lists, the next map, ..., so that
  // sectors taken in a row are one run, composed in windows and written
  // once each. A source that ends early ends the chain there, the sectors
  // left over freed again.
  std::optional<WriteFailure> WriteNewChain(const std::vector<int>& taken, int dataSectors,
                                            const FileSource& source, uint32_t* length);
  // Chain positions [from, to) of `taken`, composed in `window`: a run write
  // per run of consecutive sector numbers.
  std::optional<WriteFailure> WriteComposed(const std::vector<int>& taken, size_t from, size_t to,
                                            const uint8_t* window);
  // Gives back sectors taken for a chain no entry names.
  std::optional<WriteFailure> Untake(const std::vector<int>& sectors);
  std::optional<WriteFailure> Find(int dirMap, int slot, Directory* dir, Entry* entry);
  std::optional<WriteFailure> PutEntry(int dirMap, const Directory& dir, int slot,
                                       const std::vector<uint8_t>& entry, bool append);
  std::optional<WriteFailure> WriteSector(int n, const std::vector<uint8_t>& bytes);
  std::optional<WriteFailure> AddEntry(int dirMap, std::vector<uint8_t> entry);
  // Sectors a new entry in the directory would take (0, 1 or 2); -1 when
  // the directory can't be read.
  int GrowthFor(int dirMap) const;
  // Free sectors that no chain reaches, and whether `needed` of them are there.
  bool Fits(int needed) const;
  std::optional<WriteFailure> EntryInSlot(int dirMap, const Directory& dir, int slot,
                                          std::vector<uint8_t>* entry);
  int SectorsFor(size_t bytes) const;
  bool LargerThanTheVolume(uint64_t bytes) const;
  int MapsFor(int dataSectors) const;

  Volume volume_;
  WriteSectorFn write_;
  WriteRunFn writeRun_;
  std::vector<uint8_t> sector1_;
  std::vector<bool> free_;     // the bitmap, a set bit free
  // How many owners the walk at the start of the operation found per sector
  // (what a delete may free), and what is reached now: never handed out.
  std::vector<uint8_t> owners_;
  std::vector<bool> reached_;
  WrittenChain lastChain_;
};

}  // namespace veltor::sparta
