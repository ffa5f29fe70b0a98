// The small forms of an item's rows (a component, a vendor price, a purchase unit): one record of
// their file, titled for the request, the edit context menu on the right mouse button, field
// navigation without OK and the auto entry of some entries. Every write (OK and a delete request)
// first checks the read-only flag and the item maintenance right.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/data/file_manager.h"
#include "platform/kits/auto_entry.h"
#include "platform/ui/data_adapter.h"
#include "platform/ui/window_manager.h"
#include "plrin/frame/field_navigator.h"

namespace plr::in {

class ItemRowForm : public ui::WindowManager {
 public:
  // `name`: the procedure, its window and its auto-entry section; `file`: the form's primary file.
  ItemRowForm(const char* name, data::FileManager& file);

  // The right mouse button: the edit context menu.
  ui::Level TakeEvent() override;
  // OK (not while viewing, unless the form checks then too): the entries are stored, a user who may
  // not change items is refused, then the form's own checks run; a refusal keeps the form open.
  ui::Level TakeAccepted() override;

 protected:
  // Refuses a write of the item file's rows to a read-only user or a user without the item
  // maintenance right (with the matching message); true = the write may go on.
  static bool MayWrite();
  // Makes the form's file primary and opens the window, titled for the request.
  ui::Level OpenForm(const std::string& adding, const std::string& changing);
  // The end of Init: the right mouse button alerted, field navigation without OK, the auto entry of
  // `entries`, everything shown.
  void FinishOpening(std::initializer_list<const char*> entries);
  // The write: refused as MayWrite says (not while viewing), then RowSavable, then the window
  // manager's write; after a write that was not a delete, RememberEntries.
  bool SaveRecord() override;

  // The form's checks at OK (it says why and selects the field); true = the row may be written.
  virtual bool OkChecks() { return true; }
  // A last check before the write itself, without a message.
  virtual bool RowSavable() { return true; }
  // Remembers the auto-entry values of a written row.
  virtual void RememberEntries() = 0;

  ui::FileManagerRecord file_;
  FieldNavigator navigator_;
  kits::AutoEntryWindow autoEntry_;
  // OK runs the checks while viewing too (the component form).
  bool okChecksWhenViewing_ = false;
};

}  // namespace plr::in
