// Browse: a page-loaded list over a row source, with sort orders, locators, ranges, filters,
// per-cell colours, icons, styles and tips, green-bar rows, lookup selection, insert / change /
// delete through the window manager's numbered Run, and edit in place.
//
// A procedure derives from Browse where it needs to: SetQueueRecord computes a row's columns and
// colours (the record buffers hold the row when it runs), Ask adds the procedure's refusals before
// a form is called, TakeSelect checks a selection in lookup mode, TakeDrop handles drag and drop.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/row_source.h"
#include "platform/ui/window_manager.h"

namespace plr::ui {

class Browse;
class EditInPlace;

// A locator positions the list from what the user types while the list has the focus.
class Locator {
 public:
  virtual ~Locator() = default;
  // Answers true when the key was the locator's.
  virtual bool TakeKey(Browse& browse, KeyCode key) = 0;
  // Forgets what was typed (the browse changed order or was reset).
  virtual void Reset(Browse&) {}
  // The user accepted the locator's entry control (the event says what was typed there).
  virtual void TakeAccepted(Browse&, const Event&) {}
  int control = 0;  // entry showing or taking the typed text (0 none)
  // Typed text finds the rows beginning with it in any case (see Browse::LocateTyped).
  bool ignoreCase = false;
};

// Each typed character moves to the first row at or after that character.
class StepLocator : public Locator {
 public:
  bool TakeKey(Browse& browse, KeyCode key) override;
};

// Typed characters add up (Backspace takes one back); each change moves to the first row at or
// after the text typed so far, which the locator control shows.
class IncrementalLocator : public Locator {
 public:
  bool TakeKey(Browse& browse, KeyCode key) override;
  void Reset(Browse& browse) override;
  // Text typed into the locator control itself locates too.
  void TakeAccepted(Browse& browse, const Event& accepted) override;
  const std::string& text() const { return text_; }

 private:
  void Show(Browse& browse);
  std::string text_;
};

// The user types the value into an entry control; accepting it moves the list.
class EntryLocator : public Locator {
 public:
  bool TakeKey(Browse&, KeyCode) override { return false; }
  void TakeAccepted(Browse& browse, const Event& accepted) override;
};

class Browse : public WindowComponent, public ListData {
 public:
  Browse(WindowManager& manager, int listControl, RowSource& source);
  ~Browse() override;

  // --- set-up ---
  // The value of the next list column (in the list format's column order).
  void AddField(BindingPtr value);
  // A sort order (key name or order terms) with its locator; answers its number (1, 2 ...).
  int AddSortOrder(std::string keyOrTerms, Locator* locator = nullptr);
  // A range: the field equals a value read at every reset (INP:ItemID = INM:ItemID), or lies
  // between two values.
  void AddRange(std::string field, BindingPtr value);
  void AddRange(std::string field, BindingPtr low, BindingPtr high);
  // An expression filter; its ? marks take the values of `params` at every reset.
  void SetFilter(std::string expression, std::vector<BindingPtr> params = {});
  // A filter whose expression depends on the procedure's values (built again at every reset), e.g.
  // [&] { return includeInactive ? "" : "INM:Active = 1"; }.
  void SetFilter(std::function<std::string()> build, std::vector<BindingPtr> params = {});
  // A value whose change refreshes the list (checked after every event).
  void AddResetField(BindingPtr value);
  // Buttons connected to the list (0 = none); the select button shows only in lookup mode.
  void SetButtons(int insert, int change, int remove, int select = 0);
  // The number the window manager's Run is called with for the update form.
  void SetAskProcedure(int number) { askProcedure_ = number; }
  void SetEditInPlace(EditInPlace* eip) { eip_ = eip; }
  void SetPageSize(int rows) { pageSize_ = rows; }
  // Ask before a delete (default on): "Are you sure you want to delete the highlighted record?".
  void SetConfirmDelete(bool confirm) { confirmDelete_ = confirm; }
  // Holds every row of the view from now on (for exporting the whole list).
  void SetHoldAll(bool hold);
  bool holdAll() const { return holdAll_; }
  void SetGreenBar(core::Colour colour) { greenBar_ = colour; }

  // --- state ---
  int RowCount() const override { return static_cast<int>(rows_.size()); }
  const ListRow& Row(int index) const override { return rows_[static_cast<std::size_t>(index)]; }
  int ScrollPercent() const override;
  bool Paged() const override { return !holdAll_; }
  ListRow& MutableRow(int index) { return rows_[static_cast<std::size_t>(index)]; }
  const SourceRow& Source(int index) const { return source_rows_[static_cast<std::size_t>(index)]; }
  int selected() const;     // highlighted row of the page (1-based, 0 none)
  void SelectRow(int row);  // highlights a row of the page and loads it into the buffers
  bool selecting() const { return selecting_; }
  int listControl() const { return list_; }
  int sortOrder() const { return sort_; }
  RowSource& source() { return source_; }
  WindowManager& manager() { return wm_; }
  int pageSize() const;
  bool atTop() const { return atTop_; }
  bool atBottom() const { return atBottom_; }

  // --- operations ---
  // Changes to another of the browse's sort orders (and resets the list when it changed).
  virtual void SetSort(int order, bool force = false);
  // Replaces the current sort with order terms (a sort header's choice); empty: the sort order's own.
  virtual void SetOrder(std::string terms);
  // Reloads the page from the row source keeping the position (first row shown stays where possible).
  virtual void ResetFromView();
  // Reloads the page from the start of the order.
  virtual void ResetFromFile();
  // Reloads the page on the record now in the buffers (after a form saved it) and highlights it.
  virtual void ResetFromBuffer();
  // Moves the list to the first row at or after the values of the order's leading terms.
  virtual void Locate(const std::vector<core::Value>& values);
  // Moves the list to the first row at or after what the user typed into a locator: the order's
  // leading terms that a range holds to one value (the family of a list of one family's rows) take
  // that value, and the text goes to the first term after them. Ignoring case, to the first row in
  // the order whose term begins with the text in any case ("audit-b01" reaches AUDIT-B01 and
  // audit-b01, whichever comes first), or as the case is typed when no row does.
  void LocateTyped(std::string text, bool ignoreCase = false);
  virtual void ScrollOne(bool up);
  virtual void ScrollPage(bool up);
  virtual void ScrollEnd(bool bottom);
  // Calls the update form (or edit in place) for a request; answers the response (0 when nothing ran).
  virtual int Ask(int request);
  // Lookup selection: leaves the highlighted row in the buffers and closes with response 1.
  // Answers false when nothing was selected (no row, or the procedure refused).
  virtual bool TakeSelect();
  // Fills the row being loaded (the record buffers hold it): every column from its field, all
  // colours none. Override to compute values first and to set colours, icons, styles and tips.
  virtual void SetQueueRecord(ListRow& row);
  // After every change of the page: green-bar rows.
  virtual void TakePageLoaded();
  // Keys on the list that the browse handles (navigation, locator, Insert, Delete, Enter).
  virtual bool TakeKey(KeyCode key);
  // The navigation keys of TakeKey (Up, Down, PgUp, PgDn, Home, End; Ctrl+PgUp/PgDn to the ends),
  // also taken by the scroll bar's events. False for any other key.
  bool Navigate(KeyCode key);
  // Something was dropped on the list (override to move or copy rows).
  virtual void TakeDrop(const Event&) {}
  // Loads the highlighted row into the record buffers.
  virtual void UpdateViewRecord();
  // Clears the buffer and primes the range fields for a new record.
  virtual void PrimeRecord();
  // Number of rows in the view (ranges and filter).
  std::int64_t RecordCount();
  // The same count without holding up the list: it runs on a thread of its own (at once when the
  // source cannot count elsewhere) and `done` is called on this thread with it (-1 when it could not
  // be counted) at the browse's next event once it is known; the window ticks while a count is out.
  // A newer request replaces one still out, whose count is then never delivered.
  void RequestRecordCount(std::function<void(std::int64_t)> done);
  bool RecordCountPending() const { return pending_ != nullptr; }
  // Waits for the count still out, if any, and delivers it now.
  void FinishRecordCount();

  // --- edit in place support ---
  // Puts a blank row after the highlighted one (for a new record) and highlights it.
  int InsertEditRow();
  // Fills a page row again from the record buffers.
  void RefreshRow(int row);

  // --- WindowComponent ---
  Level TakeEvent(const Event& e) override;
  void Reset(bool force) override;
  void SetAlerts() override;
  void Kill() override;

 protected:
  void ApplyRangesAndFilter();
  // What the read that found a page already tells of the view beyond its ends (a first or last
  // page, a row read past the page, the page it scrolled from), so that Fill need not look there.
  struct PageEnds {
    std::optional<bool> above;  // anything before the page's first row
    std::optional<bool> below;  // anything after its last row
    static PageEnds First() { return {false, std::nullopt}; }
    static PageEnds Last() { return {std::nullopt, false}; }
  };
  void Fill(std::vector<SourceRow> rows, int select, PageEnds known = {});
  // The first or the last page of the view, read with a row more that tells whether anything lies
  // below or above it.
  PageEnds ReadEndPage(bool last, std::vector<SourceRow>& page);
  // Every row of the view, for a list that holds them all.
  std::vector<SourceRow> AllRows();
  void PressButton(int control);
  Locator* CurrentLocator();
  // The case variant of `typed` that the first row beginning with it in any case begins with, after
  // the leading values `values`; none when no row does.
  std::optional<std::string> VariantOnFile(std::vector<core::Value> values, const std::string& typed);

  WindowManager& wm_;
  int list_;
  RowSource& source_;
  std::vector<BindingPtr> fields_;
  struct SortOrder {
    std::string order;
    Locator* locator = nullptr;
  };
  std::vector<SortOrder> sorts_;
  int sort_ = 0;
  std::string override_;  // order terms replacing the sort order's own
  struct Range {
    std::string field;
    BindingPtr low, high;
    bool single = true;
  };
  std::vector<Range> ranges_;
  std::string filter_;
  std::function<std::string()> filterBuild_;
  std::vector<BindingPtr> filterParams_;
  struct ResetField {
    BindingPtr value;
    core::Value last;
  };
  std::vector<ResetField> resetFields_;
  int insert_ = 0, change_ = 0, delete_ = 0, select_ = 0;
  int askProcedure_ = 0;
  EditInPlace* eip_ = nullptr;
  int pageSize_ = 0;
  bool confirmDelete_ = true;
  bool holdAll_ = false;
  bool selecting_ = false;
  bool loaded_ = false;
  bool atTop_ = true;
  bool atBottom_ = true;
  core::Colour greenBar_ = core::kNoColour;
  std::vector<SourceRow> source_rows_;
  std::vector<ListRow> rows_;

 private:
  struct PendingCount;
  void DeliverRecordCount(bool wait);
  void JoinCounters();
  std::shared_ptr<PendingCount> pending_;  // the count that will be delivered
  struct Counter {
    std::thread thread;
    std::shared_ptr<PendingCount> state;
  };
  std::vector<Counter> counters_;  // counting threads not yet joined
  int savedTimer_ = -1;            // the window's own timer while a count is out
  // Each column's picture as last parsed beside the format's text of it: parsed again only when
  // that text changes, not for every value shown.
  struct ColumnPicture {
    std::string text;
    core::Picture picture;
    core::Value value;  // the column's value read for the row being set (its storage kept)
  };
  std::vector<ColumnPicture> pictures_;
};

}  // namespace plr::ui
