// Command-line text -> ParseCommandLine, and the caption and image kind
// start-up takes from it. Input: the whole command line; when it holds a NUL
// byte, the text before it is one image path instead, which must come back
// unchanged from the command line the platform builds for it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fs/dos2/mount.h"
#include "cli/cli_platform.h"
#include "tests/fuzz/fuzz_support.h"
#include "ui/disk_image_presenter.h"

namespace {

using veltor::fuzz::Check;

void Parse(const std::string& line, veltor::CommandLineFields& fields) {
  veltor::ParseCommandLine(line, fields);
  Check(fields.nameOffset >= 0 && size_t(fields.nameOffset) <= fields.imagePath.size(),
        "nameOffset lies in imagePath");
  Check(fields.captionOffset >= 0 && size_t(fields.captionOffset) <= fields.imagePath.size(),
        "captionOffset lies in imagePath");
  Check(fields.programPath.compare(0, fields.programDir.size(), fields.programDir) == 0,
        "programDir begins programPath");
  (void)fields.imagePath.substr(size_t(fields.nameOffset));
  veltor::VolumeState vs;
  veltor::DetectImageKind(vs, fields.imagePath);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  veltor::CommandLineFields fields;
  const size_t nul = text.find('\0');
  if (nul == std::string::npos) {
    Parse(text, fields);
    return 0;
  }
  // A path given as the one argument survives the trip through the command
  // line, unless it holds what the line can't carry: quotes, or spaces at
  // either end.
  const std::string image = text.substr(0, nul);
  const char* argv[] = {"veltor", image.c_str()};
  veltor::CliPlatform platform(2, argv);  // the POSIX command line, without a GUI
  Parse(platform.CommandLine(), fields);
  if (!image.empty() && image.find('"') == std::string::npos && image.front() != ' ' &&
      image.back() != ' ') {
    Check(fields.imagePath == image, "the image path comes back from the command line");
  }
  return 0;
}
