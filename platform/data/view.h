// Views: the rows of a primary file with joined files, ranges, filters and an order.
//
//   View items(Access.INMASTER);
//   items.Join(Access.INPRICE, {{"INP:ItemID", "INM:ItemID"}, {"INP:Level", core::Value{std::int64_t{1}}}})
//        .Order("+UPPER(INM:ITEMID),-INM:ONORDER")
//        .Filter("INM:Active = 1 AND INM:Category = ?", {core::Value{std::string("PIPE")}});
//
// Reading a view never holds more than one page of rows: Open/Next/Previous stream through the
// buffers of its files for reports and processes; FirstPage/LastPage/PageAfter/PageBefore/Locate load
// pages of rows for browse lists without touching the buffers. Pages are found by seeking on the
// order's values from a position (keyset reads), so a page in the middle of a large file costs the
// same as the first one. When an index serves the order (a key, or order terms that match a key) the
// seek runs on it; otherwise the view sorts its rows once into a private sorted copy (order values
// and row ids in a temporary table keyed by the order) and seeks there. Page loads refresh that copy
// when this or another connection has changed the data since; a stream keeps the copy it started with.
// No statement stays open between calls, so a view never holds a read lock while the caller works.
//
// Filters are compiled to SQL with bound parameters; no SQL text is ever built from values.
// Expression form (names are fields of the view's files, case-insensitive):
//   expr    := or ; or := and {OR and} ; and := not {AND not} ; not := [NOT] cmp
//   cmp     := term [(= | <> | < | <= | > | >=) term] | '(' expr ')'
//   term    := PREFIX:Field | UPPER(term) | CLIP(term) | number | 'text' | ?   (? takes the next parameter)
// "Not equal" may be written <>, ~= or !=; ~ stands for NOT; words are case-insensitive; a quote
// inside a text is doubled. A field alone is true when not zero / not blank. Texts compare as the
// runtime compares them (trailing blanks ignored, case-sensitive unless UPPER is used); decimals
// compare exactly; comparing a text with a number is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/value.h"
#include "platform/data/file_manager.h"
#include "platform/data/status.h"

namespace plr::data {

// A filter, order or field name the view cannot accept (bad syntax, a field not in the view).
class ViewError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

enum class JoinKind { kInner, kOuter };

// One condition of a join: a field of the joined file equals a field of an earlier file of the view,
// or a constant.
struct JoinOn {
  std::string field;  // field of the joined file ("INP:ItemID")
  std::string other;  // field of an earlier file ("INM:ItemID"); empty when `value` is used
  core::Value value;
  JoinOn(std::string f, std::string o) : field(std::move(f)), other(std::move(o)) {}
  JoinOn(std::string f, core::Value v) : field(std::move(f)), value(std::move(v)) {}
  JoinOn(std::string f, const char* o) : field(std::move(f)), other(o) {}
};

// Where a row stands in the view's order (opaque). Empty = none.
class Position {
 public:
  bool Empty() const { return rowIds_.empty(); }
  friend bool operator==(const Position&, const Position&) = default;

 private:
  friend class View;
  std::vector<core::Value> orderValues_;  // stored values of the order terms
  std::vector<std::int64_t> rowIds_;      // row id of each file of the view (0 = no joined row)
};

// A field of the view: file number (0 = primary, then joins in order) and field number.
struct ViewColumn {
  int file = 0;
  int field = 0;
  std::string name;  // "INM:ItemID"
};

// One row of a page: its position and the values of the view's columns.
struct ViewRow {
  Position position;
  std::vector<core::Value> values;  // parallel to View::Columns()
};

class View;
// A filter written in C++: answers whether the row belongs to the view.
using RowPredicate = std::function<bool(const View& view, const ViewRow& row)>;

class View {
 public:
  explicit View(FileManager& primary);
  ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // --- definition (changing it closes the stream) ---
  View& Join(FileManager& file, std::vector<JoinOn> on, JoinKind kind = JoinKind::kOuter);
  // The fields the view reads, as "PREFIX:Field" (default: every field of every file). Order terms,
  // filters, ranges and locators may only name fields of the view.
  View& Fields(const std::vector<std::string>& names);
  // A key of the primary file ("KeyItemID", "INM:KeyItemID") or order terms
  // ("+UPPER(INM:ITEMID),-INM:ONORDER"; a term without sign is ascending). Rows equal in every term keep file
  // order, except under terms whose first one is descending: there they come in reverse file order, so
  // that a reversed list is the same list read from the other end. Empty = file order.
  View& Order(std::string_view keyOrTerms);
  // Rows whose field equals the value / lies between low and high (inclusive). Ranges add up.
  View& RangeEquals(std::string_view field, core::Value value);
  View& RangeBetween(std::string_view field, core::Value low, core::Value high);
  // Expression filter (see above); `params` are bound to its ? marks in order. Filters add up.
  View& Filter(std::string_view expression, std::vector<core::Value> params = {});
  View& Filter(RowPredicate predicate);
  // Gives range `index` (the ranges in the order they were added) a new value / new bounds (a range
  // of RangeEquals takes the low one): the view keeps its statements and binds the new values to
  // them, so a view read again for each row of another (the lines of each header) is built once.
  View& Rerange(std::size_t index, core::Value value);
  View& Rerange(std::size_t index, core::Value low, core::Value high);
  View& ClearRanges();
  View& ClearFilters();

  const std::vector<ViewColumn>& Columns() const { return columns_; }
  // Index into Columns() of a field ("INM:ItemID", any case); -1 when not in the view.
  int ColumnIndex(std::string_view field) const;
  // Value of a field of a page row.
  const core::Value& Value(const ViewRow& row, std::string_view field) const;
  FileManager& File(int i) const;
  int FileCount() const;

  // --- streaming through the buffers ---
  // Positions before the first row (Next) and after the last (Previous).
  Status Open();
  // Positions at a row: Next reads the row after it, Previous the row before it.
  Status OpenAt(const Position& position);
  // Reads the next / previous row into the buffers of the view's files (a joined file without a
  // matching row gets a cleared buffer) and makes it current in their managers. kEndOfFile at the end.
  Status Next();
  Status TryNext();
  Status Previous();
  Status TryPrevious();
  // Position of the row last read by Next or Previous.
  const Position& CurrentPosition() const;
  void Close();

  // --- pages for browse lists (the buffers are not touched) ---
  Status FirstPage(std::size_t count, std::vector<ViewRow>& rows);
  Status LastPage(std::size_t count, std::vector<ViewRow>& rows);
  // Up to `count` rows strictly after / before the position, in view order.
  Status PageAfter(const Position& position, std::size_t count, std::vector<ViewRow>& rows);
  Status PageBefore(const Position& position, std::size_t count, std::vector<ViewRow>& rows);
  // Up to `count` rows starting at the first row whose leading order terms are at or past `values`
  // (a locator: for a text term the typed text, compared with the term's case rule; past = later in
  // the term's direction). At the end of the view: the last page.
  Status Locate(const std::vector<core::Value>& values, std::size_t count, std::vector<ViewRow>& rows);
  // Number of rows of the view (ranges and expression filters; predicates are not counted).
  Status Count(std::int64_t& count);
  // The same count as a task that may run on another thread (on that thread's own connection), so a
  // list can show its first page while its rows are counted: the view's definition as it stands now.
  std::function<Status(std::int64_t& count)> CountTask();

  // Copies a page row into the buffers of the view's files and makes its rows current in their
  // managers (for the form opened on the selected row).
  void Load(const ViewRow& row);
  // The same for a row kept apart as its position and its values.
  void Load(const Position& position, const std::vector<core::Value>& values);
  // Reads the row at the position afresh into the buffers; kNotFound when it is gone.
  Status Reget(const Position& position);

  struct Impl;

 private:
  Status Report(Status s, const char* action);
  std::unique_ptr<Impl> impl_;
  std::vector<ViewColumn> columns_;
  mutable Position current_;
};

}  // namespace plr::data
