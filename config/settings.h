// The stored settings (solid delete, the window size) and the About &
// Settings dialog's association controls.
//
// For the About & Settings dialog (ui/wx), in this order:
//   1. Platform::ShowAboutSettingsDialog(data) is called with
//      data.pathText, data.solidDeleteCheck and data.associationSupported
//      filled in by RunAboutSettings below (which the presenter's
//      ShowAboutSettings calls).
//   2. On start the dialog ticks the solid-delete check box from
//      data.solidDeleteCheck and applies RefreshAssociationStatus(ui, data)
//      to its controls.
//   3. A click on "Register now!" calls OnRegisterClicked(ui, data), one on
//      "Unregistration!" calls OnUnregisterClicked(ui, data).
//      Both show their own boxes through `ui`. A returned status is applied
//      to the controls (and the dialog redrawn); nullopt leaves them as
//      they were.
//   4. OK copies the check box into data.solidDeleteCheck and ends with
//      DialogResult::kOk; Escape or the close box end with kCancel and
//      leave `data` alone. RunAboutSettings then stores the setting.
#pragma once

#include <optional>
#include <string>

#include "platform/messages.h"

namespace veltor {

// The keys of the settings file (docs/SETTINGS.md).
inline constexpr char kSolidDeleteKey[] = "solid-delete";
// The main window's size (client area, pixels) between runs, "WIDTH HEIGHT".
inline constexpr char kWindowSizeKey[] = "window-size";

inline constexpr const char* kUnsupportedRegisterText =
    Message(MessageId::kRegisterUnsupported).text;
inline constexpr const char* kUnsupportedUnregisterText =
    Message(MessageId::kUnregisterUnsupported).text;

// The solid-delete setting as start-up reads it: on when the value begins
// with '1'.
bool ReadSolidDeleteSetting(SettingsStore& store);
// Stores `on` ("1"; off drops the key). False when that failed.
bool StoreSolidDeleteSetting(SettingsStore& store, bool on);

struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};
// The stored size; nullopt when none is stored or it is not two positive
// numbers below 100000.
std::optional<WindowSize> ReadWindowSize(SettingsStore& store);
[[nodiscard]] bool StoreWindowSize(SettingsStore& store, const WindowSize& size);

// What the association part of the dialog shows.
struct AssociationStatus {
  std::string pathText;          // the program path shown
  bool pathEnabled = false;      // that text enabled (greyed otherwise)
  bool registerEnabled = false;  // button "Register now!"
  bool unregisterEnabled = false;  // button "Unregistration!"
  bool operator==(const AssociationStatus&) const = default;
};

// The controls for the host's association: the desktop's own where there is
// one (HostEnv::DesktopAssociation), else the text that it is to be made by
// hand and both buttons off.
AssociationStatus RefreshAssociationStatus(Platform& ui, const AboutSettingsData& data);

// The two buttons. Each shows its boxes through `ui`; the result is the new
// status to show, or nullopt when the controls stay as they are.
std::optional<AssociationStatus> OnRegisterClicked(Platform& ui, const AboutSettingsData& data);
std::optional<AssociationStatus> OnUnregisterClicked(Platform& ui,
                                                     const AboutSettingsData& data);

// Runs the dialog for `programPath`; on OK takes the check box into
// `solidDelete` and stores it ("Problem with register operation." when that
// fails). Any other end changes nothing.
void RunAboutSettings(Platform& ui, const std::string& programPath, bool& solidDelete);

}  // namespace veltor
