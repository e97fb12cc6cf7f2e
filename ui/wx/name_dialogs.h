// The two name dialogs: AtariNameDialog (rename, import clash) and MakeDirDialog
// (make directory). Each is made afresh for one showing.
#pragma once

#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "fs/dos2/entry.h"
#include "platform/platform.h"

namespace veltor {

// Control ids of the two dialogs.
enum NameDialogId {
  kIdNameEdit = 1018,
  kIdExtEdit = 1019,
  kIdNameLabel = 1020,
  kIdSkip = 3,
};


// An edit for one part of an Atari name: at most `maxChars` characters,
// printable ASCII only, letters turned into capitals as they are typed or
// pasted. (GTK's own upper-case mode mixes up the order of typed letters.)
class AtariNameEdit : public wxTextCtrl {
 public:
  AtariNameEdit(wxWindow* parent, int id, int maxChars, const wxPoint& pos, const wxSize& size);

 private:
  void OnText(wxCommandEvent& event);
  int maxChars_;
};

class AtariNameDialog : public wxDialog {
 public:
  // `data` is read when shown and written back on OK and Skip.
  AtariNameDialog(wxWindow* parent, AtariNameDialogData& data);
  // Shows the dialog modally.
  DialogResult Run();

  AtariNameEdit* NameEdit() const { return name_; }
  AtariNameEdit* ExtEdit() const { return ext_; }
  wxStaticText* Label() const { return label_; }

 private:
  void Finish(bool skip);

  AtariNameDialogData& data_;
  wxStaticText* label_;
  AtariNameEdit* name_;
  AtariNameEdit* ext_;
};

class MakeDirDialog : public wxDialog {
 public:
  MakeDirDialog(wxWindow* parent, MakeDirDialogData& data);
  DialogResult Run();

  AtariNameEdit* NameEdit() const { return name_; }
  AtariNameEdit* ExtEdit() const { return ext_; }
  wxStaticText* Label() const { return label_; }

 private:
  MakeDirDialogData& data_;
  wxStaticText* label_;
  AtariNameEdit* name_;
  AtariNameEdit* ext_;
};

// The text of the label above the name fields (kIdNameLabel) and the
// caption of AtariNameDialog for `data`.
wxString AtariNameLabel(const AtariNameDialogData& data);
wxString AtariNameTitle(const AtariNameDialogData& data);

}  // namespace veltor
