/*
 * Asks the user for an Atari name as two separate fields, once to rename a file or settle an
 * import clash and once to make a directory. Both dialogs get their label and fields from one
 * helper, fill them from the caller's data and then run modally. The fields filter themselves on
 * each text change. OK, and Skip where there is one, copies the field texts into the caller's data
 * before the modal loop ends, while Cancel leaves those texts as they were.
 */
#include "ui/wx/name_dialogs.h"

#include <dlfcn.h>

#include <wx/button.h>

#include "fs/dos2/names.h"
#include "ui/wx/wx_text.h"

namespace veltor {

namespace {

// Both sizes are in dialog units, so the layout scales with the dialog's font.
constexpr int kNameDlgWidth = 193;
constexpr int kNameDlgHeight = 29;

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The 8-character and 3-character parts of an 11-character Atari name.
std::string NamePart(const std::string& atariName) {
  // Names are padded with blanks to a fixed width: "GAME    COM" gives "GAME" here and "COM" from
  // ExtPart.
  return TrimRight(atariName.substr(0, std::min<size_t>(atariName.size(), kNameLength)));
}
std::string ExtPart(const std::string& atariName) {
  // Without this test, substr would throw for a name shorter than the name part.
  if (atariName.size() <= kNameLength) return std::string();
  return TrimRight(atariName.substr(kNameLength, kExtLength));
}

wxButton* AddButton(wxDialog* dlg, int id, const wxString& text, int x, int y, int w, int h) {
  return new wxButton(dlg, id, text, DluPoint(dlg, x, y), DluSize(dlg, w, h), wxBU_EXACTFIT);
}

// The label keeps its template place, but its text starts a little in from
// the dialog's left edge, where the text inside the edit below starts
// (GTK: a start margin inside the place wx gives the label).
void IndentLabelText(wxStaticText* label, int pixels) {
#ifdef __WXGTK__
  using SetMarginStart = void (*)(void*, int);
  // Looked up at run time, so this file needs no GTK header; if the symbol isn't found, the label
  // just stays unindented.
  const auto setMargin =
      reinterpret_cast<SetMarginStart>(dlsym(RTLD_DEFAULT, "gtk_widget_set_margin_start"));
  if (setMargin && label->GetHandle()) setMargin(label->GetHandle(), pixels);
#else
  (void)label;
  (void)pixels;
#endif
}

// The controls the two dialogs share; the order they are made in is the
// tab order.
struct NameControls {
  wxStaticText* label;
  AtariNameEdit* name;
  AtariNameEdit* ext;
};

NameControls AddNameControls(wxDialog* dlg, const wxString& labelText) {
  NameControls c;
  c.label = new wxStaticText(dlg, kIdNameLabel, labelText, DluPoint(dlg, 1, 1),
                             DluSize(dlg, 190, 8), wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
  IndentLabelText(c.label, DluSize(dlg, 3, 0).x);
  // The dot's box runs from 51 to 59 and so bridges the gap between the name edit, which ends at
  // 52, and the extension edit, which starts at 58.
  new wxStaticText(dlg, wxID_ANY, ".", DluPoint(dlg, 51, 19), DluSize(dlg, 8, 8),
                   wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
  c.name = new AtariNameEdit(dlg, kIdNameEdit, kNameLength, DluPoint(dlg, 1, 14),
                             DluSize(dlg, 51, 13));
  c.ext = new AtariNameEdit(dlg, kIdExtEdit, kExtLength, DluPoint(dlg, 58, 14),
                            DluSize(dlg, 23, 13));
  return c;
}

}  // namespace

AtariNameEdit::AtariNameEdit(wxWindow* parent, int id, int maxChars, const wxPoint& pos,
                             const wxSize& size)
    : wxTextCtrl(parent, id, wxString(), pos, size), maxChars_(maxChars) {
  SetMaxLength(static_cast<unsigned long>(maxChars));
  Bind(wxEVT_TEXT, &AtariNameEdit::OnText, this);
}

// Rebuilds the whole text rather than only the new character, so typing, pasting and inserting in
// the middle all take the same path. With "aéb" and the caret after the é, the text becomes "AB"
// and the caret lands after the A, since only kept characters before it count.
void AtariNameEdit::OnText(wxCommandEvent& event) {
  event.Skip();
  const wxString value = GetValue();
  const long insertion = GetInsertionPoint();
  wxString fixed;
  long newInsertion = 0;
  long index = 0;
  for (wxUniChar ch : value) {
    const bool beforeCaret = index++ < insertion;
    if (ch.GetValue() < 0x20 || ch.GetValue() > 0x7E) continue;
    if (static_cast<int>(fixed.length()) >= maxChars_) continue;
    if (ch >= 'a' && ch <= 'z') ch = static_cast<wxChar>(ch.GetValue() - 'a' + 'A');
    fixed += ch;
    if (beforeCaret) ++newInsertion;
  }
  if (fixed == value) return;
  // ChangeValue sends no text event, so this handler doesn't call itself; it does move the caret,
  // which is therefore set afterwards.
  ChangeValue(fixed);
  SetInsertionPoint(newInsertion);
}

wxString AtariNameTitle(const AtariNameDialogData& data) {
  return data.titleText.empty() ? wxString("Rename Atari file") : ToWx(data.titleText);
}

wxString AtariNameLabel(const AtariNameDialogData& data) {
  // The caller says when the note belongs there (an import's name clash).
  if (data.showSameNameNote) return "(The same name is allowed for now.)";
  return ToWx("Rename '" + AtariNameToDisplay(data.currentName) + "' to:");
}

// The dialog keeps a reference to `data`, which must outlive it.
AtariNameDialog::AtariNameDialog(wxWindow* parent, AtariNameDialogData& data)
    : wxDialog(parent, wxID_ANY, AtariNameTitle(data), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      data_(data) {
  SetClientSize(DluSize(this, kNameDlgWidth, kNameDlgHeight));
  NameControls c = AddNameControls(this, AtariNameLabel(data));
  label_ = c.label;
  name_ = c.name;
  ext_ = c.ext;
  // ChangeValue skips OnText, so the initial text is shown unfiltered until the first edit.
  name_->ChangeValue(ToWx(NamePart(data.currentName)));
  ext_->ChangeValue(ToWx(ExtPart(data.currentName)));
  AddButton(this, wxID_OK, "OK", 87, 13, 32, 14)->SetDefault();
  AddButton(this, kIdSkip, "Skip", 122, 13, 32, 14);
  AddButton(this, wxID_CANCEL, "Cancel", 157, 13, 34, 14);
  // Cancel has no handler here: wxDialog's own ends the loop with wxID_CANCEL.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(false); }, wxID_OK);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Finish(true); }, kIdSkip);
  CentreOverOwner(this);
  name_->SetFocus();
}

void AtariNameDialog::Finish(bool skip) {
  if (skip) data_.skipPressed = true;
  data_.nameText = FromWx(name_->GetValue());
  data_.extText = FromWx(ext_->GetValue());
  EndModal(skip ? static_cast<int>(kIdSkip) : static_cast<int>(wxID_OK));
}

DialogResult AtariNameDialog::Run() {
  // Cleared first, so a Skip from an earlier showing with the same data can't linger.
  data_.skipPressed = false;
  const int result = ShowModal();
  if (result == kIdSkip) return DialogResult::kSkip;
  return result == wxID_OK ? DialogResult::kOk : DialogResult::kCancel;
}

MakeDirDialog::MakeDirDialog(wxWindow* parent, MakeDirDialogData& data)
    : wxDialog(parent, wxID_ANY, "Make directory", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      data_(data) {
  SetClientSize(DluSize(this, kNameDlgWidth, kNameDlgHeight));
  NameControls c = AddNameControls(this, ToWx(data.pathLabel));
  label_ = c.label;
  name_ = c.name;
  ext_ = c.ext;
  // These texts arrive already split, and substr from 0 is valid even when they are empty.
  name_->ChangeValue(ToWx(data.nameText.substr(0, kNameLength)));
  ext_->ChangeValue(ToWx(data.extText.substr(0, kExtLength)));
  AddButton(this, wxID_OK, "OK", 122, 13, 32, 14)->SetDefault();
  AddButton(this, wxID_CANCEL, "Cancel", 157, 13, 34, 14);
  Bind(
      wxEVT_BUTTON,
      [this](wxCommandEvent&) {
        data_.nameText = FromWx(name_->GetValue());
        data_.extText = FromWx(ext_->GetValue());
        EndModal(wxID_OK);
      },
      wxID_OK);
  CentreOverOwner(this);
  name_->SetFocus();
}

DialogResult MakeDirDialog::Run() {
  return ShowModal() == wxID_OK ? DialogResult::kOk : DialogResult::kCancel;
}

}  // namespace veltor
