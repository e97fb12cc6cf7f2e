#include "config/settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "tests/support/scripted_platform.h"

namespace veltor::test {
namespace {

constexpr RegistryRoot kCU = RegistryRoot::kCurrentUser;
constexpr RegistryRoot kCR = RegistryRoot::kClassesRoot;
const std::string kPath = "/usr/lib/veltor/veltor";

// A store that logs every change and fails the writes and deletions it is
// told to.
class RecordingStore : public MemorySettingsStore {
 public:
  bool WriteDefault(RegistryRoot root, const std::string& key, const std::string& value) override {
    log.push_back("write " + key);
    if (failWrite.count(key)) return false;
    return MemorySettingsStore::WriteDefault(root, key, value);
  }
  bool DeleteKey(RegistryRoot root, const std::string& key) override {
    log.push_back("delete " + key);
    if (failDelete.count(key)) return false;
    return MemorySettingsStore::DeleteKey(root, key);
  }
  std::vector<std::string> log;
  std::set<std::string> failWrite, failDelete;
};

void PutRegistered(MemorySettingsStore& s, const std::string& path) {
  s.WriteDefault(kCR, kClassKey, kClassDescription);
  s.WriteDefault(kCR, kShellKey, "");
  s.WriteDefault(kCR, kOpenKey, "");
  s.WriteDefault(kCR, kCommandKey, AssociationCommand(path));
  s.WriteDefault(kCR, kXfdKey, kClassName);
  s.WriteDefault(kCR, kAtrKey, kClassName);
}

TEST(Settings, AssociationSupportedOnlyOnPlatformOneVersionFour) {
  const struct {
    OsVersion v;
    bool supported;
  } cases[] = {{{1, 4}, true}, {{2, 4}, false}, {{1, 5}, false}, {{0, 6}, false}, {{2, 5}, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(AssociationSupportedOn(c.v), c.supported)
        << c.v.platformId << "." << c.v.majorVersion;
  }
}

TEST(Settings, ReadRegistryStringReplacesTextOnlyForAFittingString) {
  const struct {
    const char* name;
    std::function<void(MemorySettingsStore&)> setup;
    std::string valueName;
    bool result;
    std::string text;
  } cases[] = {
      {"missing key", [](MemorySettingsStore&) {}, "", false, "old"},
      {"string", [](MemorySettingsStore& s) { s.WriteDefault(kCU, "K", "new"); }, "", true, "new"},
      {"empty string", [](MemorySettingsStore& s) { s.WriteDefault(kCU, "K", ""); }, "", true, ""},
      {"other type", [](MemorySettingsStore& s) { s.PutNonString(kCU, "K"); }, "", true, "old"},
      {"1023 bytes fit",
       [](MemorySettingsStore& s) { s.WriteDefault(kCU, "K", std::string(1023, 'x')); }, "", true,
       std::string(1023, 'x')},
      {"1024 bytes do not",
       [](MemorySettingsStore& s) { s.WriteDefault(kCU, "K", std::string(1024, 'x')); }, "", true,
       "old"},
      {"named value", [](MemorySettingsStore& s) { s.WriteDefault(kCU, "K", "new"); }, "Name", true,
       "old"},
      {"other root", [](MemorySettingsStore& s) { s.WriteDefault(kCR, "K", "new"); }, "", false,
       "old"},
  };
  for (const auto& c : cases) {
    MemorySettingsStore store;
    c.setup(store);
    std::string text = "old";
    EXPECT_EQ(ReadRegistryString(store, kCU, "K", c.valueName, text), c.result) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
  }
}

TEST(Settings, SolidDeleteAtStartUp) {
  const struct {
    const char* name;
    std::function<void(MemorySettingsStore&)> setup;
    bool on;
  } cases[] = {
      {"no key", [](MemorySettingsStore&) {}, false},
      {"1", [](MemorySettingsStore& s) { s.WriteDefault(kCU, kSolidDeleteKey, "1"); }, true},
      {"10", [](MemorySettingsStore& s) { s.WriteDefault(kCU, kSolidDeleteKey, "10"); }, true},
      {"0", [](MemorySettingsStore& s) { s.WriteDefault(kCU, kSolidDeleteKey, "0"); }, false},
      {"empty", [](MemorySettingsStore& s) { s.WriteDefault(kCU, kSolidDeleteKey, ""); }, false},
      {"not a string", [](MemorySettingsStore& s) { s.PutNonString(kCU, kSolidDeleteKey); }, false},
      {"other root", [](MemorySettingsStore& s) { s.WriteDefault(kCR, kSolidDeleteKey, "1"); },
       false},
  };
  for (const auto& c : cases) {
    MemorySettingsStore store;
    c.setup(store);
    EXPECT_EQ(ReadSolidDeleteSetting(store), c.on) << c.name;
  }
}

TEST(Settings, WindowSizeRoundTripsAndBadValuesCountAsNone) {
  MemorySettingsStore store;
  EXPECT_EQ(ReadWindowSize(store), std::nullopt) << "nothing stored";
  ASSERT_TRUE(StoreWindowSize(store, {612, 840}));
  EXPECT_EQ(ReadWindowSize(store), (WindowSize{612, 840}));
  // Solid delete off deletes its own key; the size stays.
  ASSERT_TRUE(StoreSolidDeleteSetting(store, true));
  ASSERT_TRUE(StoreSolidDeleteSetting(store, false));
  EXPECT_EQ(ReadWindowSize(store), (WindowSize{612, 840}));
  for (const char* bad : {"", "612", "612 x", "0 840", "-5 840", "612 840 1", "612 100000"}) {
    ASSERT_TRUE(store.WriteDefault(kCU, kWindowSizeKey, bad));
    EXPECT_EQ(ReadWindowSize(store), std::nullopt) << "'" << bad << "'";
  }
}

// The desktop's association as the dialog sees it: a state to report and
// buttons that succeed or fail.
class FakeAssociation : public FileAssociation {
 public:
  AssociationState Query(const std::string& programPath) override {
    queried.push_back(programPath);
    return state;
  }
  bool Register(const std::string& programPath) override {
    registered.push_back(programPath);
    return succeed;
  }
  bool Unregister() override {
    ++unregistered;
    return succeed;
  }
  AssociationState state;
  bool succeed = true;
  std::vector<std::string> queried, registered;
  int unregistered = 0;
};

TEST(Settings, TheDesktopsAssociationDrivesTheControlsAndButtons) {
  FakeAssociation desktop;
  ScriptedPlatform ui;
  ui.desktopAssociation = &desktop;
  AboutSettingsData data;
  data.pathText = kPath;
  struct Row {
    const char* what;
    AssociationState state;
    AssociationStatus expected;
  } rows[] = {
      {"nothing", {false, false, "none"}, {"none", false, true, false}},
      {"another copy", {true, false, "other"}, {"other", false, true, true}},
      {"in place", {true, true, "ours"}, {"ours", true, false, true}},
  };
  for (const Row& r : rows) {
    desktop.state = r.state;
    EXPECT_EQ(RefreshAssociationStatus(ui, data), r.expected) << r.what;
  }
  desktop.state = {true, true, "ours"};
  EXPECT_EQ(OnRegisterClicked(ui, data), (AssociationStatus{"ours", true, false, true}));
  EXPECT_EQ(desktop.registered, std::vector<std::string>{kPath});
  EXPECT_EQ(OnUnregisterClicked(ui, data), (AssociationStatus{"ours", true, false, true}));
  EXPECT_EQ(desktop.unregistered, 1);
  EXPECT_TRUE(ui.boxes.empty()) << "no box on success, none of the unsupported texts";

  desktop.succeed = false;
  ui.Then(Answer::kOk).Then(Answer::kOk);
  EXPECT_EQ(OnRegisterClicked(ui, data), std::nullopt);
  EXPECT_EQ(OnUnregisterClicked(ui, data), std::nullopt);
  EXPECT_EQ(ui.boxes, (std::vector<Box>{{kPath, "Registration ERROR", Icon::kError, Buttons::kOk},
                                        {kPath, "Unregistration ERROR", Icon::kError,
                                         Buttons::kOk}}));

  // The dialog is told the association works, whatever the OS test says.
  ui.aboutResults.push_back(DialogResult::kCancel);
  bool solid = false;
  RunAboutSettings(ui, kPath, false, solid);
  ASSERT_EQ(ui.aboutDialogs.size(), 1u);
  EXPECT_TRUE(ui.aboutDialogs[0].associationSupported);
}

TEST(Settings, RefreshAssociationStatusEdges) {
  const AssociationStatus notInPlace{kPath, false, true, false};
  const AssociationStatus inPlace{kPath, true, false, true};
  const struct {
    const char* name;
    std::function<void(MemorySettingsStore&)> setup;
    bool supported;
    std::string pathText;
    AssociationStatus expected;
  } cases[] = {
      {"fresh system", [](MemorySettingsStore&) {}, true, kPath, notInPlace},
      {"registered here", [](MemorySettingsStore& s) { PutRegistered(s, kPath); }, true, kPath,
       inPlace},
      {"registered elsewhere",
       [](MemorySettingsStore& s) { PutRegistered(s, "/opt/veltor/veltor"); }, true, kPath,
       notInPlace},
      {"registered in another case",
       [](MemorySettingsStore& s) { PutRegistered(s, "/USR/lib/veltor/veltor"); }, true, kPath,
       notInPlace},
      {".ATR names another class",
       [](MemorySettingsStore& s) {
         PutRegistered(s, kPath);
         s.WriteDefault(kCR, kAtrKey, "OtherApp");
       },
       true, kPath, notInPlace},
      {".XFD missing",
       [](MemorySettingsStore& s) {
         PutRegistered(s, kPath);
         s.DeleteKey(kCR, kXfdKey);
       },
       true, kPath, notInPlace},
      {"command of another type",
       [](MemorySettingsStore& s) {
         PutRegistered(s, kPath);
         s.PutNonString(kCR, kCommandKey);
       },
       true, kPath, notInPlace},
      {"6-character command compared whole",
       [](MemorySettingsStore& s) {
         PutRegistered(s, "abcdef");
         s.WriteDefault(kCR, kCommandKey, "abcdef");
       },
       true, "abcdef", {"abcdef", true, false, true}},
      {"6-character command with its tail is not cut",
       [](MemorySettingsStore& s) {
         PutRegistered(s, "a");
         s.WriteDefault(kCR, kCommandKey, "a \"%1\"");
       },
       true, "a", {"a", false, true, false}},
      {"7-character command loses its tail",
       [](MemorySettingsStore& s) { PutRegistered(s, "ab"); }, true, "ab",
       {"ab", true, false, true}},
      {"unsupported system", [](MemorySettingsStore& s) { PutRegistered(s, kPath); }, false,
       kPath, {kUnsupportedRegisterText, true, false, false}},
  };
  for (const auto& c : cases) {
    MemorySettingsStore store;
    c.setup(store);
    const AssociationStatus got = RefreshAssociationStatus(store, c.supported, c.pathText);
    EXPECT_EQ(got.pathText, c.expected.pathText) << c.name;
    EXPECT_EQ(got.pathEnabled, c.expected.pathEnabled) << c.name;
    EXPECT_EQ(got.registerEnabled, c.expected.registerEnabled) << c.name;
    EXPECT_EQ(got.unregisterEnabled, c.expected.unregisterEnabled) << c.name;
  }
}

TEST(Settings, RegisterWritesInOrderAndStopsAtTheRightPlace) {
  const std::vector<std::string> all = {
      std::string("write ") + kClassKey, std::string("write ") + kShellKey,
      std::string("write ") + kOpenKey,  std::string("write ") + kCommandKey,
      std::string("write ") + kXfdKey,   std::string("write ") + kAtrKey};
  const struct {
    const char* name;
    bool supported;
    std::string path;
    std::set<std::string> failWrite;
    bool result;
    std::vector<std::string> log;
  } cases[] = {
      {"all written", true, kPath, {}, true, all},
      {"unsupported", false, kPath, {}, false, {}},
      {"a class key fails: all four tried, no extension",
       true, kPath, {kShellKey}, false, {all.begin(), all.begin() + 4}},
      {".XFD fails: no .ATR", true, kPath, {kXfdKey}, false, {all.begin(), all.begin() + 5}},
      {".ATR fails", true, kPath, {kAtrKey}, false, all},
      {"251-character path does not fit", true, std::string(251, 'p'), {}, false, {}},
      {"250-character path fits", true, std::string(250, 'p'), {}, true, all},
  };
  for (const auto& c : cases) {
    RecordingStore store;
    store.failWrite = c.failWrite;
    EXPECT_EQ(RegisterAssociation(store, c.supported, c.path), c.result) << c.name;
    EXPECT_EQ(store.log, c.log) << c.name;
    if (c.result) {
      EXPECT_EQ(store.ReadDefault(kCR, kCommandKey), c.path + " \"%1\"") << c.name;
      EXPECT_EQ(store.ReadDefault(kCR, kClassKey), "Atari disk image file") << c.name;
      EXPECT_EQ(store.ReadDefault(kCR, kAtrKey), "ATARI_VELTOR") << c.name;
      EXPECT_EQ(RefreshAssociationStatus(store, true, c.path).unregisterEnabled, true) << c.name;
    }
  }
}

TEST(Settings, UnregisterDeletesOnlyOurExtensionsAndTriesEveryClassKey) {
  const std::string dx = std::string("delete ") + kXfdKey, da = std::string("delete ") + kAtrKey;
  const std::vector<std::string> classKeys = {
      std::string("delete ") + kCommandKey, std::string("delete ") + kOpenKey,
      std::string("delete ") + kShellKey, std::string("delete ") + kClassKey};
  auto with = [&](std::vector<std::string> head) {
    head.insert(head.end(), classKeys.begin(), classKeys.end());
    return head;
  };
  const struct {
    const char* name;
    bool supported;
    std::function<void(MemorySettingsStore&)> setup;
    bool result;
    std::vector<std::string> log;
    std::vector<std::string> left;  // keys under HKCR afterwards
  } cases[] = {
      {"registered", true, [](MemorySettingsStore& s) { PutRegistered(s, kPath); }, true,
       with({dx, da}), {}},
      {".ATR names another class", true,
       [](MemorySettingsStore& s) {
         PutRegistered(s, kPath);
         s.WriteDefault(kCR, kAtrKey, "OtherApp");
       },
       true, with({dx}), {kAtrKey}},
      {"the case of the class name counts", true,
       [](MemorySettingsStore& s) {
         PutRegistered(s, kPath);
         s.WriteDefault(kCR, kXfdKey, "atari_veltor");
       },
       true, with({da}), {kXfdKey}},
      {"command already gone", true,
       [](MemorySettingsStore& s) {
         PutRegistered(s, kPath);
         s.DeleteKey(kCR, kCommandKey);
       },
       false, with({dx, da}), {}},
      {"nothing registered", true, [](MemorySettingsStore&) {}, false, with({}), {}},
      {"unsupported", false, [](MemorySettingsStore& s) { PutRegistered(s, kPath); }, false, {},
       {kClassKey, kShellKey, kOpenKey, kCommandKey, kXfdKey, kAtrKey}},
  };
  for (const auto& c : cases) {
    RecordingStore store;
    c.setup(store);
    store.log.clear();
    EXPECT_EQ(UnregisterAssociation(store, c.supported), c.result) << c.name;
    EXPECT_EQ(store.log, c.log) << c.name;
    std::set<std::string> left;
    for (const auto& [key, value] : store.Keys()) left.insert(key.second);
    EXPECT_EQ(left, std::set<std::string>(c.left.begin(), c.left.end())) << c.name;
  }
}

TEST(Settings, ButtonsShowTheirBoxesAndReturnTheNewState) {
  const AboutSettingsData supported{kPath, false, true};
  const AboutSettingsData unsupported{kPath, false, false};
  using Click = std::optional<AssociationStatus> (*)(Platform&, const AboutSettingsData&);
  const struct {
    const char* name;
    Click click;
    AboutSettingsData data;
    bool registeredBefore;
    std::set<std::string> failWrite;
    std::vector<Box> boxes;
    std::optional<AssociationStatus> result;
  } cases[] = {
      {"register", OnRegisterClicked, supported, false, {}, {},
       AssociationStatus{kPath, true, false, true}},
      {"register fails", OnRegisterClicked, supported, false, {kCommandKey},
       {{kPath, "Registration ERROR", Icon::kError, Buttons::kOk}}, std::nullopt},
      {"register unsupported", OnRegisterClicked, unsupported, false, {},
       {{kUnsupportedRegisterText, "Unsupported", Icon::kError, Buttons::kOk}}, std::nullopt},
      {"unregister", OnUnregisterClicked, supported, true, {}, {},
       AssociationStatus{kPath, false, true, false}},
      {"unregister of nothing fails", OnUnregisterClicked, supported, false, {},
       {{kPath, "Unregistration ERROR", Icon::kError, Buttons::kOk}}, std::nullopt},
      {"unregister unsupported", OnUnregisterClicked, unsupported, true, {},
       {{kUnsupportedUnregisterText, "Unsupported", Icon::kError, Buttons::kOk}}, std::nullopt},
  };
  for (const auto& c : cases) {
    ScriptedPlatform ui;
    auto store = std::make_unique<RecordingStore>();
    if (c.registeredBefore) PutRegistered(*store, kPath);
    store->failWrite = c.failWrite;
    ui.SetSettingsStore(std::move(store));
    for (size_t i = 0; i < c.boxes.size(); ++i) ui.Then(Answer::kOk);
    EXPECT_EQ(c.click(ui, c.data), c.result) << c.name;
    EXPECT_EQ(ui.boxes, c.boxes) << c.name;
  }
}

TEST(Settings, AboutSettingsStoresTheCheckBoxOnOkOnly) {
  const std::string kProblem = "Problem with register operation.";
  const struct {
    const char* name;
    std::function<void(MemorySettingsStore&)> setup;
    bool before;
    DialogResult result;
    bool check;
    std::set<std::string> failWrite;
    bool after;
    std::vector<Box> boxes;
    std::set<std::string> keys;  // under HKCU afterwards
  } cases[] = {
      {"on", [](MemorySettingsStore&) {}, false, DialogResult::kOk, true, {}, true, {},
       {kSettingsKey, kSolidDeleteKey}},
      {"on again rewrites", [](MemorySettingsStore& s) { s.WriteDefault(kCU, kSolidDeleteKey, "0"); },
       true, DialogResult::kOk, true, {}, true, {}, {kSettingsKey, kSolidDeleteKey}},
      {"off without the settings key", [](MemorySettingsStore&) {}, false, DialogResult::kOk,
       false, {}, false, {}, {}},
      {"off with both keys",
       [](MemorySettingsStore& s) {
         s.WriteDefault(kCU, kSettingsKey, "");
         s.WriteDefault(kCU, kSolidDeleteKey, "1");
       },
       true, DialogResult::kOk, false, {}, false, {}, {}},
      {"off without the SolidDelete key",
       [](MemorySettingsStore& s) { s.WriteDefault(kCU, kSettingsKey, ""); }, false,
       DialogResult::kOk, false, {}, false, {{kProblem, "Error", Icon::kNone, Buttons::kOk}}, {}},
      {"on with a failed write", [](MemorySettingsStore&) {}, false, DialogResult::kOk, true,
       {kSettingsKey}, true, {{kProblem, "Error", Icon::kNone, Buttons::kOk}}, {kSolidDeleteKey}},
      {"cancel after ticking", [](MemorySettingsStore&) {}, false, DialogResult::kCancel, true, {},
       false, {}, {}},
  };
  for (const auto& c : cases) {
    ScriptedPlatform ui;
    auto store = std::make_unique<RecordingStore>();
    c.setup(*store);
    store->failWrite = c.failWrite;
    RecordingStore* s = store.get();
    ui.SetSettingsStore(std::move(store));
    ui.aboutResults.push_back(c.result);
    ui.aboutAnswers.push_back({kPath, c.check, false});
    for (size_t i = 0; i < c.boxes.size(); ++i) ui.Then(Answer::kOk);
    bool solidDelete = c.before;
    RunAboutSettings(ui, kPath, false, solidDelete);
    EXPECT_EQ(solidDelete, c.after) << c.name;
    EXPECT_EQ(ui.boxes, c.boxes) << c.name;
    ASSERT_EQ(ui.aboutDialogs.size(), 1u) << c.name;
    EXPECT_EQ(ui.aboutDialogs[0].pathText, kPath) << c.name;
    EXPECT_EQ(ui.aboutDialogs[0].solidDeleteCheck, c.before) << c.name;
    std::set<std::string> keys;
    for (const auto& [key, value] : s->Keys()) {
      if (key.first == kCU) keys.insert(key.second);
    }
    EXPECT_EQ(keys, c.keys) << c.name;
    EXPECT_EQ(ReadSolidDeleteSetting(*s), c.after) << c.name;
  }
}

}  // namespace
}  // namespace veltor::test
