/*
 * Checks how message texts are built and how boxes reach the host. The first test compares
 * MessageText's output with whole expected strings, among them a value that itself looks like a
 * field and a missing value. The other two put a ScriptedPlatform in the host's place: its answers
 * are queued with Then before a box is shown, and its recorded boxes and ids are compared
 * afterwards in the order they were shown.
 */
#include "platform/messages.h"

#include <gtest/gtest.h>

#include "tests/support/scripted_platform.h"

namespace veltor::test {
namespace {

TEST(Messages, FieldsAreFilledInOrder) {
  const struct {
    MessageId id;
    std::initializer_list<std::string_view> values;
    const char* text;
  } kCases[] = {
      {MessageId::kReadOnlyImage, {}, "Atari disk file is READ ONLY."},
      {MessageId::kImportReplace, {"/tmp/a.txt", "A.TXT"},
       "Original file\n'/tmp/a.txt'\nshould be saved to Atari filename\n'A.TXT'\nwhich exists. "
       "Replace?"},
      {MessageId::kExportFinished, {"/out", "2", "300", "A.TXT   (100)\n"},
       "Path: /out\nNumber of files: 2\nTotal size: 300\nExported files:\nA.TXT   (100)\n"},
      {MessageId::kDeleteOne, {"X.COM", ""}, "Delete file 'X.COM' ?"},
      // A value holding "{}" is taken as it is, never as a field.
      {MessageId::kRenameClash, {"{}"}, "Name '{}' exist. Rename really?"},
      {MessageId::kRenameClash, {}, "Name '' exist. Rename really?"},
  };
  for (const auto& c : kCases) {
    // The expected text is streamed as well, so a failure says which row of the table it belongs
    // to.
    EXPECT_EQ(MessageText(c.id, c.values), c.text) << c.text;
  }
}

TEST(Messages, ABoxReachesTheHostWithItsIdAndTheTablesLook) {
  ScriptedPlatform ui;
  ui.Then(Answer::kNo);
  EXPECT_EQ(ShowBox(ui, MessageId::kWrongDirIndex), Answer::kNo);
  ui.Then(Answer::kOk);
  ShowBox(ui, MessageId::kHostOpenFailed, {"/x"});
  EXPECT_EQ(ui.boxes, (std::vector<Box>{
                          {"Wrong directory index in sector.\nContinue export and ignore it?",
                           "Warning", Icon::kWarning, Buttons::kYesNo},
                          {"Can't open file \"/x\".", "Error", Icon::kError, Buttons::kOk},
                      }));
  EXPECT_EQ(ui.boxIds, (std::vector<std::optional<MessageId>>{MessageId::kWrongDirIndex,
                                                              MessageId::kHostOpenFailed}));
}

TEST(Messages, AFatalBoxEndsWithTheTablesTextAndCaption) {
  ScriptedPlatform ui;
  try {
    FatalBox(ui, MessageId::kConfigUnreadable, {"/opt/veltor.cfg"});
    // Without this line the test would pass unnoticed if FatalBox returned, since the checks sit
    // in the catch block.
    ADD_FAILURE() << "returned";
  } catch (const FatalErrorException& e) {
    EXPECT_EQ(e.text, "Error: Can't read /opt/veltor.cfg");
    EXPECT_EQ(e.caption, "Fatal Error");
  }
}

}  // namespace
}  // namespace veltor::test
