/*
 * Tests the stored settings and the association controls against in-memory stores, a fake desktop
 * association and a scripted platform. The platform is loaded with dialog results and box answers
 * before a call, and afterwards the tests compare the boxes and dialogs it recorded. The last test
 * uses real files in a temporary folder to check that settings in an older format still read and
 * stay changed once rewritten.
 */
#include "config/settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "platform/file_settings_store.h"
#include "tests/support/fake_association.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/temp_dir.h"

namespace veltor::test {
namespace {

const std::string kPath = "/usr/lib/veltor/veltor";

// A store that logs every change and fails the writes and removals it is
// told to.
class RecordingStore : public MemorySettingsStore {
 public:
  bool Write(const std::string& key, const std::string& value) override {
    log.push_back("write " + key);
    // Fails before the base class is reached, so the stored values stay as they were, which the
    // failure rows below rely on.
    if (failWrite.count(key)) return false;
    return MemorySettingsStore::Write(key, value);
  }
  bool Remove(const std::string& key) override {
    log.push_back("remove " + key);
    if (failRemove.count(key)) return false;
    return MemorySettingsStore::Remove(key);
  }
  std::vector<std::string> log;
  // Keys whose write or removal is to fail. Both are empty at first, so a new store accepts
  // everything.
  std::set<std::string> failWrite, failRemove;
};

TEST(Settings, SolidDeleteAtStartUp) {
  // Only the first character counts, so "10" reads as on. The "another key" row shows that a key
  // which merely begins with the right name isn't taken for it.
  const struct {
    const char* name;
    std::function<void(MemorySettingsStore&)> setup;
    bool on;
  } cases[] = {
      {"no key", [](MemorySettingsStore&) {}, false},
      {"1", [](MemorySettingsStore& s) { s.Write(kSolidDeleteKey, "1"); }, true},
      {"10", [](MemorySettingsStore& s) { s.Write(kSolidDeleteKey, "10"); }, true},
      {"0", [](MemorySettingsStore& s) { s.Write(kSolidDeleteKey, "0"); }, false},
      {"empty", [](MemorySettingsStore& s) { s.Write(kSolidDeleteKey, ""); }, false},
      {"another key", [](MemorySettingsStore& s) { s.Write("solid-delete-x", "1"); }, false},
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
  // Switching off must remove one key and not clear the store, so the size is read once more
  // afterwards.
  ASSERT_TRUE(StoreSolidDeleteSetting(store, false));
  EXPECT_EQ(ReadWindowSize(store), (WindowSize{612, 840}));
  // The values fail at different steps: "", "612" and "612 x" yield fewer than two numbers, "612
  // 840 1" has text left over, "0 840" and "-5 840" aren't positive, and "612 100000" hits the
  // limit, which is itself excluded.
  for (const char* bad : {"", "612", "612 x", "0 840", "-5 840", "612 840 1", "612 100000"}) {
    ASSERT_TRUE(store.Write(kWindowSizeKey, bad));
    EXPECT_EQ(ReadWindowSize(store), std::nullopt) << "'" << bad << "'";
  }
}

TEST(Settings, TheDesktopsAssociationDrivesTheControlsAndButtons) {
  FakeAssociation desktop;
  ScriptedPlatform ui;
  ui.desktopAssociation = &desktop;
  AboutSettingsData data;
  data.pathText = kPath;
  // The state holds `ours`, `inPlace` and the text, in that order. The "another copy" row is ours
  // but not in place, the one case where both buttons are enabled: it can be replaced by this copy
  // or removed.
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
  // This fake isn't told to let clicks change its state, so both clicks return the same status.
  // What counts here is that each call reached the desktop, once and with the right path.
  desktop.state = {true, true, "ours"};
  EXPECT_EQ(OnRegisterClicked(ui, data), (AssociationStatus{"ours", true, false, true}));
  EXPECT_EQ(desktop.registered, std::vector<std::string>{kPath});
  EXPECT_EQ(OnUnregisterClicked(ui, data), (AssociationStatus{"ours", true, false, true}));
  EXPECT_EQ(desktop.unregistered, 1);
  EXPECT_TRUE(ui.boxes.empty()) << "no box on success, none of the unsupported texts";

  desktop.succeed = false;
  // One answer for each of the two error boxes that the failing clicks show.
  ui.Then(Answer::kOk).Then(Answer::kOk);
  EXPECT_EQ(OnRegisterClicked(ui, data), std::nullopt);
  EXPECT_EQ(OnUnregisterClicked(ui, data), std::nullopt);
  EXPECT_EQ(ui.boxes, (std::vector<Box>{{kPath, "Registration ERROR", Icon::kError, Buttons::kOk},
                                        {kPath, "Unregistration ERROR", Icon::kError,
                                         Buttons::kOk}}));

  // The dialog is told the association works where the desktop has one.
  ui.aboutResults.push_back(DialogResult::kCancel);
  // Both runs end in cancel, so nothing is stored. They only record the data that the dialog was
  // given.
  bool solid = false;
  RunAboutSettings(ui, kPath, solid);
  // The same platform now has no desktop association, so the second recorded dialog must have the
  // flag off.
  ui.desktopAssociation = nullptr;
  ui.aboutResults.push_back(DialogResult::kCancel);
  RunAboutSettings(ui, kPath, solid);
  ASSERT_EQ(ui.aboutDialogs.size(), 2u);
  EXPECT_TRUE(ui.aboutDialogs[0].associationSupported);
  EXPECT_FALSE(ui.aboutDialogs[1].associationSupported);
}

TEST(Settings, ButtonsShowTheirBoxesAndReturnTheNewState) {
  // The last field says the association is supported, also in the rows without a desktop. The
  // click functions ask the platform and not this flag, so those rows still expect the
  // "Unsupported" box.
  const AboutSettingsData data{kPath, false, true};
  const AssociationState registered{true, true, kPath};
  const AssociationState nothing{false, false, "none"};
  using Click = std::optional<AssociationStatus> (*)(Platform&, const AboutSettingsData&);
  // In the rows that succeed, `result` differs from `before`: registering goes from "none" to the
  // path in place, and unregistering goes back. A status taken before the click would fail them.
  const struct {
    const char* name;
    Click click;
    bool desktop;  // the host has the desktop's association
    AssociationState before;
    bool succeed;
    std::vector<Box> boxes;
    std::optional<AssociationStatus> result;
  } cases[] = {
      {"register", OnRegisterClicked, true, nothing, true, {},
       AssociationStatus{kPath, true, false, true}},
      {"register fails", OnRegisterClicked, true, nothing, false,
       {{kPath, "Registration ERROR", Icon::kError, Buttons::kOk}}, std::nullopt},
      {"register unsupported", OnRegisterClicked, false, nothing, true,
       {{kUnsupportedRegisterText, "Unsupported", Icon::kError, Buttons::kOk}}, std::nullopt},
      {"unregister", OnUnregisterClicked, true, registered, true, {},
       AssociationStatus{"none", false, true, false}},
      {"unregister fails", OnUnregisterClicked, true, registered, false,
       {{kPath, "Unregistration ERROR", Icon::kError, Buttons::kOk}}, std::nullopt},
      {"unregister unsupported", OnUnregisterClicked, false, registered, true,
       {{kUnsupportedUnregisterText, "Unsupported", Icon::kError, Buttons::kOk}}, std::nullopt},
  };
  for (const auto& c : cases) {
    ScriptedPlatform ui;
    FakeAssociation desktop;
    desktop.state = c.before;
    desktop.succeed = c.succeed;
    // Lets a click change the fake's state, so the query after it has something new to report.
    desktop.clicksChangeState = true;
    if (c.desktop) ui.desktopAssociation = &desktop;
    // Queues one OK for each box the row expects, before the click that shows them.
    for (size_t i = 0; i < c.boxes.size(); ++i) ui.Then(Answer::kOk);
    EXPECT_EQ(c.click(ui, data), c.result) << c.name;
    EXPECT_EQ(ui.boxes, c.boxes) << c.name;
  }
  // Without the desktop's association the controls say so, greyed buttons.
  ScriptedPlatform ui;
  // This platform was given no association, so the status carries the unsupported text and leaves
  // both buttons off.
  EXPECT_EQ(RefreshAssociationStatus(ui, data),
            (AssociationStatus{kUnsupportedRegisterText, true, false, false}));
}

TEST(Settings, AboutSettingsStoresTheCheckBoxOnOkOnly) {
  const std::string kProblem = "Problem with register operation.";
  // `before` is the caller's flag, `check` the box as the dialog leaves it, and `after` the flag
  // when the run is over. In the two failure rows the flag follows the box although the store
  // doesn't: a failed removal ends with the flag off and "1" still stored. The cancel row ticks
  // the box, yet flag and store stay untouched.
  const struct {
    const char* name;
    std::function<void(MemorySettingsStore&)> setup;
    bool before;
    DialogResult result;
    bool check;
    std::set<std::string> fail;  // writes and removals that fail
    bool after;
    std::vector<Box> boxes;
    std::map<std::string, std::string> values;  // afterwards
  } cases[] = {
      {"on", [](MemorySettingsStore&) {}, false, DialogResult::kOk, true, {}, true, {},
       {{kSolidDeleteKey, "1"}}},
      {"on again rewrites", [](MemorySettingsStore& s) { s.Write(kSolidDeleteKey, "0"); }, true,
       DialogResult::kOk, true, {}, true, {}, {{kSolidDeleteKey, "1"}}},
      {"off without the key", [](MemorySettingsStore&) {}, false, DialogResult::kOk, false, {},
       false, {}, {}},
      {"off with the key keeps the window size",
       [](MemorySettingsStore& s) {
         s.Write(kSolidDeleteKey, "1");
         // A second key is there to show that switching off removes only its own.
         s.Write(kWindowSizeKey, "1 2");
       },
       true, DialogResult::kOk, false, {}, false, {}, {{kWindowSizeKey, "1 2"}}},
      {"off with a failed removal", [](MemorySettingsStore& s) { s.Write(kSolidDeleteKey, "1"); },
       true, DialogResult::kOk, false, {kSolidDeleteKey}, false,
       {{kProblem, "Error", Icon::kNone, Buttons::kOk}}, {{kSolidDeleteKey, "1"}}},
      {"on with a failed write", [](MemorySettingsStore&) {}, false, DialogResult::kOk, true,
       {kSolidDeleteKey}, true, {{kProblem, "Error", Icon::kNone, Buttons::kOk}}, {}},
      {"cancel after ticking", [](MemorySettingsStore&) {}, false, DialogResult::kCancel, true, {},
       false, {}, {}},
  };
  for (const auto& c : cases) {
    ScriptedPlatform ui;
    auto store = std::make_unique<RecordingStore>();
    // Setup must run before the failures are set, or the "1" that the failed-removal row needs
    // could not be written.
    c.setup(*store);
    // One set serves both operations, since a run does only one of them: a write for on, a removal
    // for off.
    store->failWrite = c.fail;
    store->failRemove = c.fail;
    // The platform takes over the store below, which leaves `store` null, so this pointer is kept
    // for reading the values afterwards. It doesn't own the store.
    RecordingStore* s = store.get();
    ui.SetSettingsStore(std::move(store));
    ui.aboutResults.push_back(c.result);
    ui.aboutAnswers.push_back({kPath, c.check, false});
    for (size_t i = 0; i < c.boxes.size(); ++i) ui.Then(Answer::kOk);
    bool solidDelete = c.before;
    RunAboutSettings(ui, kPath, solidDelete);
    EXPECT_EQ(solidDelete, c.after) << c.name;
    EXPECT_EQ(ui.boxes, c.boxes) << c.name;
    ASSERT_EQ(ui.aboutDialogs.size(), 1u) << c.name;
    EXPECT_EQ(ui.aboutDialogs[0].pathText, kPath) << c.name;
    // The dialog must start from the caller's flag, not from the stored value: the "on again
    // rewrites" row has "0" stored but expects a ticked box.
    EXPECT_EQ(ui.aboutDialogs[0].solidDeleteCheck, c.before) << c.name;
    EXPECT_EQ(s->Values(), c.values) << c.name;
    // After a failed write or removal the store and the flag differ as expected, so reading back
    // is compared only in the other rows.
    if (c.fail.empty()) {
      EXPECT_EQ(ReadSolidDeleteSetting(*s), c.after) << c.name;
    }
  }
}

// The settings of an earlier release's file read as they did there, through
// the file it is converted into.
TEST(Settings, TheOldFilesSettingsReadAsBefore) {
  TempDir dir;
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before the store opens the folder. Binary mode keeps the line ends as written.
  std::ofstream(dir.File("settings"), std::ios::binary)
      << "HKCU\tS\tSoftware\\\\ATARI_VELTOR\t\n"
         "HKCU\tS\tSoftware\\\\ATARI_VELTOR\\\\SolidDelete\t1\n"
         "HKCU\tS\tSoftware\\\\VELTOR\\\\WindowSize\t612 840\n";
  FileSettingsStore store(dir.path());
  EXPECT_TRUE(ReadSolidDeleteSetting(store));
  EXPECT_EQ(ReadWindowSize(store), (WindowSize{612, 840}));
  ASSERT_TRUE(StoreSolidDeleteSetting(store, false));
  // A second store on the same folder sees only what reached the disk. It shows that the removal
  // lasted, that the old file's "1" doesn't come back, and that the window size survived the
  // change.
  FileSettingsStore again(dir.path());
  EXPECT_FALSE(ReadSolidDeleteSetting(again));
  EXPECT_EQ(ReadWindowSize(again), (WindowSize{612, 840}));
}

}  // namespace
}  // namespace veltor::test
