// The inventory history listing's report: its limit lines, export heading, bands and totals.
//
// A long listing's pages are made on several threads: the history is read and its lines worked out
// on the report's own thread, which hands them in batches to drawing threads (each with a report of
// the same definition, drawing each band apart with its values: the formatting and measuring that
// are most of the work), and one thread puts the drawn bands on the pages in order and keeps the
// export rows. The pages are those the lines printed one after the other make, whatever the number
// of threads.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/core/free_memory.h"
#include "platform/core/picture.h"
#include "platform/data/transaction.h"
#include "platform/report/engine.h"
#include "platform/report/export_rows.h"
#include "plrin/reports/history_store.h"
#include "plrin/reports/movement_common.h"
#include "plrin/reports/movement_reports.h"

namespace plr::in::reports {

namespace pd = plr::plrdata;
using core::Decimal;
using history_detail::kMoney;
using history_detail::kQty;
using movement::Clip;

namespace {

// The page cache of the history's reading, KiB.
constexpr int kReadCacheKib = 2048;

// The export rows' pictures, parsed once.
const core::Picture& QuantityPicture() {
  static const core::Picture p = core::Picture::Parse("@n-19.4");
  return p;
}
const core::Picture& MoneyPicture() {
  static const core::Picture p = core::Picture::Parse("@n-19.2");
  return p;
}
const core::Picture& DatePicture() {
  static const core::Picture p = core::Picture::Parse("@d1b");
  return p;
}

// The text of a value in a picture without the blanks around it (ExportNum's).
std::string_view Trimmed(std::string_view text) {
  text = core::ClipView(text);
  const std::size_t start = text.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

// An export row made in one text field by field, as JoinRow makes it of its fields (tabs and line
// ends inside a field shown as blanks).
class RowText {
 public:
  explicit RowText(std::string& out) : out_(out) {}
  RowText& Field(std::string_view field) {
    if (!first_) out_ += '\t';
    first_ = false;
    const std::size_t at = out_.size();
    out_.append(field);
    for (std::size_t i = at; i < out_.size(); ++i) {
      char& c = out_[i];
      if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    }
    return *this;
  }
  RowText& Fields(std::initializer_list<std::string_view> fields) {
    for (const std::string_view f : fields) Field(f);
    return *this;
  }
  // A number in its picture without the blanks around it.
  RowText& Number(const Decimal& d, const core::Picture& picture) {
    return Field(Trimmed(core::Format(d, picture)));
  }
  RowText& Quantity(const Decimal& d) { return Number(d, QuantityPicture()); }
  RowText& Money(const Decimal& d) { return Number(d, MoneyPicture()); }

 private:
  std::string& out_;
  bool first_ = true;
};

Decimal Quotient(const Decimal& a, const Decimal& b) {
  return b.IsZero() ? Decimal(0) : (a / b).Round(kMoney);
}

// A location's or an item's total: its bands and the names of its values.
struct TotalBands {
  const char* band;
  const char* label;  // the export row's text
  const char* quantity;
  const char* cost;
  const char* average;
  const char* committedBand;  // printed only when some quantity is committed
  const char* committed;
  const char* available;
};

constexpr TotalBands kLocationTotal{"LocationTotal", "Location Total", "TOTALQUANTITY",  "TOTALCOST",
                                    "TOTALAVERAGE",  "LocationTotal2", "TOTALCOMMITTED", "TOTALAVAILABLE"};
constexpr TotalBands kItemTotal{"ItemTotal",        "Item Total", "TOTALITEMQUANTITY",  "TOTALITEMCOST",
                                "TOTALITEMAVERAGE", "ItemTotal2", "TOTALITEMCOMMITTED", "TOTALITEMAVAILABLE"};

// What the listing prints, worked out on the reading's thread and drawn on another: each step prints
// its bands and export rows.
// Texts a step names by their address are the history's or the print's own, which outlive the
// print's threads.
struct ItemHead {  // the item's heading, its column heading and its balance (the listing in detail)
  const std::string* item;
  const std::string* text;
  std::string description, unit, glAccount;
  Decimal startQuantity, startAmount;
};
struct LocationHead {  // a location's balance
  const std::string* text;
  Decimal startQuantity, startAmount;
};
struct Line {  // a row of the history (its texts are the history's, which outlives the print)
  const std::string* area;
  const std::string* vendorJob;
  std::string_view description;
  const std::string* type;
  core::Date date;
  Decimal quantity, amount;
  std::uint32_t journal;
};
struct Total {  // a location's or an item's total; in summary an item's line
  const TotalBands* bands;
  Decimal quantity, cost, average, committed;
  // The item's line in summary: its id (the history's) and its description and unit (handed for
  // the item's call alone, so copied).
  const std::string* item;
  std::string description, unit;
};
using Step = std::variant<ItemHead, LocationHead, Line, Total>;

// A batch of steps and what drawing them gave, in order. A batch printed is used again, its
// tables keeping their room.
struct Batch {
  std::vector<Step> steps;
  std::vector<report::Report::RenderedBand> bands;
  std::vector<std::string> exports;
  std::vector<Decimal> valued;  // in summary: the value of each item printed, for the grand total
  bool taken = false, drawn = false;
  void Clear() {
    steps.clear();
    bands.clear();
    exports.clear();
    valued.clear();
    taken = drawn = false;
  }
};

// Draws a batch's steps with a drawing thread's report.
class Drawer {
 public:
  Drawer(report::Report& r, Batch& b, bool summary, bool exportRows)
      : r_(r), b_(b), summary_(summary), exportRows_(exportRows) {}

  void operator()(const ItemHead& h) {
    r_.SetValue("INM:ItemID", *h.item);
    r_.SetValue("INM:Description", h.description);
    r_.SetValue("INM:Unit", h.unit);
    r_.SetValue("INM:GLAccount", h.glAccount);
    Print("ItemHeader");
    if (exportRows_) {
      Export().Fields({"Item ID:", *h.item});
      Export().Fields({"Description:", h.description});
      Export().Fields({"Unit:", h.unit});
      Export().Fields({"GL Account:", h.glAccount});
    }
    Print("DetailHeader");
    ExportLine("Area\tVendor/Customer\tDescription\tJournal\tDate\tType\tQuantity\tAmount\tAverage Cost");
    r_.SetValue("LOC:DESCRIPTION", *h.text);
    r_.SetValue("BQSTARTQUANTITY", h.startQuantity);
    r_.SetValue("BQSTARTAMOUNT", h.startAmount);
    r_.SetValue("BQSTARTUNITCOST", Quotient(h.startAmount, h.startQuantity));
    Print("BeginningBal");
    ExportLine(*h.text);
  }
  void operator()(const LocationHead& h) {
    const Decimal startCost = Quotient(h.startAmount, h.startQuantity);
    r_.SetValue("LOC:DESCRIPTION", *h.text);
    r_.SetValue("BQSTARTQUANTITY", h.startQuantity);
    r_.SetValue("BQSTARTAMOUNT", h.startAmount);
    r_.SetValue("BQSTARTUNITCOST", startCost);
    Print("BeginningBal");
    if (exportRows_) {
      Export()
          .Fields({*h.text, "", "", "", "", ""})
          .Quantity(h.startQuantity)
          .Money(h.startAmount)
          .Money(startCost);
    }
  }
  void operator()(const Line& row) {
    const Decimal avg = Quotient(row.amount, row.quantity);
    r_.SetValue("HQ:BINID", *row.area);
    r_.SetValue("HQ:VENDORJOB", *row.vendorJob);
    r_.SetValue("HQ:DESCRIPTION", std::string(row.description));
    r_.SetValue("HQ:JOURNALID", static_cast<std::int64_t>(row.journal));
    r_.SetValue("HQ:DATE", row.date);
    r_.SetValue("HQ:TYPE", *row.type);
    r_.SetValue("HQ:QUANTITY", row.quantity);
    r_.SetValue("HQ:AMOUNT", row.amount);
    r_.SetValue("HQ:AVERAGECOST", avg);
    Print("Detail");
    if (!exportRows_) return;
    // The journal number in full.
    char journal[16];
    const std::string_view journalText(
        journal, static_cast<std::size_t>(std::to_chars(journal, journal + sizeof journal, row.journal).ptr -
                                          journal));
    Export()
        .Fields({*row.area, *row.vendorJob, row.description, journalText})
        .Number(Decimal(row.date.value), DatePicture())
        .Field(*row.type)
        .Quantity(row.quantity)
        .Money(row.amount)
        .Money(avg);
  }
  void operator()(const Total& t) {
    const TotalBands& bands = *t.bands;
    r_.SetValue(bands.quantity, t.quantity);
    r_.SetValue(bands.cost, t.cost);
    r_.SetValue(bands.average, t.average);
    if (summary_) {
      if (!t.quantity.IsZero()) {
        b_.valued.push_back(t.cost);
        r_.SetValue("IQITEMID", *t.item);
        r_.SetValue("IQDESCRIPTION", t.description);
        r_.SetValue("IQUNITNAME", t.unit);
        Print("ItemTotalOnly");
        if (exportRows_) {
          Export()
              .Fields({*t.item, t.description, "", "", "", t.unit})
              .Quantity(t.quantity)
              .Money(t.average)
              .Money(t.cost);
        }
      }
      return;
    }
    // The total with its export row, the committed and available quantities when some quantity is
    // committed, and the blank line after it.
    Print(bands.band);
    if (exportRows_) {
      Export().Fields({"", "", "", "", "", bands.label}).Quantity(t.quantity).Money(t.cost).Money(t.average);
    }
    if (!t.committed.IsZero()) {
      r_.SetValue(bands.committed, t.committed);
      r_.SetValue(bands.available, t.quantity - t.committed);
      Print(bands.committedBand);
      if (exportRows_) {
        Export().Fields({"", "", "", "", "", "Less Committed Quantity"}).Quantity(t.committed);
        Export().Fields({"", "", "", "", "", "Available Quantity"}).Quantity(t.quantity - t.committed);
      }
    }
    Print("BlankLine");
    ExportLine("");
  }

 private:
  void Print(const char* band) { b_.bands.push_back(r_.RenderApart(band)); }
  // A new export row, made field by field (only when the run keeps its export rows).
  RowText Export() { return RowText(b_.exports.emplace_back()); }
  void ExportLine(std::string_view line) {
    if (exportRows_) b_.exports.emplace_back(line);
  }

  report::Report& r_;
  Batch& b_;
  bool summary_, exportRows_;
};

// The threads of a listing's print: batches handed in by the reading's thread are drawn by the
// drawing threads, any batch by any of them, and printed by the printing thread in the order they
// were handed in. A failure on any thread stops them all and is thrown on the reading's thread.
class ParallelPrint {
 public:
  ParallelPrint(RunContext& ctx, bool summary, int threads)
      : ctx_(ctx),
        summary_(summary),
        def_(ctx.report().def()),
        limit_(static_cast<std::size_t>(threads) + 2) {
    try {
      for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Draw(); });
      threads_.emplace_back([this] { Place(); });
    } catch (...) {
      Stop();
      throw;
    }
  }
  ~ParallelPrint() { Stop(); }
  ParallelPrint(const ParallelPrint&) = delete;
  ParallelPrint& operator=(const ParallelPrint&) = delete;

  // An empty batch to fill: one printed already when there is one.
  std::unique_ptr<Batch> Empty() {
    {
      std::lock_guard<std::mutex> lock(m_);
      if (!printed_.empty()) {
        std::unique_ptr<Batch> b = std::move(printed_.back());
        printed_.pop_back();
        return b;
      }
    }
    return std::make_unique<Batch>();
  }
  // Hands a batch to the threads; waits while as many as they may hold are waiting (a batch's
  // drawing). Then the progress window answers what the user did meanwhile: a run the user stopped
  // throws RunStopped here, and the threads stop with the pages printed so far.
  void Hand(std::unique_ptr<Batch> batch) {
    {
      std::unique_lock<std::mutex> lock(m_);
      changed_.wait(lock, [&] { return failure_ || batches_.size() < limit_; });
      if (failure_) std::rethrow_exception(failure_);
      batches_.push_back(std::move(batch));
      changed_.notify_all();
    }
    ctx_.progress().Check();
  }
  // Waits until every batch handed in is printed and the threads have ended, the progress window
  // answering the user meanwhile; answers the grand total of the items valued.
  Decimal Finish() {
    {
      std::unique_lock<std::mutex> lock(m_);
      ended_ = true;
      changed_.notify_all();
      while (!changed_.wait_for(lock, kLookEvery, [&] { return failure_ || stopped_ || batches_.empty(); })) {
        lock.unlock();
        ctx_.progress().Check();
        lock.lock();
      }
    }
    Join();
    if (failure_) std::rethrow_exception(failure_);
    return grand_;
  }

 private:
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stopped_ = true;
      changed_.notify_all();
    }
    Join();
  }
  void Join() {
    for (std::thread& t : threads_) {
      if (t.joinable()) t.join();
    }
  }
  void Fail() {
    std::lock_guard<std::mutex> lock(m_);
    if (!failure_) failure_ = std::current_exception();
    stopped_ = true;
    changed_.notify_all();
  }

  // A drawing thread: its own report of the definition (never printing a page), the first batch not
  // taken drawn at a time.
  void Draw() {
    try {
      report::Report r(def_, report::PageWriter([](int, const report::PagePicture&) -> std::filesystem::path {
                         throw report::ReportError("a drawing thread's report prints no page");
                       }));
      const bool exportRows = ctx_.exportRowsKept;
      for (;;) {
        Batch* b = nullptr;
        {
          std::unique_lock<std::mutex> lock(m_);
          changed_.wait(lock, [&] { return stopped_ || ended_ || Untaken() != nullptr; });
          if (stopped_) return;
          b = Untaken();
          if (b == nullptr) return;  // ended, every batch taken
          b->taken = true;
        }
        Drawer draw(r, *b, summary_, exportRows);
        for (const Step& step : b->steps) std::visit(draw, step);
        b->steps.clear();
        std::lock_guard<std::mutex> lock(m_);
        b->drawn = true;
        changed_.notify_all();
      }
    } catch (...) {
      Fail();
    }
  }
  Batch* Untaken() {
    for (const std::unique_ptr<Batch>& b : batches_) {
      if (!b->taken) return b.get();
    }
    return nullptr;
  }

  // The printing thread: the batches' bands on the report's pages and their export rows, in order.
  void Place() {
    try {
      report::Report& r = ctx_.report();
      for (;;) {
        std::unique_ptr<Batch> b;
        {
          std::unique_lock<std::mutex> lock(m_);
          changed_.wait(lock, [&] {
            return stopped_ || (!batches_.empty() && batches_.front()->drawn) || (ended_ && batches_.empty());
          });
          if (stopped_ || batches_.empty()) return;
          b = std::move(batches_.front());
          batches_.pop_front();
          changed_.notify_all();
        }
        for (report::Report::RenderedBand& band : b->bands) r.PrintRendered(std::move(band));
        for (std::string& row : b->exports) ctx_.ExportLine(std::move(row));
        for (const Decimal& value : b->valued) grand_ += value;
        b->Clear();
        std::lock_guard<std::mutex> lock(m_);
        if (printed_.size() < limit_) printed_.push_back(std::move(b));
      }
    } catch (...) {
      Fail();
    }
  }

  // How often the reading's thread, waiting for the last batches, lets the progress window look.
  static constexpr std::chrono::milliseconds kLookEvery{40};

  RunContext& ctx_;
  const bool summary_;
  const report::ReportDef def_;  // the report's, with this run's changes
  const std::size_t limit_;      // batches held at most
  std::mutex m_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Batch>> batches_;   // handed in, not yet printed, in order
  std::vector<std::unique_ptr<Batch>> printed_;  // printed, to be filled again
  bool ended_ = false, stopped_ = false;
  std::exception_ptr failure_;
  Decimal grand_;
  std::vector<std::thread> threads_;
};

}  // namespace

void HistoryReport::PrepareSet(pd::POLIMITSRecord& set) {
  ConvertHistoryLayout(set);
}

void HistoryReport::ExportHeading(RunContext& ctx, const pd::POLIMITSRecord& set) {
  ExportTitleRows(ctx, Title());
  if (set.POType == 1) {
    ctx.ExportLine("Item ID\tDescription\t\t\t\tUnit Name\tQuantity on Hand\tAverage Cost\tTotal Value");
  }
}

void HistoryReport::LimitLines(RunContext& ctx, const pd::POLIMITSRecord& set) {
  for (std::string& line : HistoryLimitLines(set)) ctx.AddLimitLine(std::move(line));
}

void HistoryReport::Body(RunContext& ctx, const pd::POLIMITSRecord& set) {
  // The history is read once, page after page: a small page cache for it (a company past the engine's
  // memory mapping would fill the cache with pages read once, and keep them after the run).
  const data::LongReadCache cache(kReadCacheKib);
  report::Report& r = ctx.report();
  const bool summary = set.POType == 1;
  for (const char* e : {"?SumHeadItem", "?SumHeadDescription", "?SumHeadUnit", "?SumHeadQuantity",
                        "?SumHeadAverage", "?SumHeadValue", "?SumHeadRule"}) {
    if (auto* c = r.FindControl(e)) c->hidden = !summary;
  }
  ExpectRowsOf(ctx, {&pd::INTKDETSchema(), &pd::PODETAILSchema(), &pd::ARINVBSchema(), &pd::CSHEADBSchema()});
  std::string asOf;
  if (set.SelectedRef != 0 && set.RefFrom != 0) {
    asOf = "Fiscal Period " + movement::PeriodText(set.RefFrom);
  } else if (set.SelectedDates != 0 && set.DateFrom != 0) {
    asOf = movement::DateText(set.DateFrom);
  }
  pd::INMASTERRecord item;
  data::FileManager items(pd::INMASTERSchema(), item);
  pd::INLOCRecord loc;
  data::FileManager locs(pd::INLOCSchema(), loc);
  // The history's rows, and so its texts, which the steps name: held until the print's threads have
  // ended, however the run ends (made before the print, they go after it). The same for the texts of
  // the balances' headings, each location's made once.
  HistoryRows texts;
  const std::string itemBalances =
      asOf.empty() ? "Item Balances as of report printing date" : "Item Balances as of " + asOf;
  std::unordered_map<const std::string*, std::string> locationTexts;  // by the history's location text
  // From here until the print has finished the report's pages and export rows are the printing
  // thread's.
  ParallelPrint print(ctx, summary, history_detail::PrintThreads());
  const std::size_t batchSteps = history_detail::PrintBatch();
  std::unique_ptr<Batch> batch;
  const auto next = [&] {
    batch = print.Empty();
    // Room for the batch's steps as the threads are handed them (a test's one batch of every line
    // grows as a vector does).
    batch->steps.reserve(std::min<std::size_t>(batchSteps, 4096));
  };
  next();
  // A step made in its batch's place; a full batch is handed on.
  const auto add = [&](auto&& step) {
    batch->steps.emplace_back(std::forward<decltype(step)>(step));
    if (batch->steps.size() >= batchSteps) {
      print.Hand(std::move(batch));
      next();
    }
  };
  // Each item's steps as the history hands on its balances, each location's rows after its balance.
  const auto each = [&](const History& h, const HistoryBalance& ib,
                        const std::vector<HistoryBalance>& locations) {
    item = {};
    item.ItemID = ib.item;
    if (texts.empty()) {
      texts = h.rows;
      // The history has been read and put in order: what the reading freed is handed back before
      // the pages are made (the allocator keeps free memory below a threshold that big blocks raise).
      core::HandBackFreeMemory();
    }
    items.TryFetch("KeyItemID");  // a missing item prints blank texts and a zero cost
    const Decimal average = Decimal::FromDouble(item.AverageCost, kQty);
    if (!summary) {
      add(ItemHead{&ib.item, &itemBalances, Clip(item.Description.str()), Clip(item.Unit.str()),
                   Clip(item.GLAccount.str()), ib.startQuantity, ib.startAmount});
    }
    Decimal itemQty, itemCost, itemCommitted;
    for (const HistoryBalance& lb : locations) {
      if (!summary) {
        auto [text, made] = locationTexts.try_emplace(&lb.location);
        if (made) {
          loc = {};
          loc.LocationID = lb.location;
          locs.TryFetch("KeyLocationID");
          text->second = "Location: (" + lb.location + ") " + Clip(loc.Description.str());
          if (!asOf.empty()) text->second += "     Balances as of " + asOf;
        }
        add(LocationHead{&text->second, lb.startQuantity, lb.startAmount});
      }
      Decimal qty, cost, committed;
      for (std::size_t ri = lb.rowsFrom; ri < lb.rowsTo; ++ri) {
        const HistoryRow row = h.rows[ri];
        if (h.beforeRange(row)) continue;
        if (row.Committed()) {
          committed -= row.quantity;
        } else {
          qty += row.quantity;
          cost += row.amount;
        }
        if (summary) continue;
        add(Line{&row.area, &row.vendorJob, row.description, &row.type, row.date, row.quantity, row.amount,
                 row.journal});
      }
      itemQty += qty;
      itemCost += cost;
      itemCommitted += committed;
      if (summary) continue;
      add(Total{&kLocationTotal, qty, cost, average.Round(kMoney), committed, nullptr, {}, {}});
    }
    add(Total{&kItemTotal, itemQty, itemCost, average.Round(kMoney), itemCommitted, &ib.item,
              summary ? ib.description : std::string(), summary ? ib.unit : std::string()});
  };
  ComputeHistory(
      set, [&] { ctx.progress().Advance(); }, each);
  if (!batch->steps.empty()) print.Hand(std::move(batch));
  const Decimal grand = print.Finish();
  if (summary) {
    r.SetValue("GRANDTOTALVALUE", grand);
    r.Print("GrandTotal");
    ctx.Export({"", "", "", "", "", "", "",
                "Total Value:", std::string(Trimmed(core::Format(grand, MoneyPicture())))});
  }
}

}  // namespace plr::in::reports
