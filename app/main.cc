// The GUI program `veltor IMAGE`.
#include <string>
#include <vector>

#include <wx/app.h>

#include "app/disk_image_app.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  wxApp::SetInstance(new veltor::CDiskImageApp(std::move(args)));
  // wx and GTK get the program name only: wx would convert every argument
  // to text and warn in a box about a file name that isn't UTF-8. The app
  // takes its arguments as bytes from `args`.
  int wxArgc = argc > 0 ? 1 : 0;
  return wxEntry(wxArgc, argv);
}
