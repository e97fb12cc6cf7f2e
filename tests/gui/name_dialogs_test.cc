/*
 * Drives the rename and make-directory dialogs with synthetic keys and clicks and checks what they
 * leave in the caller's data struct. A test fills that struct, builds the dialog on it and, where
 * input is needed, queues a Script before calling Run, because Run does not return until the
 * dialog closes. Afterwards the result code and the struct are compared: OK and Skip store the
 * edits, Escape leaves the fields as they were. The other tests skip Run and look at the title,
 * start texts, place and geometry of a freshly built dialog.
 */
#include "ui/wx/name_dialogs.h"

#include <dlfcn.h>

#include <cstdlib>

#include <wx/button.h>
#include <wx/display.h>

#include "tests/gui/gui_test_support.h"

namespace veltor {
namespace {

using guitest::Script;

class NameDialogsTest : public guitest::WxTest {};

// currentName holds eight name characters and three extension characters, padded with spaces.
// Trailing padding goes but inner spaces stay: "A B     X  " splits into "A B     " and "X  " and
// is shown as 'A B.X'. An empty extension still keeps its dot, hence 'README.'. An empty titleText
// gives the default title, and the same-name note replaces the whole rename label.
TEST_F(NameDialogsTest, TitleAndLabelFollowTheCaller) {
  struct Row {
    const char* titleText;
    const char* currentName;
    bool note;
    const char* title;
    const char* label;
  } rows[] = {
      {"", "README     ", false, "Rename Atari file", "Rename 'README.' to:"},
      {"", "GAME    COM", false, "Rename Atari file", "Rename 'GAME.COM' to:"},
      {"", "A B     X  ", false, "Rename Atari file", "Rename 'A B.X' to:"},
      {"Rename Atari file", "GAME    COM", false, "Rename Atari file", "Rename 'GAME.COM' to:"},
      {"Atari name for imported file", "GAME    COM", true, "Atari name for imported file",
       "(The same name is allowed for now.)"},
  };
  for (const Row& r : rows) {
    AtariNameDialogData data;
    data.titleText = r.titleText;
    data.currentName = r.currentName;
    data.showSameNameNote = r.note;
    AtariNameDialog dlg(nullptr, data);
    EXPECT_EQ(dlg.GetTitle(), r.title) << r.currentName;
    EXPECT_EQ(dlg.Label()->GetLabel(), r.label) << r.currentName;
  }
}

TEST_F(NameDialogsTest, EditsStartFromTheTrimmedParts) {
  AtariNameDialogData data;
  data.currentName = "README     ";
  AtariNameDialog dlg(nullptr, data);
  EXPECT_EQ(dlg.NameEdit()->GetValue(), "README");
  EXPECT_EQ(dlg.ExtEdit()->GetValue(), "");
  // The struct is reused while the first dialog still exists. That dialog's edits have been read
  // by now, and the second one takes the new name when it is built.
  data.currentName = "AUTORUN SYS";
  AtariNameDialog dlg2(nullptr, data);
  EXPECT_EQ(dlg2.NameEdit()->GetValue(), "AUTORUN");
  EXPECT_EQ(dlg2.ExtEdit()->GetValue(), "SYS");
}

TEST_F(NameDialogsTest, TypedLettersArriveInCapitalsInOrderAndWithinTheLimit) {
  AtariNameDialogData data;
  data.currentName = "OLD     TXT";
  // Starting from true lets the last check prove that a run ended with OK resets the flag itself.
  data.skipPressed = true;  // cleared by every showing
  AtariNameDialog dlg(nullptr, data);
  Script script;
  // Ten letters meet a limit of eight, so "ij" is lost and ABCDEFGH stays. Tab is held back until
  // eight characters are in; the old name has three, so that wait cannot end early. In the
  // extension '?' is accepted and the fourth character is dropped.
  script.WaitForFocus(dlg.NameEdit())
      .Key('A', wxMOD_CONTROL)  // select all: typing replaces
      .Type("abcdefghij")
      .WaitUntil("name edit full", [&] { return dlg.NameEdit()->GetValue().length() == 8; })
      .Key(WXK_TAB)
      .WaitForFocus(dlg.ExtEdit())
      .Key('A', wxMOD_CONTROL)
      .Type("b1?z")
      .WaitUntil("ext edit full", [&] { return dlg.ExtEdit()->GetValue().length() == 3; })
      .Key(WXK_RETURN);
  // Start has to come before Run: Run blocks in the modal loop, and the script's last key is what
  // ends it.
  script.Start();
  EXPECT_EQ(dlg.Run(), DialogResult::kOk);
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(data.nameText, "ABCDEFGH");
  EXPECT_EQ(data.extText, "B1?");
  EXPECT_FALSE(data.skipPressed);
}

// Home and Right put the caret between A and C. After the first b the text is "ABC" with the caret
// behind the B, so the second gives "ABBC". If changing the letter to a capital moved the caret to
// the end, the result would be "ABCB".
TEST_F(NameDialogsTest, TypingInTheMiddleKeepsTheCaret) {
  AtariNameDialogData data;
  data.currentName = "AC         ";
  AtariNameDialog dlg(nullptr, data);
  Script script;
  script.WaitForFocus(dlg.NameEdit())
      .Key(WXK_HOME)
      .Key(WXK_RIGHT)
      .Type("bb")
      .WaitUntil("two letters in", [&] { return dlg.NameEdit()->GetValue().length() == 4; })
      .Key(WXK_RETURN);
  script.Start();
  EXPECT_EQ(dlg.Run(), DialogResult::kOk);
  EXPECT_EQ(data.nameText, "ABBC");
}

// Skip differs from Cancel in that the edits are still stored: End puts the caret behind GAME, the
// x makes it GAMEX, and the untouched extension comes back as COM. The caller learns of the skip
// twice, from the result code and from skipPressed.
TEST_F(NameDialogsTest, SkipTakesTheEditsOverAndSaysSo) {
  AtariNameDialogData data;
  data.titleText = "Atari name for imported file";
  data.showSameNameNote = true;
  data.currentName = "GAME    COM";
  AtariNameDialog dlg(nullptr, data);
  auto* skip = dynamic_cast<wxButton*>(dlg.FindWindow(kIdSkip));
  // Leaves the test if the button is absent or of another type, since the lines below dereference
  // it.
  ASSERT_NE(skip, nullptr);
  EXPECT_EQ(skip->GetLabel(), "Skip");
  Script script;
  script.WaitForFocus(dlg.NameEdit()).Key(WXK_END).Type("x").Click(skip);
  script.Start();
  EXPECT_EQ(dlg.Run(), DialogResult::kSkip);
  EXPECT_TRUE(data.skipPressed);
  EXPECT_EQ(data.nameText, "GAMEX");
  EXPECT_EQ(data.extText, "COM");
}

// The fields start with values that match neither the current name nor the typed text, so storing
// either one on Escape would show up.
TEST_F(NameDialogsTest, EscapeCancelsAndLeavesTheFieldsAlone) {
  AtariNameDialogData data;
  data.currentName = "GAME    COM";
  data.nameText = "BEFORE";
  data.extText = "OLD";
  AtariNameDialog dlg(nullptr, data);
  Script script;
  script.WaitForFocus(dlg.NameEdit()).Type("zz").Key(WXK_ESCAPE);
  script.Start();
  EXPECT_EQ(dlg.Run(), DialogResult::kCancel);
  EXPECT_EQ(data.nameText, "BEFORE");
  EXPECT_EQ(data.extText, "OLD");
  EXPECT_FALSE(data.skipPressed);
}

// Nine characters are typed into the name, so the 4 is cut off and GAMES123 remains. This dialog
// has no Skip button, which is why the lookup by id must find nothing.
TEST_F(NameDialogsTest, MakeDirShowsThePathAndReturnsTheTexts) {
  MakeDirDialogData data;
  data.pathLabel = "UTILS/DOS/";
  MakeDirDialog dlg(nullptr, data);
  EXPECT_EQ(dlg.GetTitle(), "Make directory");
  EXPECT_EQ(dlg.Label()->GetLabel(), "UTILS/DOS/");
  EXPECT_EQ(dlg.FindWindow(kIdSkip), nullptr);
  Script script;
  script.WaitForFocus(dlg.NameEdit())
      .Type("games1234")
      .Key(WXK_TAB)
      .Type("dir")
      .WaitUntil("ext typed", [&] { return dlg.ExtEdit()->GetValue() == "DIR"; })
      .Key(WXK_RETURN);
  script.Start();
  EXPECT_EQ(dlg.Run(), DialogResult::kOk);
  EXPECT_EQ(data.nameText, "GAMES123");
  EXPECT_EQ(data.extText, "DIR");
}

TEST_F(NameDialogsTest, MakeDirEscapeKeepsTheFields) {
  MakeDirDialogData data;
  data.nameText = "KEEP";
  MakeDirDialog dlg(nullptr, data);
  Script script;
  script.WaitForFocus(dlg.NameEdit()).Type("new").Key(WXK_ESCAPE);
  script.Start();
  EXPECT_EQ(dlg.Run(), DialogResult::kCancel);
  EXPECT_EQ(data.nameText, "KEEP");
}

// The owner's visibility decides what the dialog is centred on: a hidden owner counts for nothing
// and the client area of the first display is used. Centres are compared with one pixel of
// tolerance because halving an odd size rounds down, for example 501 / 2 = 250.
TEST_F(NameDialogsTest, CentredOverTheMainWindowOrTheScreen) {
  const wxRect screen = wxDisplay(0u).GetClientArea();
  wxDialog owner(nullptr, wxID_ANY, "owner", wxPoint(300, 200), wxSize(500, 400));
  AtariNameDialogData data;
  data.currentName = "GAME    COM";
  {
    AtariNameDialog dlg(&owner, data);  // owner hidden: the screen
    const wxPoint c = dlg.GetRect().GetPosition() + dlg.GetSize() / 2;
    const wxPoint want = screen.GetPosition() + screen.GetSize() / 2;
    EXPECT_LE(std::abs(c.x - want.x), 1);
    EXPECT_LE(std::abs(c.y - want.y), 1);
  }
  // A GTK window settles into its place only as events are handled, so the pump stands between
  // Show and the second dialog, which is placed by the owner's rectangle.
  owner.Show();
  guitest::Pump();
  {
    AtariNameDialog dlg(&owner, data);
    const wxPoint c = dlg.GetRect().GetPosition() + dlg.GetSize() / 2;
    const wxRect o = owner.GetScreenRect();
    const wxPoint want = o.GetPosition() + o.GetSize() / 2;
    EXPECT_LE(std::abs(c.x - want.x), 1);
    EXPECT_LE(std::abs(c.y - want.y), 1);
  }
}

// Where the label's text starts inside its place, in pixels (GTK's start
// margin of the label).
int LabelTextInset(wxStaticText* label) {
  using GetMarginStart = int (*)(void*);
  // Looks the function up in the libraries already loaded, so the test needs no GTK header. If it
  // is not found the result is -1, which cannot equal the positive inset the test expects, so the
  // check fails rather than passing unnoticed.
  const auto getMargin =
      reinterpret_cast<GetMarginStart>(dlsym(RTLD_DEFAULT, "gtk_widget_get_margin_start"));
  return getMargin ? getMargin(label->GetHandle()) : -1;
}

// The label itself sits one dialog unit from the edge and its text three units further in, so the
// text starts at about four. Both dialogs are measured with renameDlg's units, which holds as long
// as they use the same font.
TEST_F(NameDialogsTest, LabelTextStandsOffTheLeftEdge) {
  AtariNameDialogData rename;
  rename.currentName = "GAME    COM";
  AtariNameDialog renameDlg(nullptr, rename);
  MakeDirDialogData mkdir;
  mkdir.pathLabel = "UTILS/";
  MakeDirDialog mkdirDlg(nullptr, mkdir);
  for (wxStaticText* label : {renameDlg.Label(), mkdirDlg.Label()}) {
    EXPECT_EQ(label->GetPosition().x, renameDlg.ConvertDialogToPixels(wxPoint(1, 0)).x)
        << "the template place";
    EXPECT_EQ(LabelTextInset(label), renameDlg.ConvertDialogToPixels(wxSize(3, 0)).x)
        << label->GetLabel().ToStdString();
  }
}

// Sizes are in dialog units, which scale with the dialog's font, so the expected values are
// converted and not written as pixels. The name edit ends at 1 + 51 = 52 and the extension starts
// at 58; the dot goes in that gap.
TEST_F(NameDialogsTest, TemplateGeometry) {
  AtariNameDialogData data;
  data.currentName = "GAME    COM";
  AtariNameDialog dlg(nullptr, data);
  EXPECT_EQ(dlg.GetClientSize(), dlg.ConvertDialogToPixels(wxSize(193, 29)));
  struct Row {
    int id, x, y, w, h;
  } rows[] = {
      {kIdNameLabel, 1, 1, 190, 8},   {kIdNameEdit, 1, 14, 51, 13}, {kIdExtEdit, 58, 14, 23, 13},
      {wxID_OK, 87, 13, 32, 14},      {kIdSkip, 122, 13, 32, 14},   {wxID_CANCEL, 157, 13, 34, 14},
  };
  for (const Row& r : rows) {
    wxWindow* w = dlg.FindWindow(r.id);
    ASSERT_NE(w, nullptr) << r.id;
    EXPECT_EQ(w->GetRect(), guitest::DialogUnitsRect(dlg, r.x, r.y, r.w, r.h))
        << r.id;
  }
  // Tab order: label, dot, name, ext, OK, Skip, Cancel.
  const wxWindowList& children = dlg.GetChildren();
  std::vector<int> ids;
  for (wxWindow* w : children) {
    // Ids that wxWidgets hands out by itself are negative, so controls without an id of their own
    // drop out here.
    if (w->GetId() != wxID_ANY && w->GetId() > 0) ids.push_back(w->GetId());
  }
  std::vector<int> inOrder;
  for (int id : ids) {
    // Keeps just the controls that take the focus, so the label does not disturb the comparison.
    // wxWidgets tabs through children in the order they were created, which makes this list the
    // tab order.
    if (id == kIdNameEdit || id == kIdExtEdit || id == wxID_OK || id == kIdSkip ||
        id == wxID_CANCEL) {
      inOrder.push_back(id);
    }
  }
  EXPECT_EQ(inOrder, (std::vector<int>{kIdNameEdit, kIdExtEdit, wxID_OK, kIdSkip, wxID_CANCEL}));
}

}  // namespace
}  // namespace veltor
