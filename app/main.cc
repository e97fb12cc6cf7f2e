// The GUI program `veltor IMAGE`.
#include <string>
#include <vector>

#include <wx/app.h>

#include "app/disk_image_app.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  wxApp::SetInstance(new veltor::CDiskImageApp(std::move(args)));
  return wxEntry(argc, argv);
}
