// Image bytes -> the scan's record of them, with every file. The input goes
// to a file named .atr (or .xfd when its length is one of XFD's), an ATR
// padded with zeros towards the size its header states (at most 256 KB, so
// every run stays quick). A record is made for every input, the image file
// is never changed, and two scans of one file agree.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cli/scan.h"
#include "platform/posix_platform.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/fixture_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veltor;
  using namespace veltor::fuzz;
  constexpr int64_t kMaxWritten = 256 * 1024;
  const bool xfd = size == 92160 || size == 133120 || size == 183936;
  const std::string path = ScratchDir() + (xfd ? "/scan.xfd" : "/scan.atr");
  std::vector<uint8_t> bytes(data, data + size);
  if (!xfd) bytes.resize(static_cast<size_t>(std::max<int64_t>(
                static_cast<int64_t>(size), std::min(ImageLength(data, size), kMaxWritten))));
  test::WriteHostFile(path, bytes);

  const cli::ScanRecord r = cli::ScanImage(DefaultPosixEnv(), path, true);
  Check(r.hashes.has_value(), "a readable file gets its hashes");
  Check(r.fileSize == static_cast<int64_t>(bytes.size()), "the record gives the file's size");
  Check(r.mounted == r.error.empty(), "an image is mounted or says why not");
  Check(r.Status() != cli::Verdict::kForeign || r.fileList.empty(),
        "a foreign volume lists no files");
  Check(r.Status() != cli::Verdict::kClean || r.problems.empty(), "clean means no problem");
  const std::string json = cli::RecordJson(r);
  Check(json.find('\n') == std::string::npos, "a JSON record is one line");
  Check(std::none_of(json.begin(), json.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 ||
                                         static_cast<unsigned char>(c) >= 0x7F; }),
        "a JSON record holds only printable ASCII");
  Check(!cli::RecordText(r).empty(), "a text record is written");
  std::vector<uint8_t> after(bytes.size() + 1);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  Check(f != nullptr, "the image is still there");
  after.resize(std::fread(after.data(), 1, after.size(), f));
  std::fclose(f);
  Check(after == bytes, "the scan leaves the image as it was");
  Check(cli::RecordJson(cli::ScanImage(DefaultPosixEnv(), path, true)) == json, "two scans agree");
  return 0;
}
