// The stored settings (solid delete) and the shell association of .ATR and
// .XFD, both kept in the platform's registry-shaped SettingsStore.
//
// For the About & Settings dialog (ui/wx), in this order:
//   1. Platform::ShowAboutSettingsDialog(data) is called with
//      data.pathText, data.solidDeleteCheck and data.associationSupported
//      filled in by RunAboutSettings below (which the main dialog's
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

inline constexpr char kSettingsKey[] = "Software\\ATARI_VELTOR";
inline constexpr char kSolidDeleteKey[] = "Software\\ATARI_VELTOR\\SolidDelete";
inline constexpr char kClassKey[] = "ATARI_VELTOR";
inline constexpr char kShellKey[] = "ATARI_VELTOR\\shell";
inline constexpr char kOpenKey[] = "ATARI_VELTOR\\shell\\open";
inline constexpr char kCommandKey[] = "ATARI_VELTOR\\shell\\open\\command";
inline constexpr char kXfdKey[] = ".XFD";
inline constexpr char kAtrKey[] = ".ATR";
inline constexpr char kClassName[] = "ATARI_VELTOR";
inline constexpr char kClassDescription[] = "Atari disk image file";
// The registry's string buffer, terminator included.
inline constexpr size_t kRegistryTextLimit = 1024;
// The longest command value the association writes.
inline constexpr size_t kCommandTextLimit = 255;

inline constexpr const char* kUnsupportedRegisterText =
    Message(MessageId::kRegisterUnsupported).text;
inline constexpr const char* kUnsupportedUnregisterText =
    Message(MessageId::kUnregisterUnsupported).text;

// True for platform id 1 (the Windows 95/98 family) with major version 4,
// the only hosts the association was ever written for. This Linux program
// reports platform id 0 (PosixEnv::GetOsVersion), so here it is always
// false: the buttons show kUnsupportedRegisterText and the like, and the
// association code below runs only in tests with a made-up version.
bool AssociationSupportedOn(const OsVersion& version);

// True when `subKey` exists under `root`. `text` is replaced only when
// the value exists, is a string and fits kRegistryTextLimit with its
// terminator. An empty `valueName` is the key's default value; the store
// has no named values, so any other name reads as missing.
bool ReadRegistryString(SettingsStore& store, RegistryRoot root, const std::string& subKey,
                        const std::string& valueName, std::string& text);

// The solid-delete setting as start-up reads it: on when the value begins
// with '1'.
bool ReadSolidDeleteSetting(SettingsStore& store);
// Brings the store in line with `on` (written keys, or deleted keys when the
// settings key exists). False when any write or deletion failed.
bool StoreSolidDeleteSetting(SettingsStore& store, bool on);

// The main window's size (client area, pixels) between runs, "WIDTH HEIGHT".
// Not under kSettingsKey: that key is deleted when solid delete goes off.
inline constexpr char kWindowSizeKey[] = "Software\\VELTOR\\WindowSize";
struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};
// The stored size; nullopt when none is stored or it is not two positive
// numbers below 100000.
std::optional<WindowSize> ReadWindowSize(SettingsStore& store);
bool StoreWindowSize(SettingsStore& store, const WindowSize& size);

// The association as registry keys (kClassKey, kAtrKey, kXfdKey, ...) in
// the settings store. It never runs on this platform: AssociationSupportedOn
// is false here, and the window uses the desktop's own association
// (HostEnv::DesktopAssociation) instead. It is kept because it fixes what
// those keys mean in a store: which keys an association is made of, when
// it counts as in place, and what unregistering removes.
//
// The command value written for `path`: path, space, "%1" in quotes.
std::string AssociationCommand(const std::string& path);
// True when every write succeeded. Writes nothing when unsupported or
// when the command value would not fit kCommandTextLimit (a cut value would
// name another program).
bool RegisterAssociation(SettingsStore& store, bool associationSupported, const std::string& path);
// True when no deletion failed. Deletes nothing when unsupported (false).
bool UnregisterAssociation(SettingsStore& store, bool associationSupported);

// What the association part of the dialog shows.
struct AssociationStatus {
  std::string pathText;          // the program path shown
  bool pathEnabled = false;      // that text enabled (greyed otherwise)
  bool registerEnabled = false;  // button "Register now!"
  bool unregisterEnabled = false;  // button "Unregistration!"
  bool operator==(const AssociationStatus&) const = default;
};

// Reads the association from the store and decides the controls.
AssociationStatus RefreshAssociationStatus(SettingsStore& store, bool associationSupported,
                                           const std::string& pathText);
AssociationStatus RefreshAssociationStatus(Platform& ui, const AboutSettingsData& data);

// The two buttons. Each shows its boxes through `ui`; the result is the new
// status to show, or nullopt when the controls stay as they are.
std::optional<AssociationStatus> OnRegisterClicked(Platform& ui, const AboutSettingsData& data);
std::optional<AssociationStatus> OnUnregisterClicked(Platform& ui,
                                                     const AboutSettingsData& data);

// Runs the dialog for `programPath`; on OK takes the check box into
// `solidDelete` and stores it ("Problem with register operation." when that
// fails). Any other end changes nothing.
void RunAboutSettings(Platform& ui, const std::string& programPath, bool associationSupported,
                      bool& solidDelete);

}  // namespace veltor
