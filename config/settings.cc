/*
 * Reads and writes two settings as text in a SettingsStore and works out what the association
 * controls of the settings dialog show. Values that are absent or malformed read as off or as no
 * size, so callers need no error path for them. The association functions ask the platform for its
 * desktop association on each call and fall back to a fixed text when it has none. After a
 * successful click the status is queried afresh.
 */
#include "config/settings.h"
#include "platform/messages.h"

#include <cstdio>

namespace veltor {

bool ReadSolidDeleteSetting(SettingsStore& store) {
  const std::optional<std::string> text = store.Read(kSolidDeleteKey);
  return text && !text->empty() && (*text)[0] == '1';
}

bool StoreSolidDeleteSetting(SettingsStore& store, bool on) {
  // Off is stored as an absent key, which ReadSolidDeleteSetting reads as off.
  return on ? store.Write(kSolidDeleteKey, "1") : store.Remove(kSolidDeleteKey);
}

std::optional<WindowSize> ReadWindowSize(SettingsStore& store) {
  const std::optional<std::string> text = store.Read(kWindowSizeKey);
  if (!text) return std::nullopt;
  WindowSize size;
  char rest = 0;
  // The trailing %c catches anything after the second number: "612 840" converts 2 items, "612 840
  // 1" converts 3 and is refused. Even a trailing blank makes it 3.
  if (std::sscanf(text->c_str(), "%d %d%c", &size.width, &size.height, &rest) != 2) {
    return std::nullopt;
  }
  constexpr int kLimit = 100000;
  if (size.width <= 0 || size.height <= 0 || size.width >= kLimit || size.height >= kLimit) {
    return std::nullopt;
  }
  return size;
}

bool StoreWindowSize(SettingsStore& store, const WindowSize& size) {
  return store.Write(kWindowSizeKey,
                     std::to_string(size.width) + " " + std::to_string(size.height));
}

namespace {

// The controls for the desktop's own association.
AssociationStatus DesktopStatus(const AssociationState& state) {
  AssociationStatus status;
  status.pathText = state.text;
  // Path text and register button are opposites: registering is offered only while this program
  // isn't the one in place.
  status.pathEnabled = state.inPlace;
  status.registerEnabled = !state.inPlace;
  // Whatever of ours is there can be removed, also a registration for
  // another copy of the program.
  status.unregisterEnabled = state.ours;
  return status;
}

// Without the desktop's association (a host that has none) the buttons
// only say that the association is to be made by hand.
AssociationStatus UnsupportedStatus() {
  // Both button flags keep their default of false.
  AssociationStatus status;
  status.pathText = kUnsupportedRegisterText;
  status.pathEnabled = true;
  return status;
}

}  // namespace

AssociationStatus RefreshAssociationStatus(Platform& ui, const AboutSettingsData& data) {
  if (FileAssociation* desktop = ui.DesktopAssociation()) {
    return DesktopStatus(desktop->Query(data.pathText));
  }
  return UnsupportedStatus();
}

std::optional<AssociationStatus> OnRegisterClicked(Platform& ui, const AboutSettingsData& data) {
  FileAssociation* desktop = ui.DesktopAssociation();
  if (!desktop) {
    ShowBox(ui, MessageId::kRegisterUnsupported);
    return std::nullopt;
  }
  if (!desktop->Register(data.pathText)) {
    ShowBox(ui, MessageId::kRegistrationError, {data.pathText});
    return std::nullopt;
  }
  // Asks the desktop again instead of assuming the outcome, so the controls show what it now
  // reports.
  return RefreshAssociationStatus(ui, data);
}

std::optional<AssociationStatus> OnUnregisterClicked(Platform& ui,
                                                     const AboutSettingsData& data) {
  FileAssociation* desktop = ui.DesktopAssociation();
  if (!desktop) {
    ShowBox(ui, MessageId::kUnregisterUnsupported);
    return std::nullopt;
  }
  if (!desktop->Unregister()) {
    ShowBox(ui, MessageId::kUnregistrationError, {data.pathText});
    return std::nullopt;
  }
  return RefreshAssociationStatus(ui, data);
}

void RunAboutSettings(Platform& ui, const std::string& programPath, bool& solidDelete) {
  AboutSettingsData data;
  data.pathText = programPath;
  data.solidDeleteCheck = solidDelete;
  data.associationSupported = ui.DesktopAssociation() != nullptr;
  if (ui.ShowAboutSettingsDialog(data) != DialogResult::kOk) return;
  // The caller's flag takes the choice before it is stored, so it holds for this run even when
  // storing fails and the box appears.
  solidDelete = data.solidDeleteCheck;
  if (!StoreSolidDeleteSetting(ui.Settings(), solidDelete)) {
    ShowBox(ui, MessageId::kSettingsStoreFailed);
  }
}

}  // namespace veltor
