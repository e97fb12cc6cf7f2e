// The view dump: with VELTOR_VIEW_DUMP set, the window writes what it shows
// (caption, status, buttons, lamp, rows) to that file after each change, for
// tests that drive the real program from outside. Nothing here runs without it.
#include <string>
#include <vector>

#include <wx/generic/statbmpg.h>
#include <wx/generic/stattextg.h>
#include <wx/listctrl.h>

#include "platform/host_env.h"
#include "platform/posix_platform.h"
#include "ui/wx/main_window.h"
#include "ui/wx/wx_text.h"

namespace veltor {

namespace {

const char* LampName(Lamp lamp) {
  switch (lamp) {
    case Lamp::kHidden: return "hidden";
    case Lamp::kPlain: return "plain";
    case Lamp::kProtected: return "protected";
  }
  return "?";
}

}  // namespace

std::string WxMainWindow::DescribeView() {
  std::string out;
  out += "caption: " + FromWx(GetTitle()) + "\n";
  out += "status: " + FromWx(status_->GetLabelText()) + "\n";
  out += "buttons:";
  out += rename_->IsEnabled() ? " rename" : "";
  out += delete_->IsEnabled() ? " delete" : "";
  out += makeDir_->IsEnabled() ? " mkdir" : "";
  out += import_->IsEnabled() ? " import" : "";
  out += "\nlamp: ";
  out += protectLamp_->IsShown() ? LampName(lamp_) : "hidden";
  if (protectLamp_->IsShown()) {
    // Where a click on it goes, in the window's client pixels.
    const wxRect place = protectLamp_->GetRect();
    out += "\nlamp at: " + std::to_string(place.x + place.width / 2) + " " +
           std::to_string(place.y + place.height / 2);
  }
  out += "\nlistings: " + std::to_string(listings_) + "\n";
  if (!lastDragOut_.empty()) out += "drag out: " + lastDragOut_ + "\n";
  out += "rows: " + std::to_string(RowCount()) + "\n";
  for (int row = 0; row < RowCount(); ++row) {
    wxListItem item;
    item.SetId(row);
    item.SetMask(wxLIST_MASK_IMAGE);
    list_->GetItem(item);
    const bool selected = list_->GetItemState(row, wxLIST_STATE_SELECTED) != 0;
    out += "row: " + RowText(row, 0) + "|" + RowText(row, 1) + "|" + RowText(row, 2) +
           "|icon " + std::to_string(item.GetImage()) + "|data " +
           std::to_string(RowData(row)) + (selected ? "|selected" : "") + "\n";
  }
  return out;
}

void WxMainWindow::ScheduleDump() {
  if (dumpPath_.empty() || dumpPending_) return;
  dumpPending_ = true;
  CallAfter(&WxMainWindow::WriteDump);
}

void WxMainWindow::WriteDump() {
  dumpPending_ = false;
  // Readers see either the old or the new description, never half of one.
  const std::string text = DescribeView();
  std::string error;
  const std::string staged = StageFile(DefaultPosixEnv(), dumpPath_,
                                       std::vector<uint8_t>(text.begin(), text.end()), &error);
  if (!staged.empty()) PublishFile(DefaultPosixEnv(), staged, dumpPath_, true, &error);
}

}  // namespace veltor
