// Writes the seed corpora of the fuzz targets into tests/fuzz/corpus/.
//   veltor_fuzz_seeds CORPUS_DIR
// Seeds are volumes made by the fixture builder. ATR seeds are cut after
// their last non-zero byte: the image target pads an ATR input with zeros up
// to the size its header states, so the cut seeds still stand for the whole
// image while staying small.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fixture_builder.h"

namespace {

using namespace veltor::test;

std::vector<uint8_t> CutTrailingZeros(std::vector<uint8_t> bytes) {
  while (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
  return bytes;
}

void ImageSeeds(const std::string& dir) {
  for (const FixtureSpec& spec : StandardFixtures()) {
    WriteHostFile(dir + "/" + spec.name + ".atr", CutTrailingZeros(BuildFormattedImage(spec)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: veltor_fuzz_seeds CORPUS_DIR\n");
    return 2;
  }
  const std::string root = argv[1];
  std::filesystem::create_directories(root + "/fuzz_image");
  ImageSeeds(root + "/fuzz_image");
  return 0;
}
