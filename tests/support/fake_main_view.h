// The main window as tests see it: rows, selection, status text, caption and
// button states, all kept in plain fields.
#pragma once

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "view/file_list.h"
#include "ui/main_view.h"

namespace veltor::test {

class FakeMainView : public MainView {
 public:
  void SetListRows(const std::vector<DirRow>& newRows) override {
    rows = newRows;
    selected.clear();  // a listing never keeps the selection
    ++listings;
  }
  void SetStatusText(const std::string& text) override { status = text; }
  void SetCaption(const std::string& text) override {
    caption = text;
    captions.push_back(text);
  }
  void ShowButtonStates(const ButtonStates& states) override { buttonStates.push_back(states); }

  int RowCount() override { return static_cast<int>(rows.size()); }
  int SelectedCount() override { return static_cast<int>(selected.size()); }
  int NextSelected(int row) override {
    auto it = selected.upper_bound(row);
    return it == selected.end() ? -1 : *it;
  }
  int RowData(int row) override { return rows.at(static_cast<size_t>(row)).entryIndex; }
  std::string RowText(int row, int column) override {
    const DirRow& r = rows.at(static_cast<size_t>(row));
    switch (column) {
      case 0: return r.name.substr(0, 8);
      case 1: return r.ext.substr(0, 3);
      default: return r.sectors;
    }
  }
  void SelectRow(int row) override { selected.insert(row); }

  // Test helpers.
  // The row showing NAME.EXT ("NAME." for no extension, ".." for the parent).
  int Find(const std::string& shown) const {
    for (size_t i = 0; i < rows.size(); ++i) {
      const std::string text =
          rows[i].entryIndex == -1 ? rows[i].name : rows[i].name + "." + rows[i].ext;
      if (text == shown) return static_cast<int>(i);
    }
    return -1;
  }
  // Selects the rows showing these names; throws when one is missing.
  void Select(const std::vector<std::string>& shown) {
    for (const std::string& s : shown) {
      const int row = Find(s);
      if (row < 0) throw std::logic_error("no row " + s);
      selected.insert(row);
    }
  }
  // "NAME.EXT" of every row in order.
  std::vector<std::string> Shown() const {
    std::vector<std::string> out;
    for (const DirRow& r : rows) out.push_back(r.entryIndex == -1 ? r.name : r.name + "." + r.ext);
    return out;
  }
  ButtonStates LastButtons() const {
    return buttonStates.empty() ? ButtonStates{} : buttonStates.back();
  }

  std::vector<DirRow> rows;
  std::set<int> selected;
  std::string status;
  std::string caption;
  std::vector<std::string> captions;
  std::vector<ButtonStates> buttonStates;
  int listings = 0;
};

}  // namespace veltor::test
