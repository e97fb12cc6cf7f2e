// The GUI program `veltor IMAGE`.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <wx/app.h>

#include "app/disk_image_app.h"
#include "app/display_check.h"

namespace {

constexpr const char* kHelpText =
    "usage: veltor IMAGE\n"
    "       veltor\n"
    "\n"
    "Shows the Atari DOS directory of the disk image IMAGE (.atr or .xfd) in a\n"
    "window: copy files out and in (buttons, drag and drop), delete, rename,\n"
    "make subdirectories, open a file with an outside program, look at the VTOC\n"
    "and switch the write-protect flag. Every change goes straight into IMAGE.\n"
    "Without IMAGE it shows About & Settings (the file association, solid\n"
    "delete) and ends with status 1.\n"
    "\n"
    "  --help      show this text\n"
    "  --version   show the version\n"
    "\n"
    "An image named like one of these is given as ./NAME.\n";
}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kHelpText, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs("veltor " VELTOR_VERSION "\n", stdout);
    return 0;
  }
  if (!veltor::CanOpenDisplay()) {
    std::fputs("veltor: cannot open the display; is DISPLAY set?\n", stderr);
    return 1;
  }
  std::vector<std::string> args(argv, argv + argc);
  wxApp::SetInstance(new veltor::VeltorApp(std::move(args)));
  // wx and GTK get the program name only: wx would convert every argument
  // to text and warn in a box about a file name that isn't UTF-8. The app
  // takes its arguments as bytes from `args`.
  int wxArgc = argc > 0 ? 1 : 0;
  return wxEntry(wxArgc, argv);
}
