// The main window as the window logic sees it: a list, a status text, a
// caption, the change buttons and the write-protect lamp. The wx window
// implements it; tests use a fake.
#pragma once

#include <string>
#include <vector>

#include "fs/dos2/volume_state.h"
#include "ui/button_states.h"
#include "view/file_list.h"

namespace veltor {

class MainView {
 public:
  virtual ~MainView() = default;

  // Removes every row, then appends `rows` in order (row data = entryIndex).
  virtual void SetListRows(const std::vector<DirRow>& rows) = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual void ShowButtonStates(const ButtonStates& states) = 0;

  // Selection and rows, as the commands read them back.
  virtual int RowCount() = 0;
  virtual int SelectedCount() = 0;
  // The first selected row after `row` (-1: from the top), or -1.
  virtual int NextSelected(int row) = 0;
  virtual int RowData(int row) = 0;
  // Column 0 name (at most 8 characters), 1 extension (at most 3), 2 sectors.
  virtual std::string RowText(int row, int column) = 0;
  virtual void SelectRow(int row) = 0;
};

}  // namespace veltor
