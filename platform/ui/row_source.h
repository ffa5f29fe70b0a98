// RowSource: the rows a browse list shows, read a page at a time around a position.
//
// A browse never holds more than one page of rows (unless told to hold every row for an export):
// it asks its source for the first or last page, the page after or before a row it shows, or the
// page at a locator value. The source knows the order, ranges and filter; rows carry an opaque
// position that the source understands. The adapter over data views is ViewRowSource
// (data_adapter.h).
#pragma once

#include <any>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/value.h"

namespace plr::ui {

struct SourceRow {
  std::any position;                // the source's own position of the row
  std::vector<core::Value> values;  // the row's values as the source reads them (for inspection)
};

struct RangeLimit {
  std::string field;  // "INP:ItemID"
  core::Value low;
  core::Value high;
  bool single = true;  // equals `low`; otherwise between low and high
};

class RowSource {
 public:
  virtual ~RowSource() = default;

  // A key name of the primary file or order terms ("+UPPER(INM:ITEMID),-INM:ONORDER").
  virtual void SetOrder(std::string_view keyOrTerms) = 0;
  // The fields of the current order's terms, in order ("INM:ItemID").
  virtual std::vector<std::string> OrderFields() const = 0;
  // Replace the ranges and the filter (called whenever the browse resets from its values).
  virtual void SetRanges(const std::vector<RangeLimit>& ranges) = 0;
  // An expression filter with ? parameters; an empty expression removes the filter.
  virtual void SetFilter(std::string_view expression, const std::vector<core::Value>& params) = 0;

  // Pages in the order; each answers false (and no rows) when the source cannot be read.
  virtual bool FirstPage(std::size_t count, std::vector<SourceRow>& rows) = 0;
  virtual bool LastPage(std::size_t count, std::vector<SourceRow>& rows) = 0;
  virtual bool PageAfter(const SourceRow& row, std::size_t count, std::vector<SourceRow>& rows) = 0;
  virtual bool PageBefore(const SourceRow& row, std::size_t count, std::vector<SourceRow>& rows) = 0;
  // The page starting at the first row whose leading order terms are at or past `values` (the last
  // page when none is).
  virtual bool Locate(const std::vector<core::Value>& values, std::size_t count,
                      std::vector<SourceRow>& rows) = 0;
  // Number of rows in the ranges and filter.
  virtual std::int64_t Count() = 0;
  // The same count as a task that may run on another thread (-1 when it cannot be counted there);
  // none when the source can only count on its own thread.
  virtual std::function<std::int64_t()> CountTask() { return {}; }

  // Takes back rows the list no longer shows, so that the next pages read can reuse their storage.
  virtual void Recycle(std::vector<SourceRow>&& rows) { rows.clear(); }
  // Copies a row into the record buffers (the list's fields and computed columns read them).
  virtual void Load(const SourceRow& row) = 0;
  // Reads the row afresh from the file into the buffers; false when another user deleted it.
  virtual bool Reget(const SourceRow& row) = 0;
  // The values of the order's terms for the record in the buffers (to find it after a form).
  virtual std::vector<core::Value> BufferOrderValues() = 0;
  // Whether a row is the record now in the buffers.
  virtual bool IsBufferRecord(const SourceRow& row) = 0;
  // Clears the primary buffer and sets one of its fields (priming a new record with range values).
  virtual void ClearBuffer() = 0;
  virtual void SetBufferField(std::string_view field, const core::Value& value) = 0;
};

}  // namespace plr::ui
