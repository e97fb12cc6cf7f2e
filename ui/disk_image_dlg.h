// The main dialog's logic: the state of a run, start-up, and every command.
// It knows nothing of wx: it drives a MainView and asks through Platform.
#pragma once

#include <string>
#include <vector>

#include "dos/disk.h"
#include "platform/platform.h"
#include "ui/main_view.h"

namespace veltor {

struct CommandLineFields {
  std::string programPath;
  std::string programDir;
  std::string imagePath;
  int nameOffset = 0;
  int captionOffset = 0;
};

void ParseCommandLine(const std::string& commandLine, CommandLineFields& fields);

// Command ids of the main dialog (its controls and accelerators).
enum CommandId {
  kCmdAbout = 1012,
  kCmdList = 1000,
  kCmdRename = 1011,
  kCmdDelete = 1010,
  kCmdMakeDir = 1013,
  kCmdImport = 1009,
  kCmdExport = 1003,
  kCtlStatus = 1004,
  kCtlGreenLamp = 1023,
  kCtlProtectLamp = 1024,
  kCmdRefresh = 32772,
  kCmdSelectAll = 32773,
  kCmdVtocDump = 102,
};

class CDiskImageDlg : public ListingView, public VolumeView {
 public:
  CDiskImageDlg(Platform& ui, MainView& view);

  // The start-up sequence from the temp-file reset on: settings, command
  // line, caption, veltor.cfg, image, listing. Errors end the run through
  // FatalError; a run without an image shows About & Settings and ends with
  // status 1 through Platform::Exit.
  void OnInitDialog();
  // Shutdown steps when the window goes away: close the image, remove the
  // last temporary file.
  void OnDestroy();

  // Commands.
  void OnImport();
  void OnDropFiles(const std::vector<std::string>& paths);
  void ImportFiles(const std::vector<std::string>& paths);
  void OnExport();
  void OnDelete();
  void OnRename();
  void OnMakeDirectory();
  void OnRefresh();
  void OnSelectAll();
  int OpenSelectedItem();
  void OnVtocDump();
  void OnProtectLampClicked();
  void ShowAboutSettings();
  void ToggleCaption();
  void UpdateCaption();

  // File actions.
  void RunFileAction(const DirRow& row, const FileTypeRule& rule);
  void RemoveTempFile();

  // ListingView / VolumeView: forwarded to the window.
  void ShowListing(const Listing& listing) override;
  void ShowButtonStates(const ButtonStates& states) override;

  // State of the run.
  Platform& ui;
  MainView& view;
  Disk disk;
  CommandLineFields commandLine;
  std::string lastTempFile;
  bool associationSupported = false;
};

}  // namespace veltor
