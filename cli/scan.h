// veltor-cli scan: one record per image of a collection, read-only, without
// the lock and without a question.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/catalogue.h"
#include "cli/file_hashes.h"
#include "platform/host_env.h"

namespace veltor::cli {

struct ScannedFile {
  std::string path;  // inside the image: "GAMES/PAC.COM"
  int sectors = 0;   // as the entry says
  // The exported bytes; size -1 and no hash when the chain is damaged.
  int64_t size = -1;
  std::string sha1;
};

enum class Verdict { kClean, kDamaged, kForeign, kUnreadable };

struct ScanRecord {
  std::string path;
  // Why the file can't be read as an image (open, container or mount);
  // empty when it was mounted.
  std::string error;
  int64_t fileSize = -1;   // -1: unknown
  std::string container;   // "ATR", "XFD", "DCM", "ATX", "PRO", "ATR (gzip)", ...; "" when none
  // What the container's own records say, once it opened (containerOpen):
  // sectors that can't be read, weak and duplicate sectors (ATX, PRO).
  bool containerOpen = false;
  int badSectors = 0;
  bool weakSectors = false, duplicateSectors = false;
  // The SHA-1 of the decoded sectors (HeldSectorBytes): for every container
  // but ATR and XFD, and for those too when the scanner is asked to
  // (--dupes); "" otherwise.
  std::string sectorsSha1;
  int sectorSize = 0;
  int sectors = 0;
  bool fullSizeBootSectors = false;
  bool writeProtected = false;
  bool mounted = false;
  std::string dos;         // DosKindName(), "" when not mounted
  int freeSectors = 0;
  int files = 0, directories = 0;  // counted by the check
  // Problems: the container's and the check's, in the check's order.
  std::vector<std::string> problems;
  std::optional<FileHashes> hashes;  // the whole file's
  bool listedFiles = false;  // scanned with withFiles: fileList is complete
  std::vector<ScannedFile> fileList;
  std::optional<std::string> catalogue;  // with --dat: the entry's name or "unknown"

  Verdict Status() const;
};

// What one worker keeps from image to image: its buffers, digests and the
// scan's platform. One thread at a time.
class ImageScanner {
 public:
  explicit ImageScanner(HostEnv& env);
  ~ImageScanner();
  ImageScanner(const ImageScanner&) = delete;
  ImageScanner& operator=(const ImageScanner&) = delete;
  // ScanImage into `r`, whose strings and lists keep their storage.
  void Scan(const std::string& path, bool withFiles, ScanRecord& r);
  // Hashes the sectors of ATR and XFD images too (sectorsSha1), so that
  // they match the archives made of them.
  void HashSectorsOfEveryImage(bool on);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// Reads the image at `path` through `env` and never writes it. `withFiles`
// adds every file's path, size, sectors and SHA-1. Never throws for a bad
// image. The scan calls `env` from several threads at once.
ScanRecord ScanImage(HostEnv& env, const std::string& path, bool withFiles);

// Hands `found` the images under each of `paths` in order, as it finds
// them: a file as it is, a folder's .atr and .xfd files (any case)
// recursively, names in byte order; links to folders are not followed. A
// path that is neither, a folder that can't be read, or a name in a folder
// that can't be looked at, is handed on too (its record says why).
void WalkImages(HostEnv& env, const std::vector<std::string>& paths,
                const std::function<void(const std::string&)>& found);

const char* VerdictName(Verdict v);
// One JSON object on one line (no newline).
std::string RecordJson(const ScanRecord& r);
// The readable form: a line for the image, then one per file.
std::string RecordText(const ScanRecord& r);

// "scan 120/2000 images, 310/s, 0.4 s" (done of found so far) on one line
// of a terminal, redrawn at most every 0.1 s; cleared when destroyed.
class ScanProgress {
 public:
  using Clock = std::function<double()>;  // seconds, steady
  ScanProgress(std::FILE* out, Clock clock);
  ~ScanProgress();
  ScanProgress(const ScanProgress&) = delete;
  ScanProgress& operator=(const ScanProgress&) = delete;
  void Update(size_t done, size_t found);
  // Removes the line, for output in between; the next Update draws it.
  void Clear();

 private:
  std::FILE* out_;
  Clock clock_;
  double start_, drawnAt_ = -1;
  bool drawn_ = false;
};

// veltor-cli scan ARGS...; argv holds the arguments after "scan". The
// folders and images are read through `env`.
int RunScan(HostEnv& env, const std::vector<std::string>& args);

}  // namespace veltor::cli
