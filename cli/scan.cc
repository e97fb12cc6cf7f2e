// veltor-cli scan: the command line, the worker threads (records come out in
// path order whatever their number), the output and the duplicates.
#include "cli/scan.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "cli/cli_internal.h"
#include "cli/crypto_library.h"
#include "fs/dos2/plural.h"

namespace veltor::cli {

namespace {

struct ScanOptions {
  bool json = false, files = false, dupes = false;
  int jobs = 0;  // 0: one per CPU
  std::string dat;
  std::vector<std::string> paths;
};

constexpr int kMaxJobs = 256;

double Seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string ParseScanArgs(const std::vector<std::string>& args, ScanOptions& o) {
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (optionsEnded || a.size() < 2 || a[0] != '-') {
      o.paths.push_back(a);
      continue;
    }
    std::string value, error;
    if (a == "--") {
      optionsEnded = true;
    } else if (a == "--json") {
      o.json = true;
    } else if (a == "--files") {
      o.files = true;
    } else if (a == "--dupes") {
      o.dupes = true;
    } else if (a == "--read-only") {
      // Scan never writes anyway.
    } else if (TakeValueOption(args, i, "--jobs", value, error)) {
      if (!error.empty()) return error;
      char* end = nullptr;
      const long n = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || n < 1 || n > kMaxJobs) {
        return "--jobs needs a number from 1 to " + std::to_string(kMaxJobs);
      }
      o.jobs = static_cast<int>(n);
    } else if (TakeValueOption(args, i, "--dat", o.dat, error)) {
      if (!error.empty()) return error;
      if (o.dat.empty()) return "--dat needs a value";
    } else {
      return "scan: unknown option " + a;
    }
  }
  if (o.paths.empty()) return "scan needs at least one PATH";
  return "";
}

// Length of the well-formed UTF-8 sequence at text[i] (2 to 4 bytes), or 0.
size_t Utf8Length(const std::string& text, size_t i) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = at(i);
  const size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
  if (c >= 0xF5 || n == 0 || i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((at(i + k) & 0xC0) != 0x80) return 0;
  }
  const unsigned char d = at(i + 1);
  // Overlong forms, surrogates and code points above U+10FFFF.
  if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0) || (c == 0xF0 && d < 0x90) ||
      (c == 0xF4 && d >= 0x90)) {
    return 0;
  }
  return n;
}

// A JSON string of a host text (a path, a catalogue's name) added to `out`:
// UTF-8 passes as it is; any other byte above 0x7F is taken as Latin-1
// (\u00XX), since JSON holds no raw bytes.
void AppendJsonText(std::string& out, const std::string& text) {
  out += '"';
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    const size_t n = c >= 0x80 ? Utf8Length(text, i) : 1;
    if (c >= 0x80 && n > 0) {
      out.append(text, i, n);
      i += n;
      continue;
    }
    // As JsonString writes it.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    }
    ++i;
  }
  out += '"';
}

std::string JsonText(const std::string& text) {
  std::string out;
  AppendJsonText(out, text);
  return out;
}

void AppendNumber(std::string& out, int64_t n) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}
void AppendNumberOrNull(std::string& out, bool known, int64_t n) {
  if (known) {
    AppendNumber(out, n);
  } else {
    out += "null";
  }
}
void AppendStringOrNull(std::string& out, const std::string& s) {
  if (s.empty()) {
    out += "null";
  } else {
    AppendJsonText(out, s);
  }
}
const char* Bool(bool b) { return b ? "true" : "false"; }

// --- duplicates ---

struct Duplicates {
  // SHA-1 -> the images, and the files (image, path inside), in path order.
  std::map<std::string, std::vector<std::string>> images;
  struct FileAt {
    std::string image, path;
  };
  std::map<std::string, std::pair<int64_t, std::vector<FileAt>>> files;
  std::vector<std::string> imageOrder, fileOrder;  // first appearance

  // The SHA-1 of the decoded sectors -> the images (and their file SHA-1).
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> sectors;
  std::vector<std::string> sectorsOrder;

  void Add(const ScanRecord& r) {
    if (r.hashes) {
      auto& list = images[r.hashes->sha1];
      if (list.empty()) imageOrder.push_back(r.hashes->sha1);
      list.push_back(r.path);
    }
    if (!r.sectorsSha1.empty()) {
      auto& list = sectors[r.sectorsSha1];
      if (list.empty()) sectorsOrder.push_back(r.sectorsSha1);
      list.emplace_back(r.path, r.hashes ? r.hashes->sha1 : "");
    }
    for (const ScannedFile& f : r.fileList) {
      // Empty files all share one hash and say nothing.
      if (f.size <= 0) continue;
      auto& entry = files[f.sha1];
      if (entry.second.empty()) fileOrder.push_back(f.sha1);
      entry.first = f.size;
      entry.second.push_back({r.path, f.path});
    }
  }

  // Groups of images whose sectors are the same though their files differ
  // (a DCM and the ATR it was made of); a group whose files are all one is
  // in `images` already.
  std::vector<const std::string*> SameSectorGroups() const {
    std::vector<const std::string*> groups;
    for (const std::string& sha1 : sectorsOrder) {
      const auto& list = sectors.at(sha1);
      const bool oneFile = std::all_of(list.begin(), list.end(),
                                       [&](const auto& e) { return e.second == list[0].second; });
      if (list.size() >= 2 && !oneFile) groups.push_back(&sha1);
    }
    return groups;
  }

  std::string Json(bool withFiles) const {
    std::string out = "{\"duplicates\": {\"images\": [";
    bool first = true;
    for (const std::string& sha1 : imageOrder) {
      const auto& paths = images.at(sha1);
      if (paths.size() < 2) continue;
      out += first ? "" : ", ";
      first = false;
      out += "{\"sha1\": \"" + sha1 + "\", \"paths\": [";
      for (size_t i = 0; i < paths.size(); ++i) out += (i ? ", " : "") + JsonText(paths[i]);
      out += "]}";
    }
    out += "]";
    if (withFiles) {
      out += ", \"files\": [";
      first = true;
      for (const std::string& sha1 : fileOrder) {
        const auto& [size, list] = files.at(sha1);
        if (list.size() < 2) continue;
        out += first ? "" : ", ";
        first = false;
        out += "{\"sha1\": \"" + sha1 + "\", \"size\": " + std::to_string(size) + ", \"files\": [";
        for (size_t i = 0; i < list.size(); ++i) {
          out += std::string(i ? ", " : "") + "{\"image\": " + JsonText(list[i].image) +
                 ", \"path\": " + JsonText(list[i].path) + "}";
        }
        out += "]}";
      }
      out += "]";
    }
    if (const auto groups = SameSectorGroups(); !groups.empty()) {
      out += ", \"sameSectors\": [";
      for (size_t g = 0; g < groups.size(); ++g) {
        const auto& list = sectors.at(*groups[g]);
        out += (g ? ", " : "") + std::string("{\"sectorsSha1\": \"") + *groups[g] + "\", \"paths\": [";
        for (size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + JsonText(list[i].first);
        out += "]}";
      }
      out += "]";
    }
    return out + "}}\n";
  }

  std::string Text(bool withFiles) const {
    std::string out = "\nduplicate images (same SHA-1):\n";
    size_t groups = 0;
    for (const std::string& sha1 : imageOrder) {
      const auto& paths = images.at(sha1);
      if (paths.size() < 2) continue;
      ++groups;
      out += "  " + sha1 + "\n";
      for (const std::string& p : paths) out += "    " + p + "\n";
    }
    if (groups == 0) out += "  none\n";
    if (const auto same = SameSectorGroups(); !same.empty()) {
      out += "images with the same sectors in other files:\n";
      for (const std::string* sha1 : same) {
        out += "  " + *sha1 + "\n";
        for (const auto& [path, fileSha1] : sectors.at(*sha1)) out += "    " + path + "\n";
      }
    }
    if (!withFiles) return out;
    out += "duplicate files (same content):\n";
    groups = 0;
    for (const std::string& sha1 : fileOrder) {
      const auto& [size, list] = files.at(sha1);
      if (list.size() < 2) continue;
      ++groups;
      out += "  " + sha1 + " (" + Plural(size, "byte", "bytes") + ")\n";
      for (const FileAt& f : list) out += "    " + f.image + ": " + f.path + "\n";
    }
    if (groups == 0) out += "  none\n";
    return out;
  }
};

constexpr const char* kTableHeader =
    "VERDICT    DOS       KIND GEOMETRY       FREE FILES DIRS SHA-1                            "
    "         PATH\n";

}  // namespace

ScanProgress::ScanProgress(std::FILE* out, Clock clock)
    : out_(out), clock_(std::move(clock)), start_(clock_()) {}

ScanProgress::~ScanProgress() { Clear(); }

void ScanProgress::Update(size_t done, size_t found) {
  const double now = clock_();
  if (drawnAt_ >= 0 && now - drawnAt_ < 0.1) return;
  drawnAt_ = now;
  const double elapsed = now - start_;
  std::fprintf(out_, "\rscan %zu/%zu images, %.0f/s, %.1f s\033[K", done, found,
               elapsed > 0 ? static_cast<double>(done) / elapsed : 0.0, elapsed);
  std::fflush(out_);
  drawn_ = true;
}

void ScanProgress::Clear() {
  if (!drawn_) return;
  std::fputs("\r\033[K", out_);
  std::fflush(out_);
  drawn_ = false;
  drawnAt_ = -1;  // the next update draws again at once
}

const char* VerdictName(Verdict v) {
  switch (v) {
    case Verdict::kClean: return "clean";
    case Verdict::kDamaged: return "damaged";
    case Verdict::kForeign: return "foreign";
    case Verdict::kUnreadable: break;
  }
  return "unreadable";
}

namespace {

// RecordJson added to `out`, without a string made on the way.
void AppendRecordJson(const ScanRecord& r, std::string& out) {
  const bool m = r.mounted;
  const bool volume = m && r.Status() != Verdict::kForeign;
  out += "{\"path\": ";
  AppendJsonText(out, r.path);
  out.append(", \"verdict\": \"").append(VerdictName(r.Status())).append("\"");
  out += ", \"error\": ";
  AppendStringOrNull(out, r.error);
  out += ", \"size\": ";
  AppendNumberOrNull(out, r.fileSize >= 0, r.fileSize);
  out += ", \"container\": ";
  AppendStringOrNull(out, r.container);
  out += ", \"sectorSize\": ";
  AppendNumberOrNull(out, m, r.sectorSize);
  out += ", \"sectors\": ";
  AppendNumberOrNull(out, m, r.sectors);
  out += ", \"layout\": ";
  out += m ? (r.fullSizeBootSectors ? "\"full-size boot sectors\"" : "\"classic\"") : "null";
  out += ", \"writeProtected\": ";
  out += m ? Bool(r.writeProtected) : "null";
  const bool c = r.containerOpen;
  out += ", \"badSectors\": ";
  AppendNumberOrNull(out, c, r.badSectors);
  out += ", \"weakSectors\": ";
  out += c ? Bool(r.weakSectors) : "null";
  out += ", \"duplicateSectors\": ";
  out += c ? Bool(r.duplicateSectors) : "null";
  out += ", \"dos\": ";
  AppendStringOrNull(out, r.dos);
  out += ", \"freeSectors\": ";
  AppendNumberOrNull(out, volume, r.freeSectors);
  out += ", \"files\": ";
  AppendNumberOrNull(out, volume, r.files);
  out += ", \"directories\": ";
  AppendNumberOrNull(out, volume, r.directories);
  out += ", \"problems\": ";
  AppendNumber(out, static_cast<int64_t>(r.problems.size()));
  out += ", \"firstProblem\": ";
  if (r.problems.empty()) {
    out += "null";
  } else {
    AppendJsonText(out, r.problems.front());
  }
  const auto hash = [&](const char* key, const std::string FileHashes::*field) {
    out.append(", \"").append(key).append("\": ");
    if (r.hashes) {
      AppendJsonText(out, (*r.hashes).*field);
    } else {
      out += "null";
    }
  };
  hash("crc32", &FileHashes::crc32);
  hash("md5", &FileHashes::md5);
  hash("sha1", &FileHashes::sha1);
  out += ", \"sectorsSha1\": ";
  AppendStringOrNull(out, r.sectorsSha1);
  if (r.catalogue) {
    out += ", \"catalogue\": ";
    AppendJsonText(out, *r.catalogue);
  }
  if (r.listedFiles) {
    out += ", \"fileList\": [";
    for (size_t i = 0; i < r.fileList.size(); ++i) {
      const ScannedFile& f = r.fileList[i];
      out += i ? ", {\"path\": " : "{\"path\": ";
      AppendJsonText(out, f.path);
      out += ", \"size\": ";
      AppendNumberOrNull(out, f.size >= 0, f.size);
      out += ", \"sectors\": ";
      AppendNumber(out, f.sectors);
      out += ", \"sha1\": ";
      AppendStringOrNull(out, f.sha1);
      out += "}";
    }
    out += "]";
  }
  out += "}";
}

}  // namespace

std::string RecordJson(const ScanRecord& r) {
  std::string out;
  AppendRecordJson(r, out);
  return out;
}

std::string RecordText(const ScanRecord& r) {
  const bool volume = r.mounted && r.Status() != Verdict::kForeign;
  char line[512];
  const std::string geometry =
      r.mounted ? std::to_string(r.sectors) + "x" + std::to_string(r.sectorSize) +
                      (r.fullSizeBootSectors ? "F" : "") + (r.writeProtected ? "P" : "")
                : "-";
  std::snprintf(line, sizeof line, "%-10s %-9s %-4s %-13s %5s %5s %4s %-40s ",
                VerdictName(r.Status()), r.dos.empty() ? "-" : r.dos.c_str(),
                r.container.empty() ? "-" : r.container.c_str(), geometry.c_str(),
                volume ? std::to_string(r.freeSectors).c_str() : "-",
                volume ? std::to_string(r.files).c_str() : "-",
                volume ? std::to_string(r.directories).c_str() : "-",
                r.hashes ? r.hashes->sha1.c_str() : "-");
  std::string out = line + r.path + "\n";
  if (!r.error.empty()) out += "    can't be read: " + r.error + "\n";
  if (!r.problems.empty()) {
    out += "    " + Plural(static_cast<int64_t>(r.problems.size()), "problem", "problems") +
           (r.problems.size() == 1 ? ": " : ", the first: ") + r.problems.front() + "\n";
  }
  if (r.catalogue) out += "    catalogue: " + *r.catalogue + "\n";
  for (const ScannedFile& f : r.fileList) {
    std::snprintf(line, sizeof line, "    %-24s %9s %5d %s", f.path.c_str(),
                  f.size >= 0 ? std::to_string(f.size).c_str() : "-", f.sectors,
                  f.size >= 0 ? f.sha1.c_str() : "damaged chain");
    out += std::string(line) + "\n";
  }
  return out;
}

namespace {

// Finds images on one thread, reads them on `jobs` workers and hands the
// records out in the order the walk found them. The paths found and the
// records not yet handed out share one ring of slots, and the records
// waiting stay within a fixed size, so a slow large image doesn't hold up
// the others and memory doesn't grow with the collection. Each slot keeps
// its record's storage for the image after next round, and each thread is
// woken only when what it waits for is there.
class OrderedScan {
 public:
  OrderedScan(HostEnv& env, const std::vector<std::string>& roots, bool files, bool dupes,
              size_t jobs)
      : env_(env), files_(files), dupes_(dupes), slots_(kSlots) {
    walker_ = std::thread([this, &roots] { Walk(roots); });
    for (size_t j = 0; j < jobs; ++j) pool_.emplace_back([this] { Work(); });
  }
  ~OrderedScan() {
    walker_.join();
    for (std::thread& t : pool_) t.join();
  }

  // The record of image number k (counted from 0, taken in order), or null
  // when the walk found no more; `found` is the count found so far. The
  // record stays the caller's until the next call.
  ScanRecord* Take(size_t k, size_t& found) {
    std::unique_lock lock(m_);
    if (k > 0) HandOut(k - 1);
    Slot& slot = slots_[k % kSlots];
    while (!(k < found_ && slot.done) && !(walked_ && k >= found_)) {
      writerWaitsFor_ = k;
      writerCv_.wait(lock);
    }
    writerWaitsFor_ = kNobody;
    found = found_;
    return k < found_ ? &slot.record : nullptr;
  }

 private:
  static constexpr size_t kSlots = 4096;            // images found beyond the handed-out ones
  static constexpr size_t kMaxHeldBytes = 4 << 20;  // records waiting to be handed out
  static constexpr size_t kNobody = SIZE_MAX;

  struct Slot {
    std::string path;
    ScanRecord record;
    size_t heldBytes = 0;
    bool done = false;
  };

  static size_t HeldSize(const ScanRecord& r) {
    size_t bytes = sizeof r + r.path.size() + r.error.size();
    for (const std::string& p : r.problems) bytes += p.size() + sizeof p;
    for (const ScannedFile& f : r.fileList) bytes += sizeof f + f.path.size() + f.sha1.size();
    return bytes;
  }

  // Under the lock: slot k was written; it takes the next path.
  void HandOut(size_t k) {
    Slot& slot = slots_[k % kSlots];
    heldBytes_ -= slot.heldBytes;
    slot.done = false;
    handedOut_ = k + 1;
    if (walkerWaits_) walkerCv_.notify_one();
    if (workersWaiting_ > 0) workerCv_.notify_all();
  }

  void Walk(const std::vector<std::string>& roots) {
    WalkImages(env_, roots, [&](const std::string& path) {
      std::unique_lock lock(m_);
      while (found_ - handedOut_ >= kSlots) {
        walkerWaits_ = true;
        walkerCv_.wait(lock);
      }
      walkerWaits_ = false;
      slots_[found_ % kSlots].path.assign(path);
      ++found_;
      if (workersWaiting_ > 0) workerCv_.notify_all();
    });
    std::lock_guard lock(m_);
    walked_ = true;
    workerCv_.notify_all();
    writerCv_.notify_one();
  }

  // Image i may be read: its path is there, and the records waiting leave
  // room (the one the output waits for always may).
  bool MayStart(size_t i) const {
    return i < found_ && (heldBytes_ < kMaxHeldBytes || i == handedOut_);
  }

  void Work() {
    ImageScanner scanner(env_);
    scanner.HashSectorsOfEveryImage(dupes_);
    for (;;) {
      const size_t i = next_.fetch_add(1, std::memory_order_relaxed);
      Slot& slot = slots_[i % kSlots];
      {
        std::unique_lock lock(m_);
        while (!MayStart(i) && !(walked_ && i >= found_)) {
          ++workersWaiting_;
          workerCv_.wait(lock);
          --workersWaiting_;
        }
        if (i >= found_) return;
      }
      // The slot is this worker's until the record is handed out.
      scanner.Scan(slot.path, files_, slot.record);
      const size_t bytes = HeldSize(slot.record);
      std::lock_guard lock(m_);
      slot.heldBytes = bytes;
      slot.done = true;
      heldBytes_ += bytes;
      if (writerWaitsFor_ == i) writerCv_.notify_one();
    }
  }

  HostEnv& env_;
  const bool files_;
  const bool dupes_;  // images are matched by their sectors too
  std::vector<Slot> slots_;  // image k in slots_[k % kSlots]
  std::atomic<size_t> next_{0};  // the next image a worker takes
  std::mutex m_;
  std::condition_variable walkerCv_, workerCv_, writerCv_;
  size_t found_ = 0, handedOut_ = 0, heldBytes_ = 0;
  size_t writerWaitsFor_ = kNobody;
  size_t workersWaiting_ = 0;
  bool walkerWaits_ = false, walked_ = false;
  std::thread walker_;
  std::vector<std::thread> pool_;
};

}  // namespace

int RunScan(HostEnv& env, const std::vector<std::string>& args) {
  ScanOptions o;
  if (const std::string bad = ParseScanArgs(args, o); !bad.empty()) return Usage(bad);
  // Every record has its digests: without the library no image is scanned.
  if (std::string error; !LoadCrypto(&error)) return Fail(error);
  Catalogue catalogue;
  if (!o.dat.empty()) {
    std::string error;
    if (!catalogue.Load(o.dat, &error)) return Fail(error);
  }
  const size_t jobs = o.jobs > 0 ? static_cast<size_t>(o.jobs)
                                 : std::max(1u, std::thread::hardware_concurrency());
#ifdef __GLIBC__
  // A record's strings may be made by one worker and freed by the one that
  // takes its slot later; with an arena per thread, glibc's heap keeps
  // growing with the number of images. So few allocations are left that
  // two arenas cost no waiting.
  mallopt(M_ARENA_MAX, 2);
#endif

  std::unique_ptr<ScanProgress> progress;
  if (::isatty(STDERR_FILENO)) progress = std::make_unique<ScanProgress>(stderr, Seconds);
  // Records printed on the same terminal go above the line.
  const bool sameTerminal = progress && ::isatty(STDOUT_FILENO);
  if (!o.json) std::fputs(kTableHeader, stdout);
  Duplicates dupes;
  bool allClean = true;
  {
    OrderedScan scan(env, o.paths, o.files, o.dupes, jobs);
    size_t found = 0;
    std::string text;  // kept from record to record
    for (size_t k = 0;; ++k) {
      ScanRecord* r = scan.Take(k, found);
      if (!r) break;
      if (!o.dat.empty()) {
        const CatalogueEntry* entry = r->hashes ? catalogue.Find(*r->hashes, r->fileSize) : nullptr;
        r->catalogue = entry ? entry->game : "unknown";
      }
      allClean = allClean && r->Status() == Verdict::kClean;
      if (o.dupes) dupes.Add(*r);
      text.clear();
      if (o.json) {
        AppendRecordJson(*r, text);
        text += '\n';
      } else {
        text = RecordText(*r);
      }
      if (sameTerminal) progress->Clear();
      std::fwrite(text.data(), 1, text.size(), stdout);
      if (progress) {
        if (sameTerminal) std::fflush(stdout);
        progress->Update(k + 1, found);
      }
    }
  }
  progress.reset();
  if (o.dupes) {
    const std::string text = o.json ? dupes.Json(o.files) : dupes.Text(o.files);
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  std::fflush(stdout);
  return allClean ? kDone : kFailed;
}

}  // namespace veltor::cli
