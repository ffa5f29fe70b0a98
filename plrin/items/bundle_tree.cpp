// The bundle tree of the item form.
#include "plrin/items/bundle_tree.h"

#include <algorithm>

#include "platform/ui/list_format.h"
#include "platform/ui/prompter.h"
#include "plrin/frame/bundle_explosion.h"

namespace plr::in {
namespace {

// Shows the rows of DisplayQ in a list control and turns keys and a pop-up menu into expanding and
// contracting bundles. The list asks RowCount and Row for its content, so the tree keeps no copy
// of the queue. TakeEvent follows the highlighted row to its SourceQ row and changes the expanded
// state there; Changed then rebuilds DisplayQ and sets the highlight again. Both queues live
// outside the class and are shared with other code.
ui::Colours ColoursOf(const FieldColours& f) {
  return {f.NormalFG, f.NormalBG, f.SelectedFG, f.SelectedBG};
}

}  // namespace

BundleTree::BundleTree(ui::WindowManager& form, int listControl) : form_(form), list_(listControl) {
  ui::Window& w = form_.window();
  ui::Control& c = w.Ctl(list_);
  if (auto format = ui::ListFormat::Parse(kBundleTreeFormat)) {
    c.format = *format;
    c.formatText = kBundleTreeFormat;
  }
  c.list = this;
  for (ui::KeyCode k : {ui::key::kSpace, kKeypadPlus, kKeypadMinus, ui::key::kMouseRight}) w.Alert(list_, k);
}

// The control holds a plain pointer to this object, so it must be cleared while the window still
// exists.
BundleTree::~BundleTree() {
  if (form_.HasWindow() && !form_.killed()) form_.window().Ctl(list_).list = nullptr;
}

int BundleTree::RowCount() const {
  return static_cast<int>(DisplayQ.Rows.size());
}

// Fills one shared buffer and returns a reference to it, so the next call overwrites the row
// returned before. The index is 0-based and not checked here.
const ui::ListRow& BundleTree::Row(int index) const {
  const DisplayQRow& d = DisplayQ.Rows[static_cast<std::size_t>(index)];
  row_.cells.assign(5, {});
  row_.cells[0].text = ui::FormatValue(d.DQDescription.str(), "@s70");
  row_.cells[0].colours = ColoursOf(d.DQDescriptionColours);
  row_.cells[1].text = ui::FormatValue(d.DQQuantity.value(), "@n-21.2b");
  row_.cells[1].colours = ColoursOf(d.DQQuantityColours);
  row_.cells[2].text = ui::FormatValue(d.DQUnitName.str(), "@s8");
  row_.cells[2].colours = ColoursOf(d.DQUnitNameColours);
  row_.cells[3].text = ui::FormatValue(d.DQUnitPrice.value(), "@n-20.4b");
  row_.cells[3].colours = ColoursOf(d.DQUnitPriceColours);
  row_.cells[4].text = ui::FormatValue(d.DQExtendedPrice.value(), "@n-21.2b");
  row_.cells[4].colours = ColoursOf(d.DQExtendedPriceColours);
  return row_;
}

void BundleTree::Refresh() {
  Highlight(form_.window().Ctl(list_).selected);
}

void BundleTree::Highlight(int row) {
  ui::Window& w = form_.window();
  ui::Control& c = w.Ctl(list_);
  // Selection is 1-based, with 0 for an empty list; clamping to 1..0 would be undefined. With 5
  // rows, 9 becomes 5 and 0 becomes 1.
  c.selected = RowCount() == 0 ? 0 : std::clamp(row, 1, RowCount());
  w.Touch();
}

void BundleTree::HighlightText(std::string_view text) {
  for (int i = 0; i < RowCount(); ++i) {
    if (DisplayQ.Rows[static_cast<std::size_t>(i)].DQDescription.str().find(text) != std::string::npos) {
      Highlight(i + 1);
      return;
    }
  }
  Highlight(1);
}

SourceQRow* BundleTree::Highlighted() const {
  const int s = form_.window().Ctl(list_).selected;
  if (s < 1 || s > RowCount()) return nullptr;
  return FindSourceRow(DisplayQ.Rows[static_cast<std::size_t>(s - 1)].DQSQRecordID);
}

void BundleTree::Changed() {
  BuildDisplayQ();
  Refresh();
}

bool BundleTree::TakeEvent(const ui::Event& e) {
  if (e.control != list_ || e.kind != ui::EventKind::kAlertKey) return false;
  SourceQRow* row = Highlighted();
  if (e.key == ui::key::kMouseRight) {
    if (!row) return true;
    std::string menu = "Expand All|Contract All";
    if (row->SQIsBundle)
      menu = (row->SQExpanded == 1 ? "Contract Highlighted|" : "Expand Highlighted|") + menu;
    const int choice = ui::Popup(menu);
    // A bundle row has one extra entry at the top of the menu, which moves the others down:
    // "Expand All" is choice 1 on a plain row and 2 on a bundle.
    const int offset = row->SQIsBundle ? 1 : 0;
    bool changed = false;
    if (offset && choice == 1) {
      changed = SetBundleExpanded(row->SQRecordID, row->SQExpanded != 1);
    } else if (choice == 1 + offset) {
      changed = ExpandAllBundles();
    } else if (choice == 2 + offset) {
      changed = ContractAllBundles();
    }
    if (changed) Changed();
    return true;
  }
  if (e.key != ui::key::kSpace && e.key != kKeypadPlus && e.key != kKeypadMinus) return false;
  // The key counts as handled even when there is no bundle to act on.
  if (!row || row->SQIsBundle == 0) return true;
  bool changed = false;
  if (e.key == ui::key::kSpace) {
    row->SQExpanded = row->SQExpanded == 1 ? 0 : 1;
    changed = true;
  } else if (e.key == kKeypadPlus && row->SQExpanded == 0) {
    changed = SetBundleExpanded(row->SQRecordID, true);
  } else if (e.key == kKeypadMinus && row->SQExpanded == 1) {
    changed = SetBundleExpanded(row->SQRecordID, false);
  }
  if (changed) Changed();
  return true;
}

}  // namespace plr::in
