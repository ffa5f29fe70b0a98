/*
 * Feeds a list from the pages of a data::View and carries a form's record through a FileManager,
 * turning data::Status into the simpler answers of the window layer. Order, ranges and filter are
 * remembered, so that the view is told of them only when they change. A page call reads into
 * page_, and Convert then trades its storage with rows handed back through Recycle. The record
 * side holds a snapshot of the row as last read or written: Update and Delete compare the stored
 * row with it, and go without that comparison while it is empty.
 */
#include "platform/ui/data_adapter.h"

#include <cctype>

#include "platform/core/text.h"
#include "platform/data/transaction.h"

namespace plr::ui {
namespace {

std::string Trim(std::string_view s) {
  std::size_t a = 0;
  std::size_t b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return std::string(s.substr(a, b - a));
}

// A name without a colon gives an empty prefix, which FileOf takes as the first file of the view.
std::string PrefixOf(const std::string& field) {
  auto colon = field.find(':');
  return colon == std::string::npos ? std::string() : field.substr(0, colon);
}

}  // namespace

// A key name of the primary file is tried first and gives its parts with the file's prefix; other
// text is split at commas into terms.
std::vector<std::string> ViewRowSource::TermFields(const data::FileSchema& primary,
                                                   std::string_view keyOrTerms) {
  std::vector<std::string> out;
  const std::string text = Trim(keyOrTerms);
  if (text.empty()) return out;
  if (primary.KeyIndex(text) >= 0) {
    for (const auto& part : primary.Key(text).parts) out.push_back(primary.prefix + ":" + part.field);
    return out;
  }
  std::size_t pos = 0;
  // The bound is inclusive: after a trailing comma pos equals the size, and the last pass finds an
  // empty term, which is dropped.
  while (pos <= text.size()) {
    std::size_t comma = text.find(',', pos);
    std::string term = Trim(text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
    if (!term.empty() && (term[0] == '+' || term[0] == '-')) term = Trim(term.substr(1));
    // Strip function wrappers such as UPPER( ... ).
    while (true) {
      // One wrapper comes off in each pass, so nested ones go too. In "UPPER( A:B )" the bracket
      // is at 5 and the size is 12, so 5 characters from 6 are kept and trimmed to "A:B". An empty
      // term has no bracket and leaves before back() is called.
      auto open = term.find('(');
      if (open == std::string::npos || term.back() != ')') break;
      term = Trim(term.substr(open + 1, term.size() - open - 2));
    }
    if (!term.empty()) out.push_back(term);
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return out;
}

void ViewRowSource::SetOrder(std::string_view keyOrTerms) {
  // orderSet_ tells an order never given from an empty one, so a first empty order still reaches
  // the view.
  if (orderSet_ && order_ == keyOrTerms) return;
  order_ = std::string(keyOrTerms);
  orderSet_ = true;
  view_.Order(order_);
}

std::vector<std::string> ViewRowSource::OrderFields() const {
  return TermFields(view_.File(0).Schema(), order_);
}

// Ranges are compared by position, so the same limits in another order count as a change. Both
// bounds are compared even for a single value.
void ViewRowSource::SetRanges(const std::vector<RangeLimit>& ranges) {
  bool same = rangesSet_ && ranges.size() == ranges_.size();
  for (std::size_t i = 0; same && i < ranges.size(); ++i) {
    same = ranges[i].field == ranges_[i].field && ranges[i].single == ranges_[i].single &&
           core::CompareValues(ranges[i].low, ranges_[i].low) == 0 &&
           core::CompareValues(ranges[i].high, ranges_[i].high) == 0;
  }
  if (same) return;
  ranges_ = ranges;
  rangesSet_ = true;
  // The old limits go first, so that only the new list applies; an empty list leaves the view
  // without ranges.
  view_.ClearRanges();
  for (const auto& r : ranges) {
    if (r.single) {
      view_.RangeEquals(r.field, r.low);
    } else {
      view_.RangeBetween(r.field, r.low, r.high);
    }
  }
}

void ViewRowSource::SetFilter(std::string_view expression, const std::vector<core::Value>& params) {
  bool same = filterSet_ && filter_ == expression && params.size() == params_.size();
  for (std::size_t i = 0; same && i < params.size(); ++i)
    same = core::CompareValues(params[i], params_[i]) == 0;
  if (same) return;
  filter_ = std::string(expression);
  params_ = params;
  filterSet_ = true;
  view_.ClearFilters();
  // An empty expression only removes the filter that was there.
  if (!filter_.empty()) view_.Filter(filter_, params_);
}

// Takes the page just read into page_ over into rows. End of file is a good answer too, with the
// rows page_ then holds; any other status gives false and an empty list.
bool ViewRowSource::Convert(data::Status status, std::vector<SourceRow>& rows) {
  rows.clear();
  if (status != data::Status::kOk && status != data::Status::kEndOfFile) return false;
  rows.reserve(page_.size());
  // The row's position is the source's own; its values go to the list's row (Load reads them there).
  // Each is swapped with a row given back, whose storage the view's next page reuses.
  for (auto& r : page_) {
    SourceRow& s = rows.emplace_back();
    if (!spare_.empty()) {
      s = std::move(spare_.back());
      spare_.pop_back();
    }
    s.values.swap(r.values);
    // A recycled row already holds a Position, which is swapped so that its storage goes back to
    // page_. Where there is none the pointer form of any_cast answers null, and the position is
    // moved in instead.
    if (auto* p = std::any_cast<data::Position>(&s.position)) {
      std::swap(*p, r.position);
    } else {
      s.position = std::move(r.position);
    }
  }
  return true;
}

// The caller's vector ends empty whether or not its rows were kept. With 250 rows spare and 20
// given back, 6 are kept and 14 are dropped.
void ViewRowSource::Recycle(std::vector<SourceRow>&& rows) {
  // No more than a few pages are kept (a list holding every row gives back many more).
  constexpr std::size_t kKept = 256;
  for (auto& r : rows) {
    if (spare_.size() >= kKept) break;
    spare_.push_back(std::move(r));
  }
  rows.clear();
}

bool ViewRowSource::FirstPage(std::size_t count, std::vector<SourceRow>& rows) {
  return Convert(view_.FirstPage(count, page_), rows);
}

bool ViewRowSource::LastPage(std::size_t count, std::vector<SourceRow>& rows) {
  return Convert(view_.LastPage(count, page_), rows);
}

// The row must be one this source filled: any_cast to a reference throws when the position holds
// another type or nothing.
bool ViewRowSource::PageAfter(const SourceRow& row, std::size_t count, std::vector<SourceRow>& rows) {
  return Convert(view_.PageAfter(std::any_cast<const data::Position&>(row.position), count, page_), rows);
}

bool ViewRowSource::PageBefore(const SourceRow& row, std::size_t count, std::vector<SourceRow>& rows) {
  return Convert(view_.PageBefore(std::any_cast<const data::Position&>(row.position), count, page_), rows);
}

bool ViewRowSource::Locate(const std::vector<core::Value>& values, std::size_t count,
                           std::vector<SourceRow>& rows) {
  return Convert(view_.Locate(values, count, page_), rows);
}

std::int64_t ViewRowSource::Count() {
  std::int64_t n = 0;
  // A failed count reads as 0 here, the same as an empty view; CountTask tells the two apart.
  if (view_.Count(n) != data::Status::kOk) return 0;
  return n;
}

// The function returned owns the view's task and does not refer to this object. It answers -1 when
// the count fails.
std::function<std::int64_t()> ViewRowSource::CountTask() {
  auto task = view_.CountTask();
  return [task = std::move(task)] {
    std::int64_t n = 0;
    return task(n) == data::Status::kOk ? n : std::int64_t{-1};
  };
}

void ViewRowSource::Load(const SourceRow& row) {
  view_.Load(std::any_cast<const data::Position&>(row.position), row.values);
}

bool ViewRowSource::Reget(const SourceRow& row) {
  return view_.Reget(std::any_cast<const data::Position&>(row.position)) == data::Status::kOk;
}

// Prefixes are compared without regard to case. The answer is null when no file of the view has
// the prefix.
const data::FileManager* ViewRowSource::FileOf(const std::string& field) const {
  const std::string prefix = core::Upper(PrefixOf(field));
  for (int i = 0; i < view_.FileCount(); ++i) {
    const data::FileManager& f = view_.File(i);
    if (prefix.empty() || core::Upper(f.Schema().prefix) == prefix) return &f;
  }
  return nullptr;
}

std::vector<core::Value> ViewRowSource::BufferOrderValues() {
  std::vector<core::Value> out;
  for (const auto& field : OrderFields()) {
    const data::FileManager* f = FileOf(field);
    // An unknown field still adds a default value, so that the values stay in step with
    // OrderFields.
    out.push_back(f ? f->Get(field) : core::Value());
  }
  return out;
}

// Compares the row with the primary file's buffer on the fields that identify a record: the
// auto-number field, else the parts of the first unique key, else every field.
bool ViewRowSource::IsBufferRecord(const SourceRow& row) {
  const data::FileManager& primary = view_.File(0);
  const data::FileSchema& schema = primary.Schema();
  std::vector<std::string> fields;
  if (schema.autoNumberField >= 0) {
    fields.push_back(schema.fields[static_cast<std::size_t>(schema.autoNumberField)].name);
  } else {
    for (const auto& k : schema.keys) {
      if (!k.unique()) continue;
      for (const auto& p : k.parts) fields.push_back(p.field);
      break;
    }
  }
  // With neither an auto-number nor a unique key, two records alike in every field cannot be told
  // apart.
  if (fields.empty()) {
    for (const auto& f : schema.fields) fields.push_back(f.name);
  }
  for (const auto& f : fields) {
    // The view finds a column by its prefixed name, while the file manager is asked for the bare
    // field name.
    const std::string name = schema.prefix + ":" + f;
    const int column = view_.ColumnIndex(name);
    // An identifying field that the view does not carry cannot be compared, so the answer is no.
    if (column < 0 || static_cast<std::size_t>(column) >= row.values.size()) return false;
    if (core::CompareValues(row.values[static_cast<std::size_t>(column)], primary.Get(f)) != 0) return false;
  }
  return true;
}

void ViewRowSource::ClearBuffer() {
  view_.File(0).Clear();
}

void ViewRowSource::SetBufferField(std::string_view field, const core::Value& value) {
  const data::FileManager* f = FileOf(std::string(field));
  // FileOf answers a const pointer, but Set changes the buffer. A field of no known file is
  // ignored.
  if (f) const_cast<data::FileManager*>(f)->Set(field, value);
}

FormFile::Result FormFileResult(data::Status status, std::string* error) {
  using Result = FormFile::Result;
  // For kOk, kChanged and kGone the caller's string is left as it was.
  switch (status) {
    case data::Status::kOk:
      return Result::kOk;
    case data::Status::kChanged:
      return Result::kChanged;
    case data::Status::kNotFound:
      return Result::kGone;
    case data::Status::kDuplicateKey:
      if (error) *error = data::LastError().Message();
      return Result::kDuplicate;
    case data::Status::kBusy:
      if (error) *error = data::LastError().Message();
      return Result::kBusy;
    default:
      if (error) *error = data::LastError().Message();
      return Result::kError;
  }
}

// --- FileManagerRecord ---

bool FileManagerRecord::Prime(bool suppressClear, std::string* error) {
  const data::Status s = file_.TryPrimeRecord(suppressClear);
  if (s == data::Status::kOk) return true;
  if (error) *error = data::LastError().Message();
  return false;
}

FormFile::Result FileManagerRecord::Insert(std::string* error) {
  const Result r = FormFileResult(file_.TryInsert(), error);
  // The snapshot follows the row just written, so that a later Update or Delete is compared with
  // it.
  if (r == Result::kOk) snapshot_ = file_.Snapshot();
  return r;
}

FormFile::Result FileManagerRecord::Update(std::string* error) {
  // When the write fails the snapshot stays, and another try is compared with the same row as
  // before.
  const data::Status s = snapshot_.Empty() ? file_.TryUpdate() : file_.TryUpdateIfUnchanged(snapshot_);
  const Result r = FormFileResult(s, error);
  if (r == Result::kOk) snapshot_ = file_.Snapshot();
  return r;
}

FormFile::Result FileManagerRecord::Delete(std::string* error) {
  if (snapshot_.Empty()) return FormFileResult(file_.TryDelete(), error);
  // Deleted only while the stored row still equals the record as it was read, as a change is: the
  // row is read again and compared inside the transaction that deletes it. When another user changed
  // it, the buffer now holds the stored row (what a reload would show) and nothing is deleted.
  data::Transaction transaction({file_});
  // When no transaction could be started, its status is the result and nothing has been read or
  // deleted.
  if (!transaction.Started()) return FormFileResult(transaction.StartStatus(), error);
  const data::Status read = file_.Reget(snapshot_.RowId());
  if (read != data::Status::kOk) return FormFileResult(read, error);
  if (!(file_.Snapshot() == snapshot_)) {
    // The newer row becomes the snapshot, so a repeated Delete is compared with that row and can
    // go through if it has not changed again.
    snapshot_ = file_.Snapshot();
    return Result::kChanged;
  }
  const data::Status s = file_.TryDelete();
  if (s != data::Status::kOk) return FormFileResult(s, error);
  // Success is reported only from the commit; a good status from TryDelete alone is not enough.
  return FormFileResult(transaction.Commit(), error);
}

// Needs a snapshot, since the row is found by the row id kept in it. After a good read the next
// Update is compared with the row as it is now; after a failed one the old snapshot stays.
bool FileManagerRecord::Reload() {
  if (snapshot_.Empty()) return false;
  if (file_.Reget(snapshot_.RowId()) != data::Status::kOk) return false;
  snapshot_ = file_.Snapshot();
  return true;
}

}  // namespace plr::ui
