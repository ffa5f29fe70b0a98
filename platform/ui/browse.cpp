/*
 * Shows the rows of a RowSource in a list control, normally one page at a time. TakeEvent turns
 * keys, scrolling and buttons into a move of the highlight, a locator search or a call of Ask;
 * when other rows are needed, a page is read and handed to Fill, which formats it, settles whether
 * rows lie above and below, and selects a line. Rows pass through one shared record buffer, so the
 * selected row is loaded again at the end. Range and filter values reach the source only through
 * ApplyRangesAndFilter, which reloads call before reading. Record counts may run on threads,
 * joined before the browse goes.
 */
#include "platform/ui/browse.h"

#include <algorithm>
#include <atomic>

#include "platform/core/case_variants.h"
#include "platform/core/text.h"
#include "platform/ui/edit_in_place.h"

namespace plr::ui {

// --- locators ---

// Every key that types a printable character is a locator's: letters, digits, the space and every
// other character ("-" and "/" of most ids, "#", "é" ...).
bool StepLocator::TakeKey(Browse& browse, KeyCode key) {
  std::string typed = KeyText(key);
  if (typed.empty()) return false;
  browse.LocateTyped(std::move(typed), ignoreCase);
  return true;
}

namespace {

// The locator's control shows all its text selected (Ctrl+A).
bool AllSelected(Browse& browse, int control) {
  if (!control || !browse.manager().HasWindow()) return false;
  const Control& c = browse.manager().window().Ctl(control);
  // Positions count characters from 1, both ends included: "abc" is wholly selected at 1 to 3. The
  // test for empty text is needed because Show leaves an empty entry at start 1 and end 0, which
  // would otherwise pass as selected.
  return !c.screen.empty() && c.selStart <= 1 && c.selEnd >= static_cast<int>(core::Utf8Length(c.screen));
}

void SelectAll(Browse& browse, int control) {
  if (!control || !browse.manager().HasWindow()) return;
  Control& c = browse.manager().window().Ctl(control);
  c.selStart = 1;
  c.selEnd = static_cast<int>(core::Utf8Length(c.screen));
  browse.manager().window().Touch();
}

}  // namespace

// Ctrl+A selects the text typed, as in any entry: the next character typed starts it anew, and
// Backspace clears it.
bool IncrementalLocator::TakeKey(Browse& browse, KeyCode key) {
  if (key == (kCtrlMod | 'A')) {
    Show(browse);
    SelectAll(browse, control);
    return true;
  }
  if ((IsCharKey(key) || key == key::kBackspace) && AllSelected(browse, control)) {
    // For a character the code goes on below and appends it to the emptied text. Backspace stops
    // here, so the list stays where it is.
    text_.clear();
    if (key == key::kBackspace) {
      Show(browse);
      return true;
    }
  }
  if (BaseKey(key) == key::kBackspace && (key & (kCtrlMod | kAltMod)) == 0) {
    if (text_.empty()) return true;
    // One character back (all the bytes of a character beyond ASCII).
    std::size_t last = text_.size() - 1;
    while (last > 0 && (static_cast<unsigned char>(text_[last]) & 0xC0) == 0x80) --last;
    // For "aé" the bytes are 61 C3 A9: last starts at 2, steps back over the continuation byte A9
    // to C3 at 1, and the erase leaves "a". Cutting one byte would leave broken UTF-8 to search
    // with.
    text_.erase(last);
  } else if (const std::string typed = KeyText(key); !typed.empty()) {
    text_ += typed;
  } else {
    return false;
  }
  Show(browse);
  browse.LocateTyped(text_, ignoreCase);
  return true;
}

void IncrementalLocator::TakeAccepted(Browse& browse, const Event& accepted) {
  // Text typed into the locator's own entry (and accepted there with Tab or Enter) is what the
  // locator has been typed; the list moves to it and takes the focus.
  Window& w = browse.manager().window();
  // The text carried by the event goes first; the control's screen text is read only when the
  // event has none.
  text_ = accepted.text.empty() ? w.Screen(control) : accepted.text;
  Show(browse);
  browse.LocateTyped(text_, ignoreCase);
  w.Select(browse.listControl());
}

void IncrementalLocator::Show(Browse& browse) {
  if (!control || !browse.manager().HasWindow()) return;
  Window& w = browse.manager().window();
  Control& c = w.Ctl(control);
  c.screen = text_;
  c.edited = false;
  // The cursor after the text.
  c.selStart = static_cast<int>(core::Utf8Length(text_)) + 1;
  c.selEnd = 0;
  w.Touch();
}

// ResetFromFile calls this before it reads the first page, so text typed before a reload is not
// continued after it.
void IncrementalLocator::Reset(Browse& browse) {
  text_.clear();
  if (control && browse.manager().HasWindow()) {
    Control& c = browse.manager().window().Ctl(control);
    c.screen.clear();
    c.edited = false;
  }
}

void EntryLocator::TakeAccepted(Browse& browse, const Event&) {
  Window& w = browse.manager().window();
  browse.LocateTyped(w.Screen(control), ignoreCase);
  w.Select(browse.listControl());
}

// --- browse ---

Browse::Browse(WindowManager& manager, int listControl, RowSource& source)
    : wm_(manager), list_(listControl), source_(source) {
  // The window must be open by now, since the control is given a plain pointer to this browse.
  // Kill and the destructor take it back.
  Control& c = wm_.window().Ctl(list_);
  c.list = this;
  selecting_ = wm_.request() == request::kSelect;
  greenBar_ = wm_.env().Options().listGreenBar;
  wm_.AddItem(*this);
}

// What a counting thread and the browse share. The thread writes count and then sets done with
// release order; the browse reads count only after seeing done with acquire order, so count itself
// needs no lock. The callback is run by the browse, not by the thread.
struct Browse::PendingCount {
  std::atomic<bool> done{false};
  std::int64_t count = -1;
  std::function<void(std::int64_t)> deliver;
};

Browse::~Browse() {
  // Destroying a std::thread that was not joined ends the program, so the counters are joined
  // whatever state the window is in.
  JoinCounters();
  if (wm_.HasWindow() && !wm_.killed()) {
    wm_.RemoveItem(*this);
    wm_.window().Ctl(list_).list = nullptr;
  }
}

void Browse::AddField(BindingPtr value) {
  fields_.push_back(std::move(value));
}

int Browse::AddSortOrder(std::string keyOrTerms, Locator* locator) {
  sorts_.push_back({std::move(keyOrTerms), locator});
  // Orders are numbered from 1 and 0 means none, so the first one added becomes the current order.
  if (sort_ == 0) sort_ = 1;
  return static_cast<int>(sorts_.size());
}

// The binding is kept, not its present value: ApplyRangesAndFilter reads it again at each reload,
// so the range follows the variable. Single-value ranges also lead the search in LocateTyped and
// fill new records in PrimeRecord.
void Browse::AddRange(std::string field, BindingPtr value) {
  ranges_.push_back({std::move(field), std::move(value), nullptr, true});
}

void Browse::AddRange(std::string field, BindingPtr low, BindingPtr high) {
  ranges_.push_back({std::move(field), std::move(low), std::move(high), false});
}

void Browse::SetFilter(std::string expression, std::vector<BindingPtr> params) {
  filter_ = std::move(expression);
  filterParams_ = std::move(params);
}

// The function is called at each ApplyRangesAndFilter and goes before a fixed text, so the
// expression itself can change between reloads, not only its parameters.
void Browse::SetFilter(std::function<std::string()> build, std::vector<BindingPtr> params) {
  filter_.clear();
  filterBuild_ = std::move(build);
  filterParams_ = std::move(params);
}

void Browse::AddResetField(BindingPtr value) {
  resetFields_.push_back({std::move(value), core::Value()});
}

void Browse::SetButtons(int insert, int change, int remove, int select) {
  insert_ = insert;
  change_ = change;
  delete_ = remove;
  select_ = select;
  SetAlerts();
}

void Browse::SetHoldAll(bool hold) {
  if (holdAll_ == hold) return;
  holdAll_ = hold;
  if (loaded_) ResetFromView();
}

int Browse::pageSize() const {
  if (pageSize_ > 0) return pageSize_;
  return wm_.window().ListRows(list_);
}

int Browse::selected() const {
  return wm_.window().Ctl(list_).selected;
}

void Browse::SelectRow(int row) {
  Control& c = wm_.window().Ctl(list_);
  c.selected = rows_.empty() ? 0 : std::clamp(row, 1, RowCount());
  wm_.window().Touch();
  UpdateViewRecord();
}

int Browse::ScrollPercent() const {
  // Only three positions are told apart, as the number of rows is not known here. A list that fits
  // on its page is at both ends and answers 0.
  if (atTop_) return 0;
  if (atBottom_) return 100;
  return 50;
}

Locator* Browse::CurrentLocator() {
  if (sort_ < 1 || sort_ > static_cast<int>(sorts_.size())) return nullptr;
  return sorts_[static_cast<std::size_t>(sort_ - 1)].locator;
}

void Browse::ApplyRangesAndFilter() {
  // An order given to SetOrder goes before the numbered sort orders until SetSort clears it.
  std::string order = override_;
  if (order.empty() && sort_ >= 1 && sort_ <= static_cast<int>(sorts_.size())) {
    order = sorts_[static_cast<std::size_t>(sort_ - 1)].order;
  }
  source_.SetOrder(order);
  std::vector<RangeLimit> ranges;
  for (const auto& r : ranges_) {
    RangeLimit s;
    s.field = r.field;
    s.single = r.single;
    s.low = r.low ? r.low->Get() : core::Value();
    if (!r.single && r.high) s.high = r.high->Get();
    ranges.push_back(std::move(s));
  }
  source_.SetRanges(ranges);
  std::vector<core::Value> params;
  for (const auto& p : filterParams_) params.push_back(p ? p->Get() : core::Value());
  source_.SetFilter(filterBuild_ ? filterBuild_() : filter_, params);
  // The values this load was made with are noted here; Reset compares the variables with them to
  // tell whether the list must start over.
  for (auto& f : resetFields_) f.last = f.value->Get();
}

void Browse::Fill(std::vector<SourceRow> rows, int select, PageEnds known) {
  // The old rows go back to the source here, so a pointer or reference into source_rows_ must not
  // be used after Fill begins. Callers that build on the old page pass a copy.
  source_.Recycle(std::move(source_rows_));
  source_rows_ = std::move(rows);
  // The page before's rows lend their cells' storage to the new ones (each row is set afresh).
  std::vector<ListRow> before;
  before.swap(rows_);
  rows_.reserve(source_rows_.size());
  for (std::size_t i = 0; i < source_rows_.size(); ++i) {
    // Load brings the row into the record buffer that the field bindings read, so it must come
    // right before SetQueueRecord. After the loop the buffer holds the last row of the page;
    // SelectRow at the end loads the selected one.
    source_.Load(source_rows_[i]);
    ListRow row;
    if (i < before.size()) row.cells = std::move(before[i].cells);
    SetQueueRecord(row);
    rows_.push_back(std::move(row));
  }
  if (holdAll_ || source_rows_.empty()) {
    atTop_ = atBottom_ = true;
  } else {
    // Is there anything above / below the page? Known without asking for a first / last page.
    std::vector<SourceRow> probe;
    if (known.above) {
      atTop_ = !*known.above;
    } else {
      // A side the caller left unknown costs one extra read of a single row next to the page.
      source_.PageBefore(source_rows_.front(), 1, probe);
      atTop_ = probe.empty();
      probe.clear();
    }
    if (known.below) {
      atBottom_ = !*known.below;
    } else {
      source_.PageAfter(source_rows_.back(), 1, probe);
      atBottom_ = probe.empty();
    }
  }
  loaded_ = true;
  TakePageLoaded();
  SelectRow(select);
}

// Formats whatever the bound buffers hold now, so the caller must have loaded the record first.
// Columns with no field added, or with a null one, stay blank.
void Browse::SetQueueRecord(ListRow& row) {
  const Control& c = wm_.window().Ctl(list_);
  const auto& columns = c.format.columns;
  // Each cell is set afresh; the texts keep their storage for the new ones.
  row.cells.resize(columns.size());
  for (ListCell& cell : row.cells) {
    std::string text = std::move(cell.text);
    text.clear();
    cell = ListCell{};
    cell.text = std::move(text);
  }
  if (pictures_.size() < columns.size()) pictures_.resize(columns.size());
  for (std::size_t i = 0; i < columns.size() && i < fields_.size(); ++i) {
    if (!fields_[i]) continue;
    ColumnPicture& pic = pictures_[i];
    // The picture is parsed only when the column's text for it has changed, not for each cell of
    // each row.
    if (pic.text != columns[i].picture) {
      pic.text = columns[i].picture;
      pic.picture = pic.text.empty() ? core::Picture() : core::Picture::Parse("@" + pic.text);
    }
    fields_[i]->Read(pic.value);
    FormatValueInto(pic.value, pic.picture, row.cells[i].text);
  }
}

void Browse::TakePageLoaded() {
  const Control& c = wm_.window().Ctl(list_);
  const auto& columns = c.format.columns;
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    auto& cells = rows_[r].cells;
    for (std::size_t i = 0; i < cells.size() && i < columns.size(); ++i) {
      if (columns[i].colours) cells[i].colours.bg = r % 2 == 0 ? greenBar_ : core::kNoColour;
    }
  }
  wm_.window().Touch();
}

void Browse::UpdateViewRecord() {
  const int s = selected();
  // A row without a position, such as the blank one of InsertEditRow, has no record behind it, so
  // the buffer is left as it is.
  if (s >= 1 && s <= static_cast<int>(source_rows_.size()) &&
      source_rows_[static_cast<std::size_t>(s - 1)].position.has_value()) {
    source_.Load(source_rows_[static_cast<std::size_t>(s - 1)]);
  }
}

// Reads on from the last row held until a read comes back empty: 2500 rows take reads of 1000,
// 1000 and 500 and then an empty one. The whole view is kept in memory.
std::vector<SourceRow> Browse::AllRows() {
  std::vector<SourceRow> rows;
  source_.FirstPage(1000, rows);
  while (!rows.empty()) {
    std::vector<SourceRow> more;
    source_.PageAfter(rows.back(), 1000, more);
    if (more.empty()) break;
    for (auto& m : more) rows.push_back(std::move(m));
  }
  return rows;
}

Browse::PageEnds Browse::ReadEndPage(bool last, std::vector<SourceRow>& page) {
  const std::size_t n = static_cast<std::size_t>(pageSize());
  page.clear();
  PageEnds known;
  if (last) {
    // One row more than the page is asked for, to learn whether anything lies beyond it. With 10
    // lines, 11 rows mean there is more above, and the first, farthest row is dropped; at the top
    // of the view the extra row is the last one.
    source_.LastPage(n + 1, page);
    known = {page.size() > n, false};
    if (page.size() > n) page.erase(page.begin());
  } else {
    source_.FirstPage(n + 1, page);
    known = {false, page.size() > n};
    if (page.size() > n) page.pop_back();
  }
  return known;
}

void Browse::ResetFromFile() {
  ApplyRangesAndFilter();
  if (Locator* l = CurrentLocator()) l->Reset(*this);
  std::vector<SourceRow> page;
  PageEnds known = PageEnds::First();
  if (holdAll_) {
    page = AllRows();
  } else {
    known = ReadEndPage(false, page);
  }
  Fill(std::move(page), 1, known);
}

void Browse::ResetFromView() {
  // With no page to keep, or with all rows held, the list is read from the start and the same line
  // number selected again, clamped if there are now fewer rows.
  if (!loaded_ || rows_.empty() || holdAll_) {
    const int keep = selected();
    ResetFromFile();
    if (keep > 0) SelectRow(keep);
    return;
  }
  ApplyRangesAndFilter();
  const std::size_t n = static_cast<std::size_t>(pageSize());
  const int keep = selected();
  // Start again at the first row shown (or where it stood, when it is gone).
  const SourceRow* anchor = nullptr;
  for (const auto& r : source_rows_) {
    if (r.position.has_value()) {
      anchor = &r;
      break;
    }
  }
  std::vector<SourceRow> page;
  PageEnds known;
  if (anchor) {
    std::vector<SourceRow> before;
    // PageAfter leaves out the row it is given, so to begin with the anchor itself the page is
    // read after the row before it. This works by place in the order, so it also holds when the
    // anchor was deleted. No row before it means the first page.
    source_.PageBefore(*anchor, 1, before);
    if (before.empty()) {
      source_.FirstPage(n, page);
      known.above = false;
    } else {
      source_.PageAfter(before.front(), n, page);
    }
  }
  // Too few rows remained from the anchor on, or there was no anchor. With 10 lines and 4 rows
  // left, the last 10 rows are shown instead of a page with 6 empty lines.
  if (page.size() < n) {
    page.clear();
    source_.LastPage(n, page);
    known = PageEnds::Last();
  }
  Fill(std::move(page), keep, known);
}

void Browse::ResetFromBuffer() {
  ApplyRangesAndFilter();
  const std::size_t n = static_cast<std::size_t>(pageSize());
  std::vector<SourceRow> page;
  if (holdAll_) {
    page = AllRows();
  } else {
    source_.Locate(source_.BufferOrderValues(), n, page);
    if (page.size() < n) {
      page.clear();
      source_.LastPage(n, page);
    }
  }
  int select = 1;
  for (std::size_t i = 0; i < page.size(); ++i) {
    if (source_.IsBufferRecord(page[i])) {
      select = static_cast<int>(i) + 1;
      break;
    }
  }
  Fill(std::move(page), select);
}

void Browse::Locate(const std::vector<core::Value>& values) {
  if (holdAll_) {
    // Every row is held: find the row in the rows themselves.
    std::vector<SourceRow> page;
    source_.Locate(values, 1, page);
    for (std::size_t i = 0; i < source_rows_.size() && !page.empty(); ++i) {
      // A held list is never read again here; when no row has the located values the highlight
      // stays where it was.
      if (source_rows_[i].values == page.front().values) {
        SelectRow(static_cast<int>(i) + 1);
        return;
      }
    }
    return;
  }
  std::vector<SourceRow> page;
  source_.Locate(values, static_cast<std::size_t>(pageSize()), page);
  int select = 1;
  // Past the last row the source gives the last page: the row nearest to what was looked for is
  // the last one. (The row the source locates alone is the last row then, not the page's first.)
  if (page.size() > 1) {
    std::vector<SourceRow> located;
    source_.Locate(values, 1, located);
    if (!located.empty() && located.front().values != page.front().values) {
      const int last = static_cast<int>(page.size());
      Fill(std::move(page), last);
      return;
    }
  }
  // Near the end of the view the located row sits lower in a full last page.
  if (page.size() < static_cast<std::size_t>(pageSize()) && !page.empty()) {
    // Copied, because the page it comes from is cleared and read again before the comparison.
    const std::vector<core::Value> first = page.front().values;
    page.clear();
    source_.LastPage(static_cast<std::size_t>(pageSize()), page);
    for (std::size_t i = 0; i < page.size(); ++i) {
      // The loop runs to the end, so of several rows with equal values the lowest is selected.
      if (page[i].values == first) select = static_cast<int>(i) + 1;
    }
  }
  Fill(std::move(page), select);
}

void Browse::LocateTyped(std::string text, bool ignoreCase) {
  std::vector<core::Value> values;
  // Leading order fields held to one value by a range are filled in, and the typed text is matched
  // with the next field. In an order of company and name with the company held to 3, typing "Sm"
  // looks for (3, "Sm").
  for (const std::string& field : source_.OrderFields()) {
    const auto fixed = std::find_if(ranges_.begin(), ranges_.end(), [&](const Range& r) {
      return r.single && r.low != nullptr && core::EqualNoCase(r.field, field);
    });
    if (fixed == ranges_.end()) break;
    values.push_back(fixed->low->Get());
  }
  if (ignoreCase && !text.empty()) {
    // When no row begins with the text in any case, it is located as typed, and the list still
    // moves to the place where it would stand.
    if (std::optional<std::string> variant = VariantOnFile(values, text)) text = std::move(*variant);
  }
  values.emplace_back(std::move(text));
  Locate(values);
}

// The rows beginning with a case variant of the text lie scattered in a text order ("AB..." before
// "Ab..." before "ab..."): from the least variant, each step reads the row at the variant reached and
// goes on from that row to the next variant not below it (core::CaseVariantAtOrAfter), passing over
// the rows between, until a row begins with one. A few reads of one row each, whatever the list's size.
std::optional<std::string> Browse::VariantOnFile(std::vector<core::Value> values, const std::string& typed) {
  const std::size_t term = values.size();
  std::optional<std::string> variant = core::CaseVariantAtOrAfter(typed, "");
  std::vector<SourceRow> row;
  // The limit bounds the number of reads for texts with many case variants; running into it counts
  // as nothing found.
  for (int step = 0; variant && step < 256; ++step) {
    values.resize(term);
    values.emplace_back(*variant);
    row.clear();
    if (!source_.Locate(values, 1, row) || row.empty()) return std::nullopt;
    source_.Load(row.front());
    const std::vector<core::Value> at = source_.BufferOrderValues();
    // The order has no field left after the leading ones, so there is nothing to compare the typed
    // text with.
    if (at.size() <= term) return std::nullopt;
    // Past the rows the leading values hold: none of theirs begins with the text.
    for (std::size_t i = 0; i < term; ++i) {
      if (core::CompareValues(at[i], values[i]) != 0) return std::nullopt;
    }
    const std::string found = core::ValueToString(at[term]);
    if (found.size() >= typed.size() &&
        core::EqualNoCase(std::string_view(found).substr(0, typed.size()), typed))
      return variant;
    // For "ab" with rows "AC" and "Ab1": the search at "AB" finds "AC", which does not match; the
    // next variant not below "AC" is "Ab", and the search there finds "Ab1". A variant that does
    // not move forward would read the same row again, so it ends the search.
    std::optional<std::string> next = core::CaseVariantAtOrAfter(typed, found);
    // The source answers the last row when none is at or after the variant: nothing further.
    if (!next || *next <= *variant) return std::nullopt;
    variant = std::move(next);
  }
  return std::nullopt;
}

void Browse::ScrollOne(bool up) {
  const int s = selected();
  const int n = RowCount();
  if (n == 0) return;
  if (holdAll_) {
    SelectRow(up ? s - 1 : s + 1);
    return;
  }
  if (up && s > 1) {
    SelectRow(s - 1);
    return;
  }
  if (!up && s < n) {
    SelectRow(s + 1);
    return;
  }
  // Two rows past the page: the first comes into it, the second tells whether more lie beyond;
  // a row dropped off the other end is what lies there.
  std::vector<SourceRow> more;
  if (up) {
    source_.PageBefore(source_rows_.front(), 2, more);
  } else {
    source_.PageAfter(source_rows_.back(), 2, more);
  }
  if (more.empty()) return;
  // A copy, since Fill gives the rows in source_rows_ back to the source while the new page is
  // still needed.
  std::vector<SourceRow> page = source_rows_;
  PageEnds known;
  if (up) {
    known.above = more.size() > 1;
    // Rows come in view order, so going up the one next to the page is the last of the two read.
    // With rows 5 to 14 shown, 3 and 4 are read, 4 comes in, 14 drops off, and 3 proves there is
    // more above.
    page.insert(page.begin(), std::move(more.back()));
    if (static_cast<int>(page.size()) > pageSize()) {
      page.pop_back();
      known.below = true;
    }
    Fill(std::move(page), 1, known);
  } else {
    known.below = more.size() > 1;
    page.push_back(std::move(more.front()));
    if (static_cast<int>(page.size()) > pageSize()) {
      page.erase(page.begin());
      known.above = true;
    }
    Fill(std::move(page), static_cast<int>(source_rows_.size()) + 1, known);
  }
}

void Browse::ScrollPage(bool up) {
  const int n = pageSize();
  if (RowCount() == 0) return;
  if (holdAll_) {
    SelectRow(up ? selected() - n : selected() + n);
    return;
  }
  // One read of a row more than the page: that row tells whether anything lies beyond the new
  // page, and the page scrolled from lies on its other side.
  const std::size_t count = static_cast<std::size_t>(n);
  std::vector<SourceRow> page;
  const int keep = selected();
  PageEnds known;
  if (up) {
    source_.PageBefore(source_rows_.front(), count + 1, page);
    // Nothing lies beyond, so only the highlight moves, to the first line here and to the last one
    // when going down.
    if (page.empty()) {
      SelectRow(1);
      return;
    }
    // Less than a page is left on this side, so the end page is read in full: with 10 lines and 4
    // rows above, the first 10 rows are shown, some of them seen before. Otherwise the selected
    // line number stays and the rows change under it.
    if (page.size() < count) {
      known = ReadEndPage(false, page);
    } else {
      known.above = page.size() > count;
      if (page.size() > count) page.erase(page.begin());
      known.below = true;
    }
  } else {
    source_.PageAfter(source_rows_.back(), count + 1, page);
    if (page.empty()) {
      SelectRow(RowCount());
      return;
    }
    if (page.size() < count) {
      known = ReadEndPage(true, page);
    } else {
      known.below = page.size() > count;
      if (page.size() > count) page.pop_back();
      known.above = true;
    }
  }
  Fill(std::move(page), keep, known);
}

void Browse::ScrollEnd(bool bottom) {
  if (holdAll_) {
    SelectRow(bottom ? RowCount() : 1);
    return;
  }
  std::vector<SourceRow> page;
  const PageEnds known = ReadEndPage(bottom, page);
  const int select = bottom ? static_cast<int>(page.size()) : 1;
  Fill(std::move(page), select, known);
}

void Browse::SetSort(int order, bool force) {
  if (order < 1 || order > static_cast<int>(sorts_.size())) return;
  // Choosing the order already in use keeps the user's place, unless a reload is forced, SetOrder
  // has replaced the order, or nothing was loaded yet.
  if (order == sort_ && !force && override_.empty() && loaded_) return;
  sort_ = order;
  override_.clear();
  ResetFromFile();
}

void Browse::SetOrder(std::string terms) {
  override_ = std::move(terms);
  const int keep = selected();
  ResetFromFile();
  (void)keep;
}

void Browse::PrimeRecord() {
  source_.ClearBuffer();
  for (const auto& r : ranges_) {
    // A new record starts with the values the list is limited to, so it belongs to this list once
    // saved. Ranges with a low and a high end give no single value to start from.
    if (r.single && r.low) source_.SetBufferField(r.field, r.low->Get());
  }
}

int Browse::Ask(int request) {
  if (wm_.request() == request::kView) return response::kCancelled;
  // Change and delete need a highlighted row; this check is also what keeps the index selected() -
  // 1 below from running under zero.
  if (request != request::kInsert && selected() == 0) return 0;
  if (eip_ && request != request::kDelete) return eip_->Run(request);
  if (request == request::kInsert) {
    PrimeRecord();
  } else {
    UpdateViewRecord();
    const SourceRow& row = source_rows_[static_cast<std::size_t>(selected() - 1)];
    // The listed row may be stale, so the record is read again before anyone works on it. When it
    // is gone, the user is told and the list is reloaded.
    if (!source_.Reget(row)) {
      Message("The highlighted record was deleted by another user.", "Record Deleted",
              MessageIcon::kExclamation);
      ResetFromView();
      return response::kCancelled;
    }
  }
  if (request == request::kDelete && confirmDelete_) {
    if (Message("Are you sure you want to delete the highlighted record?", "Confirm Delete",
                MessageIcon::kQuestion, "&Yes|&No", 2) != 1) {
      return response::kCancelled;
    }
  }
  if (eip_ && request == request::kDelete) {
    const int r = eip_->DeleteRow();
    ResetFromView();
    return r;
  }
  // Raised only for this call, and only for an insert, where PrimeRecord has filled the buffer; it
  // must be lowered again before later calls.
  SetCallerPrimed(request == request::kInsert);
  const int response = wm_.Run(askProcedure_, request);
  SetCallerPrimed(false);
  // After a completed insert or change the buffer holds the saved record, and the list moves to it
  // even if its place in the order changed. After a delete or a cancel the list stays at the page
  // it showed.
  if (response == response::kCompleted && request != request::kDelete) {
    ResetFromBuffer();
  } else {
    ResetFromView();
  }
  return response;
}

bool Browse::TakeSelect() {
  if (selected() == 0) return false;
  // The picked record is loaded before the window closes, since the buffer is where the caller
  // finds it.
  UpdateViewRecord();
  wm_.SetResponse(response::kCompleted);
  wm_.PostClose();
  return true;
}

std::int64_t Browse::RecordCount() {
  ApplyRangesAndFilter();
  return source_.Count();
}

void Browse::RequestRecordCount(std::function<void(std::int64_t)> done) {
  ApplyRangesAndFilter();
  auto pending = std::make_shared<PendingCount>();
  pending->deliver = std::move(done);
  // Made after the ranges and filter are set, so the task counts the rows the list shows. Without
  // a task the count is taken here and delivered before this method returns.
  std::function<std::int64_t()> task = source_.CountTask();
  const bool counted = !task;
  if (counted) {
    pending->count = source_.Count();
    pending->done = true;
  } else {
    // The thread holds its own share of the state, so a newer request or Kill can drop pending_
    // while it still counts.
    counters_.push_back({std::thread([pending, task = std::move(task)] {
                           pending->count = task();
                           pending->done.store(true, std::memory_order_release);
                         }),
                         pending});
  }
  // A newer request takes the place of one still running: the older count is not delivered, and
  // its thread waits in counters_ to be joined.
  pending_ = std::move(pending);
  // A count of its own thread is delivered at a later event of the window, even when the thread is
  // already done: what happens now never depends on how fast the thread was.
  if (counted) {
    DeliverRecordCount(false);
  } else if (wm_.HasWindow() && savedTimer_ < 0) {
    // Ticks so that the count is delivered soon after it is known, even while the user does nothing.
    savedTimer_ = wm_.window().timer;
    // A timer of 5 is kept, while 0 or 100 becomes 10. The window's own value is saved only when
    // none is saved yet, so a second request cannot store the 10 as if it were the original.
    if (wm_.window().timer == 0 || wm_.window().timer > 10) wm_.window().timer = 10;
  }
}

void Browse::FinishRecordCount() {
  DeliverRecordCount(true);
}

void Browse::DeliverRecordCount(bool wait) {
  if (!pending_) return;
  if (!pending_->done.load(std::memory_order_acquire)) {
    if (!wait) return;
    // This waits for every counter, including those of requests that were replaced.
    JoinCounters();
  }
  // The request is taken out and the timer put back before the callback runs, so the callback can
  // ask for a new count.
  std::shared_ptr<PendingCount> p = std::move(pending_);
  pending_.reset();
  if (savedTimer_ >= 0) {
    if (wm_.HasWindow()) wm_.window().timer = savedTimer_;
    savedTimer_ = -1;
  }
  // Threads whose counts are known have finished their work: join them.
  for (auto it = counters_.begin(); it != counters_.end();) {
    if (it->state->done.load(std::memory_order_acquire)) {
      it->thread.join();
      it = counters_.erase(it);
    } else {
      ++it;
    }
  }
  if (p->deliver) p->deliver(p->count);
}

void Browse::JoinCounters() {
  for (auto& c : counters_) c.thread.join();
  counters_.clear();
}

int Browse::InsertEditRow() {
  const int at = rows_.empty() ? 0 : selected();
  ListRow blank;
  blank.cells.assign(wm_.window().Ctl(list_).format.columns.size(), ListCell{});
  rows_.insert(rows_.begin() + at, std::move(blank));
  source_rows_.insert(source_rows_.begin() + at, SourceRow{});
  wm_.window().Ctl(list_).selected = at + 1;
  TakePageLoaded();
  return at + 1;
}

void Browse::RefreshRow(int row) {
  if (row < 1 || row > RowCount()) return;
  ListRow fresh;
  // The cells come from the record buffer, not from the source, so the caller must have the row's
  // record there.
  SetQueueRecord(fresh);
  rows_[static_cast<std::size_t>(row - 1)] = std::move(fresh);
  TakePageLoaded();
}

void Browse::PressButton(int control) {
  Window& w = wm_.window();
  // A hidden or disabled button ignores its key. The press is posted, so Ask runs later from
  // TakeEvent and not inside the key handling.
  if (control && w.IsVisible(control) && w.IsEnabled(control)) w.Post(EventKind::kAccepted, control);
}

bool Browse::Navigate(KeyCode key) {
  const bool ctrl = HasCtrl(key);
  switch (BaseKey(key)) {
    case key::kUp:
      ScrollOne(true);
      return true;
    case key::kDown:
      ScrollOne(false);
      return true;
    case key::kPgUp:
      ctrl ? ScrollEnd(false) : ScrollPage(true);
      return true;
    case key::kPgDn:
      ctrl ? ScrollEnd(true) : ScrollPage(false);
      return true;
    case key::kHome:
      ScrollEnd(false);
      return true;
    case key::kEnd:
      ScrollEnd(true);
      return true;
    default:
      return false;
  }
}

bool Browse::TakeKey(KeyCode key) {
  if (Navigate(key)) return true;
  const bool ctrl = HasCtrl(key);
  switch (BaseKey(key)) {
    case key::kInsert:
      // BaseKey has dropped Ctrl, Shift and Alt, so the full key is compared: with one of them
      // held, Insert is offered to the locator instead.
      if (key != key::kInsert) break;
      PressButton(insert_);
      return true;
    case key::kDelete:
      if (key != key::kDelete) break;
      PressButton(delete_);
      return true;
    case key::kEnter:
    case key::kMouseLeft2: {
      // In a list opened for picking, Enter and double-click press the select button and
      // Ctrl+Enter still reaches change. Elsewhere they press change.
      int button = selecting_ && select_ && !ctrl ? select_ : change_;
      // A list to pick from without a select or change button of its own (a picker) picks with
      // the window's default button.
      if (button == 0 && selecting_ && !ctrl) button = wm_.window().DefaultButton();
      // Without a button to press the key is the window's own to handle.
      if (button == 0) return false;
      PressButton(button);
      return true;
    }
    default:
      break;
  }
  if (Locator* l = CurrentLocator()) return l->TakeKey(*this, key);
  return false;
}

Level Browse::TakeEvent(const Event& e) {
  // The first event loads the list, so orders, ranges and filters can be set after construction
  // without a read for each.
  if (!loaded_ && wm_.HasWindow()) ResetFromFile();
  if (pending_) DeliverRecordCount(false);
  if (e.control == list_) {
    switch (e.kind) {
      case EventKind::kNewSelection:
        if (selected() > RowCount()) SelectRow(RowCount());
        UpdateViewRecord();
        return Level::kBenign;
      case EventKind::kAlertKey:
        return TakeKey(e.key) ? Level::kNotify : Level::kBenign;
      case EventKind::kAccepted:
        TakeKey(key::kMouseLeft2);
        return Level::kNotify;
      case EventKind::kScrollUp:
      case EventKind::kScrollDown:
      case EventKind::kPageUp:
      case EventKind::kPageDown:
      case EventKind::kScrollTop:
      case EventKind::kScrollBottom:
        Navigate(ScrollKey(e.kind));
        return Level::kNotify;
      case EventKind::kScrollDrag:
        // The drag position runs from 0 to 100 and only its two ends move the list, in keeping
        // with the three positions of ScrollPercent.
        if (e.row <= 0) ScrollEnd(false);
        if (e.row >= 100) ScrollEnd(true);
        return Level::kNotify;
      case EventKind::kDrop:
        TakeDrop(e);
        return Level::kBenign;
      default:
        return Level::kBenign;
    }
  }
  if (e.kind == EventKind::kAccepted && e.control != 0) {
    // When the window is opened for viewing, the insert, change and delete buttons are not
    // answered here; select still is.
    const bool connected = wm_.request() != request::kView;
    if (connected && e.control == insert_) {
      Ask(request::kInsert);
      return Level::kNotify;
    }
    if (connected && e.control == change_) {
      Ask(request::kChange);
      return Level::kNotify;
    }
    if (connected && e.control == delete_) {
      Ask(request::kDelete);
      return Level::kNotify;
    }
    if (e.control == select_ && select_ != 0) {
      if (selecting_) TakeSelect();
      return Level::kNotify;
    }
    if (Locator* l = CurrentLocator(); l && l->control == e.control) l->TakeAccepted(*this, e);
  }
  return Level::kBenign;
}

void Browse::Reset(bool force) {
  if (!wm_.HasWindow() || wm_.killed()) return;
  if (!loaded_) {
    ResetFromFile();
    return;
  }
  bool changed = false;
  for (const auto& f : resetFields_) {
    if (core::CompareValues(f.value->Get(), f.last) != 0) changed = true;
  }
  // A changed reset field means other rows, so the list starts at its first page. A forced reset
  // with the same values rereads the rows and keeps the place.
  if (changed) {
    ResetFromFile();
  } else if (force) {
    ResetFromView();
  }
}

void Browse::SetAlerts() {
  if (!wm_.HasWindow()) return;
  Window& w = wm_.window();
  w.SetTakesKeys(list_, true);
  w.Alert(list_, key::kMouseLeft2);
  // The select button shows only when the window was opened for picking a record.
  if (select_) {
    if (selecting_) {
      w.Unhide(select_);
    } else {
      w.Hide(select_);
    }
  }
}

void Browse::Kill() {
  // A count still out is no longer wanted.
  pending_.reset();
  if (savedTimer_ >= 0 && wm_.HasWindow()) wm_.window().timer = savedTimer_;
  savedTimer_ = -1;
  // The threads cannot be stopped midway, so closing waits for the counts still running; their
  // results are dropped with pending_.
  JoinCounters();
  if (wm_.HasWindow()) wm_.window().Ctl(list_).list = nullptr;
}

}  // namespace plr::ui
