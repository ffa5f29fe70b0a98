// The commands of the item form (UpdateINMaster) besides OK and the lists' own Add, Change and Delete:
// the entries validated through lookups and the descriptions beside them, the cost code lookup, Send
// To of the five lists, the price level names, the serial number history, note printing and tags,
// the bundle tree (built by the bundle explosion, with its Add, Change and Delete and its keys), the
// ancestors of the item before a component form opens, Print History and Print Bill of Materials
// through a direct-print limits row, help per tab and the entry wizard.
//
// The form attaches one ItemFormCommands to itself before its lists (so that it sees each event
// first), and calls Opened() at the end of its opening:
//
//   commands_ = std::make_unique<ItemFormCommands>(*this);   // registers itself with the form
//   ... lists ...
//   commands_->Opened();
//
// The reports are reached through the library's procedure table; until they are built in, their
// commands say that the report is not available. A print keeps the form's unsaved edits: the item
// and prompt buffers are saved before the report runs and put back afterwards, and the limits row
// made for the print is the only one deleted.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/window_manager.h"
#include "plrin/items/bundle_tree.h"
#include "plrin/items/item_wizard.h"

namespace plr::in {

class ItemFormCommands : public ui::WindowComponent {
 public:
  // Lookup numbers of the form's numbered Run.
  static constexpr int kAccountLookup = 1;
  static constexpr int kLocationLookup = 3;
  static constexpr int kAreaLookup = 4;
  static constexpr int kComponentForm = 7;

  explicit ItemFormCommands(ui::WindowManager& form);
  ~ItemFormCommands() override;

  // The form's window is open and its lists are set up.
  void Opened();

  ui::Level TakeEvent(const ui::Event& e) override;
  void Reset(bool force) override;
  void Kill() override;

  ItemWizard& wizard() { return wizard_; }
  BundleTree* tree() { return tree_.get(); }

  // Fills BundleAncestorsQ for the form's item (before a component form opens).
  void FillAncestors();
  // Rebuilds the bundle tree, every row collapsed, and shows it.
  void BuildTree();

 private:
  enum class Lookup { kAccount, kIncomeAccount, kLocation, kArea };
  void EntryAccepted(Lookup kind);
  void LookupButton(Lookup kind);
  bool Exists(Lookup kind, const std::string& value);
  bool RunLookup(Lookup kind, const std::string& value);
  void ShowDescription(Lookup kind);
  void CostCodeLookup();
  void SendTo(int which);
  void PriceLevels();
  void SerialHistory();
  void PrintNotes();
  void TagNote();
  void TagAllNotes(bool tag);
  void BundleAdd();
  void BundleChangeOrDelete(int request);
  void PrintHistory();
  void PrintBillOfMaterials();
  void Help();
  bool AssemblyTypeChanged();

  ui::WindowManager& form_;
  ItemWizard wizard_;
  std::unique_ptr<BundleTree> tree_;
  bool opened_ = false;
};

}  // namespace plr::in
