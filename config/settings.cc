#include "config/settings.h"
#include "platform/messages.h"

#include <cstdio>

namespace veltor {

bool AssociationSupportedOn(const OsVersion& version) {
  return version.platformId == 1 && version.majorVersion == 4;
}

bool ReadRegistryString(SettingsStore& store, RegistryRoot root, const std::string& subKey,
                        const std::string& valueName, std::string& text) {
  if (!store.KeyExists(root, subKey)) return false;
  if (!valueName.empty()) return true;
  const std::optional<std::string> value = store.ReadDefault(root, subKey);
  if (value && value->size() + 1 <= kRegistryTextLimit) text = *value;
  return true;
}

bool ReadSolidDeleteSetting(SettingsStore& store) {
  std::string text;
  if (!ReadRegistryString(store, RegistryRoot::kCurrentUser, kSolidDeleteKey, "", text)) {
    return false;
  }
  return !text.empty() && text[0] == '1';
}

bool StoreSolidDeleteSetting(SettingsStore& store, bool on) {
  constexpr RegistryRoot kRoot = RegistryRoot::kCurrentUser;
  bool ok = true;
  if (on) {
    ok = store.WriteDefault(kRoot, kSettingsKey, "") && ok;
    ok = store.WriteDefault(kRoot, kSolidDeleteKey, "1") && ok;
    return ok;
  }
  if (!store.KeyExists(kRoot, kSettingsKey)) return true;
  ok = store.DeleteKey(kRoot, kSolidDeleteKey) && ok;
  ok = store.DeleteKey(kRoot, kSettingsKey) && ok;
  return ok;
}

std::optional<WindowSize> ReadWindowSize(SettingsStore& store) {
  std::string text;
  if (!ReadRegistryString(store, RegistryRoot::kCurrentUser, kWindowSizeKey, "", text)) {
    return std::nullopt;
  }
  WindowSize size;
  char rest = 0;
  if (std::sscanf(text.c_str(), "%d %d%c", &size.width, &size.height, &rest) != 2) {
    return std::nullopt;
  }
  constexpr int kLimit = 100000;
  if (size.width <= 0 || size.height <= 0 || size.width >= kLimit || size.height >= kLimit) {
    return std::nullopt;
  }
  return size;
}

bool StoreWindowSize(SettingsStore& store, const WindowSize& size) {
  return store.WriteDefault(RegistryRoot::kCurrentUser, kWindowSizeKey,
                            std::to_string(size.width) + " " + std::to_string(size.height));
}

std::string AssociationCommand(const std::string& path) { return path + " \"%1\""; }

bool RegisterAssociation(SettingsStore& store, bool associationSupported, const std::string& path) {
  if (!associationSupported) return false;
  const std::string command = AssociationCommand(path);
  if (command.size() > kCommandTextLimit) return false;
  constexpr RegistryRoot kRoot = RegistryRoot::kClassesRoot;
  bool ok = true;
  ok = store.WriteDefault(kRoot, kClassKey, kClassDescription) && ok;
  ok = store.WriteDefault(kRoot, kShellKey, "") && ok;
  ok = store.WriteDefault(kRoot, kOpenKey, "") && ok;
  ok = store.WriteDefault(kRoot, kCommandKey, command) && ok;
  if (!ok) return false;
  if (!store.WriteDefault(kRoot, kXfdKey, kClassName)) return false;
  return store.WriteDefault(kRoot, kAtrKey, kClassName);
}

namespace {

// The extension key holds exactly our class name.
bool ExtensionIsOurs(SettingsStore& store, const char* key) {
  std::string text;
  return ReadRegistryString(store, RegistryRoot::kClassesRoot, key, "", text) &&
         text == kClassName;
}

}  // namespace

bool UnregisterAssociation(SettingsStore& store, bool associationSupported) {
  if (!associationSupported) return false;
  constexpr RegistryRoot kRoot = RegistryRoot::kClassesRoot;
  bool ok = true;
  for (const char* ext : {kXfdKey, kAtrKey}) {
    if (ExtensionIsOurs(store, ext)) ok = store.DeleteKey(kRoot, ext) && ok;
  }
  for (const char* key : {kCommandKey, kOpenKey, kShellKey, kClassKey}) {
    ok = store.DeleteKey(kRoot, key) && ok;
  }
  return ok;
}

AssociationStatus RefreshAssociationStatus(SettingsStore& store, bool associationSupported,
                                           const std::string& pathText) {
  AssociationStatus status;
  if (!associationSupported) {
    status.pathText = kUnsupportedRegisterText;
    status.pathEnabled = true;
    return status;
  }
  std::string command;
  const bool haveCommand =
      ReadRegistryString(store, RegistryRoot::kClassesRoot, kCommandKey, "", command);
  // Drop the ` "%1"` that registration appends.
  if (command.size() > 6) command.resize(command.size() - 5);
  const bool inPlace = ExtensionIsOurs(store, kXfdKey) && ExtensionIsOurs(store, kAtrKey) &&
                       haveCommand && command == pathText;
  status.pathText = pathText;
  status.pathEnabled = inPlace;
  status.registerEnabled = !inPlace;
  status.unregisterEnabled = inPlace;
  return status;
}

namespace {

// The controls for the desktop's own association.
AssociationStatus DesktopStatus(const AssociationState& state) {
  AssociationStatus status;
  status.pathText = state.text;
  status.pathEnabled = state.inPlace;
  status.registerEnabled = !state.inPlace;
  // Whatever of ours is there can be removed, also a registration for
  // another copy of the program.
  status.unregisterEnabled = state.ours;
  return status;
}

}  // namespace

AssociationStatus RefreshAssociationStatus(Platform& ui, const AboutSettingsData& data) {
  if (FileAssociation* desktop = ui.DesktopAssociation()) {
    return DesktopStatus(desktop->Query(data.pathText));
  }
  return RefreshAssociationStatus(ui.Settings(), data.associationSupported, data.pathText);
}

// The desktop's own association comes first: the window always has one.
// Without it, `associationSupported` is false on this platform (see
// AssociationSupportedOn) and the buttons only say that the association is
// to be made by hand. The branches that write or delete the registry keys
// are kept for what those keys mean in the store (settings.h); they never
// run here, only in tests that pose as a Windows 95/98 host.
std::optional<AssociationStatus> OnRegisterClicked(Platform& ui, const AboutSettingsData& data) {
  if (FileAssociation* desktop = ui.DesktopAssociation()) {
    if (!desktop->Register(data.pathText)) {
      ShowBox(ui, MessageId::kRegistrationError, {data.pathText});
      return std::nullopt;
    }
    return RefreshAssociationStatus(ui, data);
  }
  if (!data.associationSupported) {
    ShowBox(ui, MessageId::kRegisterUnsupported);
    return std::nullopt;
  }
  if (!RegisterAssociation(ui.Settings(), true, data.pathText)) {
    ShowBox(ui, MessageId::kRegistrationError, {data.pathText});
    return std::nullopt;
  }
  return RefreshAssociationStatus(ui, data);
}

std::optional<AssociationStatus> OnUnregisterClicked(Platform& ui,
                                                     const AboutSettingsData& data) {
  if (FileAssociation* desktop = ui.DesktopAssociation()) {
    if (!desktop->Unregister()) {
      ShowBox(ui, MessageId::kUnregistrationError, {data.pathText});
      return std::nullopt;
    }
    return RefreshAssociationStatus(ui, data);
  }
  if (!data.associationSupported) {
    ShowBox(ui, MessageId::kUnregisterUnsupported);
    return std::nullopt;
  }
  if (!UnregisterAssociation(ui.Settings(), true)) {
    ShowBox(ui, MessageId::kUnregistrationError, {data.pathText});
    return std::nullopt;
  }
  return RefreshAssociationStatus(ui, data);
}

void RunAboutSettings(Platform& ui, const std::string& programPath, bool associationSupported,
                      bool& solidDelete) {
  AboutSettingsData data;
  data.pathText = programPath;
  data.solidDeleteCheck = solidDelete;
  // The desktop's own mechanism works where the registry's doesn't.
  data.associationSupported = associationSupported || ui.DesktopAssociation() != nullptr;
  if (ui.ShowAboutSettingsDialog(data) != DialogResult::kOk) return;
  solidDelete = data.solidDeleteCheck;
  if (!StoreSolidDeleteSetting(ui.Settings(), solidDelete)) {
    ShowBox(ui, MessageId::kSettingsStoreFailed);
  }
}

}  // namespace veltor
