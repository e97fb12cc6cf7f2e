// Writes the sample image that `./dev run` opens: a formatted volume made by
// the fixture builder. Usage: make-sample OUTPUT.atr [GEOMETRY]
#include <cstdio>
#include <string>

#include "tests/support/fixture_builder.h"

int main(int argc, char** argv) {
  using namespace veltor::test;
  if (argc < 2) {
    std::fprintf(stderr, "usage: make-sample OUTPUT [GEOMETRY]\n");
    return 2;
  }
  const std::string geometry = argc > 2 ? argv[2] : "720x128";
  for (const auto& list : {StandardFixtures(), XfdFixtures()}) {
    for (const FixtureSpec& spec : list) {
      if (spec.name != geometry) continue;
      WriteHostFile(argv[1], BuildFormattedImage(spec));
      return 0;
    }
  }
  std::fprintf(stderr, "make-sample: unknown geometry %s\n", geometry.c_str());
  return 2;
}
