#include "platform/report/runtime/runtime_report.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/core/decimal.h"
#include "platform/core/text.h"
#include "platform/report/output.h"
#include "platform/report/runtime/design_file.h"
#include "platform/report/ui/progress_window.h"
#include "platform/ui/environment.h"
#include "platform/ui/prompter.h"

namespace plr::report::runtime {

FrbSettings FRB;

namespace {

std::mutex g_hostMutex;
DesignerHost g_host;
std::atomic<bool> g_designerOpen{false};

constexpr std::size_t kMaxImageBytes = 8u << 20;
const core::Value kNoValue;

std::string BandName(const DesignBand& b) {
  switch (b.type) {
    case BandType::kPageHeader:
      return "PageHeader";
    case BandType::kPageFooter:
      return "PageFooter";
    case BandType::kGroupHeader:
      return "Group" + std::to_string(b.group + 1) + "Header";
    case BandType::kGroupFooter:
      return "Group" + std::to_string(b.group + 1) + "Footer";
    case BandType::kDetail:
      return "Detail";
    case BandType::kSummary:
      return "Summary";
  }
  return "Band";
}

Font ToFont(const DesignFont& f) {
  return Font{f.name, f.size, f.colour, f.style};
}

// The padded text order of core::CompareText, with its common case (texts that differ within their
// common length) worked out here: sorting compares keys many times over.
int CompareKeys(std::string_view a, std::string_view b) {
  // memcmp compares bytes as unsigned char, as the padded order does.
  const std::size_t n = std::min(a.size(), b.size());
  const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (c != 0) return c;
  return a.size() == b.size() ? 0 : core::CompareText(a, b);
}

}  // namespace

std::string NLS(const std::string& english, const std::string& russian, const std::string&,
                const std::string&) {
  return FRB.LIBLANGUAGE == "Russian" ? russian : english;
}

std::uint64_t CurrentThreadNumber() {
  static std::atomic<std::uint64_t> next{1};
  thread_local const std::uint64_t mine = next.fetch_add(1);
  return mine;
}

void SetDesignerHost(DesignerHost host) {
  std::lock_guard<std::mutex> lock(g_hostMutex);
  g_host = std::move(host);
}

std::vector<DictionaryEntry> ParseDictionary(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t bar = text.find('|', i);
    if (bar == std::string::npos) {
      if (text.find_first_not_of(' ', i) != std::string::npos) {
        throw std::invalid_argument("the dictionary ends inside an entry");
      }
      break;
    }
    parts.push_back(text.substr(i, bar - i));
    i = bar + 1;
  }
  if (parts.size() % 5 != 0) throw std::invalid_argument("the dictionary has an incomplete entry at its end");
  std::vector<DictionaryEntry> out;
  for (std::size_t k = 0; k < parts.size(); k += 5) {
    DictionaryEntry e;
    e.caption = parts[k];
    try {
      e.kind = std::stoi(parts[k + 1]);
      e.level = std::stoi(parts[k + 2]);
    } catch (const std::exception&) {
      throw std::invalid_argument("dictionary entry " + std::to_string(k / 5 + 1) + " has no kind or level");
    }
    e.name = parts[k + 3];
    e.picture = parts[k + 4];
    out.push_back(std::move(e));
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// What a run needs of the design, compiled once.
struct RuntimeReport::Plan {
  // An expression of the design, compiled once; objects and groups with the same text share it,
  // and its value is worked out once per row (kept until the current row changes).
  struct Shared {
    std::string text;
    Expression expr;
    std::uint64_t row = 0;  // the row `value` belongs to (0: none yet)
    core::Value value;
    int inPlace = -1;  // a name bound in place: its binding, read where it is instead of `value`
  };
  struct Obj {
    std::string use;  // the value name in the report ("" for objects without a value)
    int expr = -1;    // index in exprs, -1 none
    TotalKind total = TotalKind::kNone;
    core::Decimal sum;
    std::int64_t count = 0;
    bool image = false;
  };
  struct Band {
    std::string name;
    BandType type = BandType::kDetail;
    int group = -1;
    std::vector<Obj> objs;
    bool values = false;  // an object shows a value or an image worked out per row
  };
  ReportDef def;
  std::vector<Band> bands;
  std::vector<Shared> exprs;
  std::uint64_t row = 1;    // changes whenever the data slots may have changed the current row
  std::vector<int> groups;  // index in exprs per group
  std::vector<int> groupHeader, groupFooter;  // band indices per group, -1 none
  std::vector<Obj*> totals;                   // objects of the group footers and summary with a total
  int detail = -1, summary = -1, pageHeader = -1, pageFooter = -1;
  Expression filter;
  std::vector<std::string> keys;      // group values (as texts) of the last row printed
  std::vector<std::string> nextKeys;  // this row's values of the groups that change
  bool any = false;
  bool done = false;
};

RuntimeReport::RuntimeReport() = default;
RuntimeReport::~RuntimeReport() = default;

void RuntimeReport::Say(const std::string& text, const std::string& caption, bool error) {
  messages_.push_back(text);
  ui::Message(text, caption, error ? ui::MessageIcon::kHand : ui::MessageIcon::kQuestion);
}

bool RuntimeReport::Prepare() {
  plan_ = std::make_unique<Plan>();
  Plan& p = *plan_;
  try {
    CheckDesign(design, bindings,
                FILENAME.empty() ? REPORTNAME : std::filesystem::path(FILENAME).filename().string());
  } catch (const DesignFileError& e) {
    Say(e.what(), "Report");
    return false;
  }
  ReportDef& def = p.def;
  def.name = "RuntimeReport";
  def.title = REPORTNAME;
  def.paper = design.paper;
  def.landscape = design.landscape;
  def.font = ToFont(design.font);
  if (!FILENAME.empty()) def.baseFolder = std::filesystem::path(FILENAME).parent_path().string();
  const int width = design.PageWidth() - design.margins.x - design.margins.width;
  const int ph = design.FindBand(BandType::kPageHeader), pf = design.FindBand(BandType::kPageFooter);
  const int headerH = ph >= 0 ? design.bands[static_cast<std::size_t>(ph)].height : 0;
  const int footerH = pf >= 0 ? design.bands[static_cast<std::size_t>(pf)].height : 0;
  def.hasBody = true;
  def.body = {design.margins.x, design.margins.y + headerH, width,
              design.PageHeight() - design.margins.y - design.margins.height - headerH - footerH};
  if (def.body.height < 100) {
    Say("The page header and footer leave no room for the report on the page.", "Report");
    return false;
  }
  p.groupHeader.assign(design.groups.size(), -1);
  p.groupFooter.assign(design.groups.size(), -1);
  auto share = [&](const std::string& text) {
    for (std::size_t i = 0; i < p.exprs.size(); ++i) {
      if (p.exprs[i].text == text) return static_cast<int>(i);
    }
    Expression e = Expression::Compile(text, bindings);
    if (e.empty()) return -1;
    const int name = e.BoundName();
    const int inPlace = name >= 0 && bindings.Peek(name) != nullptr ? name : -1;
    p.exprs.push_back({text, std::move(e), 0, {}, inPlace});
    return static_cast<int>(p.exprs.size() - 1);
  };
  for (const DesignGroup& g : design.groups) p.groups.push_back(share(g.expression));
  if (!FILTER.empty() && FILTER[0] == '=') {
    // A computed filter: its value is the filter. One that cannot be worked out selects nothing.
    try {
      FILTER = core::ValueToString(Expression::Compile(FILTER.substr(1), bindings).Evaluate(bindings));
    } catch (const ExpressionError& e) {
      Say(std::string(e.what()) + ":|" + FILTER, "");
      FILTER = "0 = 1";
    }
  }
  try {
    p.filter = Expression::Compile(FILTER, bindings);
  } catch (const ExpressionError& e) {
    Say("The filter of this report cannot be used.|" + std::string(e.what()) + ":|" + FILTER, "Report");
    return false;
  }
  for (std::size_t bi = 0; bi < design.bands.size(); ++bi) {
    const DesignBand& db = design.bands[bi];
    Plan::Band pb;
    pb.name = BandName(db);
    pb.type = db.type;
    pb.group = db.group;
    BandDef band;
    band.name = pb.name;
    band.kind = BandKind::kDetail;
    band.pageBefore = db.pageBefore;
    if (db.type == BandType::kPageHeader) {
      band.kind = BandKind::kPageHeader;
      band.at = {design.margins.x, design.margins.y, width, db.height};
    } else if (db.type == BandType::kPageFooter) {
      band.kind = BandKind::kPageFooter;
      band.at = {design.margins.x, design.PageHeight() - design.margins.height - db.height, width, db.height};
    } else {
      band.at = {0, 0, width, db.height};
    }
    for (std::size_t oi = 0; oi < db.objects.size(); ++oi) {
      const DesignObject& o = db.objects[oi];
      Plan::Obj po;
      ControlDef c;
      c.at = o.at;
      c.font = ToFont(o.font);
      c.colour = o.colour;
      c.background = o.background;
      c.align = o.align;
      c.lineWidth = o.lineWidth;
      c.equate = "?O" + std::to_string(bi) + "_" + std::to_string(oi);
      const std::string use = "$" + std::to_string(bi) + "_" + std::to_string(oi);
      switch (o.kind) {
        case ObjectKind::kText:
          c.kind = ControlKind::kString;
          c.text = o.text;
          break;
        case ObjectKind::kField:
        case ObjectKind::kExpression:
          c.kind = ControlKind::kString;
          c.picture = o.picture;
          po.expr = share(o.text);
          if (po.expr >= 0 && p.exprs[static_cast<std::size_t>(po.expr)].expr.IsPageNumber()) {
            c.pageNumber = true;
            if (c.picture.empty()) c.picture = "@n_5";
            po.expr = -1;
          } else {
            c.use = use;
            po.use = use;
          }
          po.total = o.total;
          break;
        case ObjectKind::kLine:
          c.kind = ControlKind::kLine;
          if (c.colour == core::kNoColour) c.colour = core::kColourBlack;  // a line without a colour is black
          break;
        case ObjectKind::kBox:
          c.kind = ControlKind::kBox;
          break;
        case ObjectKind::kImage:
          c.kind = ControlKind::kImage;
          if (!o.text.empty() && o.text[0] == '=') {
            po.expr = share(o.text.substr(1));
            po.image = true;
          }
          SetImage(o, c);
          break;
      }
      pb.values = pb.values || po.image || (!po.use.empty() && po.expr >= 0);
      band.controls.push_back(std::move(c));
      pb.objs.push_back(std::move(po));
    }
    switch (db.type) {
      case BandType::kPageHeader:
        p.pageHeader = static_cast<int>(bi);
        break;
      case BandType::kPageFooter:
        p.pageFooter = static_cast<int>(bi);
        break;
      case BandType::kGroupHeader:
        p.groupHeader[static_cast<std::size_t>(db.group)] = static_cast<int>(bi);
        break;
      case BandType::kGroupFooter:
        p.groupFooter[static_cast<std::size_t>(db.group)] = static_cast<int>(bi);
        break;
      case BandType::kDetail:
        p.detail = static_cast<int>(bi);
        break;
      case BandType::kSummary:
        p.summary = static_cast<int>(bi);
        break;
    }
    def.bands.push_back(std::move(band));
    p.bands.push_back(std::move(pb));
  }
  std::vector<int> totalled = p.groupFooter;
  totalled.push_back(p.summary);
  for (const int b : totalled) {
    if (b < 0) continue;
    for (Plan::Obj& o : p.bands[static_cast<std::size_t>(b)].objs) {
      if (o.total != TotalKind::kNone && o.expr >= 0) p.totals.push_back(&o);
    }
  }
  return true;
}

// Work of one run, driven by the progress window or at once.
struct RuntimeReport::Work : ProgressWork {
  RuntimeReport& r;
  std::string failure;
  explicit Work(RuntimeReport& report) : r(report) {}

  // The value of a shared expression for the current row (nothing for -1).
  const core::Value& ValueOf(int expr) {
    if (expr < 0) return kNoValue;
    Plan& p = *r.plan_;
    Plan::Shared& e = p.exprs[static_cast<std::size_t>(expr)];
    if (e.inPlace >= 0) {
      if (const core::Value* held = r.bindings.Peek(e.inPlace)) return *held;
    }
    if (e.row != p.row) WorkOut(e);
    return e.value;
  }
  void WorkOut(Plan::Shared& e) {
    e.value = e.expr.Evaluate(r.bindings);
    e.row = r.plan_->row;
  }
  // The data slots may change the current row: values worked out before are not used again.
  void RowChanged() { ++r.plan_->row; }

  void SetValues(Plan::Band& b) {
    if (!b.values) return;
    for (std::size_t i = 0; i < b.objs.size(); ++i) {
      Plan::Obj& o = b.objs[i];
      if (o.image) {
        const core::Value& v = ValueOf(o.expr);
        const std::string* bytes = std::get_if<std::string>(&v);
        r.report_->def().bands[static_cast<std::size_t>(&b - r.plan_->bands.data())].controls[i].imageData =
            bytes != nullptr && bytes->size() <= kMaxImageBytes ? *bytes : std::string();
        continue;
      }
      if (o.use.empty() || o.expr < 0) continue;
      if (o.total == TotalKind::kSum) {
        r.report_->SetValue(o.use, o.sum);
      } else if (o.total == TotalKind::kCount) {
        r.report_->SetValue(o.use, core::Decimal(static_cast<long long>(o.count)));
      } else {
        r.report_->SetValue(o.use, ValueOf(o.expr));
      }
    }
  }
  void PageValues() {
    Plan& p = *r.plan_;
    if (p.pageHeader >= 0) SetValues(p.bands[static_cast<std::size_t>(p.pageHeader)]);
    if (p.pageFooter >= 0) SetValues(p.bands[static_cast<std::size_t>(p.pageFooter)]);
  }
  void PrintBand(int index) {
    if (index < 0) return;
    Plan::Band& b = r.plan_->bands[static_cast<std::size_t>(index)];
    PageValues();
    SetValues(b);
    r.report_->Print(b.name);
  }
  void ResetTotals(int index) {
    if (index < 0) return;
    for (Plan::Obj& o : r.plan_->bands[static_cast<std::size_t>(index)].objs) {
      o.sum = core::Decimal(0);
      o.count = 0;
    }
  }
  static bool SameKey(const core::Value& v, const std::string& key) {
    if (const auto* text = std::get_if<std::string>(&v)) return *text == key;
    return core::ValueToString(v) == key;
  }
  void Accumulate() {
    for (Plan::Obj* total : r.plan_->totals) {
      Plan::Obj& o = *total;
      const core::Value& v = ValueOf(o.expr);
      ++o.count;
      if (o.total == TotalKind::kSum) {
        if (const auto* d = std::get_if<core::Decimal>(&v))
          o.sum += *d;
        else if (const auto* i = std::get_if<std::int64_t>(&v))
          o.sum += core::Decimal(static_cast<long long>(*i));
        else if (const auto* f = std::get_if<double>(&v))
          o.sum += core::Decimal::FromDouble(*f);
      }
    }
  }
  void FootersFrom(std::size_t outer) {
    Plan& p = *r.plan_;
    for (std::size_t g = p.groups.size(); g-- > outer;) {
      PrintBand(p.groupFooter[g]);
      ResetTotals(p.groupFooter[g]);
    }
  }

  bool Begin() override { return true; }
  bool HasPages() const override { return r.report_ && r.report_->printed(); }
  bool Step(int rows) override {
    Plan& p = *r.plan_;
    try {
      for (int k = 0; k < rows; ++k) {
        const bool more = r.NextRecord();
        RowChanged();
        if (!more) {
          if (p.any) {
            r.RestoreRecords();  // the last row, for the closing footers and the summary
            RowChanged();
            FootersFrom(0);
            PrintBand(p.summary);
          }
          p.done = true;
          return true;
        }
        if (!p.filter.Test(r.bindings)) continue;
        r.SaveRecords();
        RowChanged();
        // The outermost group whose value (as a text) differs from the last row printed; every
        // group on the first row. Its key and those inside it are taken before the footers read
        // the rows before.
        std::size_t changed = 0;
        if (p.any) {
          changed = p.groups.size();
          for (std::size_t g = 0; g < p.groups.size(); ++g) {
            if (!SameKey(ValueOf(p.groups[g]), p.keys[g])) {
              changed = g;
              break;
            }
          }
        }
        p.nextKeys.clear();
        for (std::size_t g = changed; g < p.groups.size(); ++g)
          p.nextKeys.push_back(core::ValueToString(ValueOf(p.groups[g])));
        if (p.any && changed < p.groups.size()) {
          r.RestorePreviousRecords();
          RowChanged();
          FootersFrom(changed);
          r.RestoreRecords();
          RowChanged();
        }
        p.keys.resize(p.groups.size());
        for (std::size_t g = changed; g < p.groups.size(); ++g) {
          p.keys[g].swap(p.nextKeys[g - changed]);
          PrintBand(p.groupHeader[g]);
        }
        p.any = true;
        Accumulate();
        PrintBand(p.detail);
        ++r.RECORDCOUNTER;
        r.progress.SetDone(r.RECORDCOUNTER);
      }
    } catch (const std::exception& e) {
      failure = e.what();
      p.done = true;
      return true;
    }
    return false;
  }
};

bool RuntimeReport::RunRows(bool withWindow) {
  Work work(*this);
  progress.SetTotal(MAXPROCESSEDRECORDS);
  progress.SetDone(0);
  ProgressOutcome outcome = ProgressOutcome::kCompleted;
  if (withWindow) {
    ProgressTexts texts;
    texts.title = PRINTPREVIEWFLAG != 0 ? "Generating Report" : "Printing Report";
    texts.userText = REPORTNAME;
    outcome = RunProgressWindow(progress, work, texts, PRINTPREVIEWFLAG != 0);
  } else {
    outcome = RunWithoutWindow(progress, work);
  }
  CloseView();
  if (!work.failure.empty()) {
    Say("The report could not be made.|" + work.failure, "Report");
    return false;
  }
  if (outcome == ProgressOutcome::kCancelled) return false;
  report_->Close();
  PRINTPREVIEWQUEUE = report_->pages();
  return true;
}

core::PageList RuntimeReport::MakePages() {
  messages_.clear();
  PRINTPREVIEWQUEUE.clear();
  RECORDCOUNTER = 0;
  FILTER = design.filter;
  ORDER = design.order;
  if (!Prepare()) return {};
  folder_ = std::make_unique<RunFolder>();
  report_ = std::make_unique<Report>(plan_->def, *folder_);
  REPORT = report_.get();
  if (!OpenView()) return {};
  RunRows(false);
  REPORT = nullptr;
  return PRINTPREVIEWQUEUE;
}

int RuntimeReport::ProcessData() {
  RESPONSE = 2;
  messages_.clear();
  PRINTPREVIEWQUEUE.clear();
  RECORDCOUNTER = 0;
  report_.reset();
  folder_.reset();
  try {
    folder_ = std::make_unique<RunFolder>();
  } catch (const std::exception& e) {
    Say(std::string("The report could not be made.|") + e.what(), "Report");
    return RESPONSE;
  }
  // The view may change FILTER (a "=" filter is worked out there), so the plan is made after it.
  if (!OpenView()) return RESPONSE;
  if (!Prepare()) {
    CloseView();
    return RESPONSE;
  }
  report_ = std::make_unique<Report>(plan_->def, *folder_);
  REPORT = report_.get();
  OpenOutput();
  const bool made = RunRows(HIDEPROGRESSSECONDS >= 0);
  if (made) OutputPages();
  CloseOutput();
  REPORT = nullptr;
  return RESPONSE;
}

int RuntimeReport::EditPage() {
  RESPONSE = 2;
  bool expected = false;
  if (!g_designerOpen.compare_exchange_strong(expected, true)) return RESPONSE;
  struct Release {
    ~Release() { g_designerOpen.store(false); }
  } release;
  DesignerHost host;
  {
    std::lock_guard<std::mutex> lock(g_hostMutex);
    host = g_host;
  }
  if (!host) {
    Say("The report designer is not available.", "Report");
    return RESPONSE;
  }
  RESPONSE = host(*this);
  return RESPONSE;
}

bool RuntimeReport::PrintDialog() {
  ui::PrinterRequest request;
  request.current = design.printer.printer;
  request.title = "Print";
  auto chosen = ui::CurrentPrompter().ChoosePrinter(request);
  if (!chosen) return false;
  design.printer.printer = *chosen;
  return true;
}

void RuntimeReport::SetImage(const DesignObject& object, ControlDef& control) {
  if (object.text.empty() || object.text[0] == '=') return;
  // Only a file in the design's folder (the design file format refuses other names). Links are
  // resolved first: a link in the folder to a file outside it is not followed.
  const std::filesystem::path base =
      FILENAME.empty() ? std::filesystem::path(SEARCHPATH) : std::filesystem::path(FILENAME).parent_path();
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::canonical(base.empty() ? "." : base, ec);
  if (ec) return;
  const std::filesystem::path file = std::filesystem::canonical(folder / object.text, ec);
  if (ec) return;
  const std::filesystem::path inside = file.lexically_relative(folder);
  if (inside.empty() || *inside.begin() == ".." || *inside.begin() == ".") return;
  if (!std::filesystem::is_regular_file(file, ec)) return;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec || size > kMaxImageBytes) return;
  std::ifstream in(file, std::ios::binary);
  control.imageData.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void RuntimeReport::OutputPages() {
  ReportOutput* out = CurrentReportOutput();
  if (out == nullptr || PRINTPREVIEWQUEUE.empty()) {
    if (PRINTPREVIEWQUEUE.empty()) Say("Nothing to Preview.", "NOTE...");
    return;
  }
  if (PRINTPREVIEWFLAG != 0) {
    PreviewRequest request;
    request.pages = PRINTPREVIEWQUEUE;
    request.title = REPORTNAME;
    request.offerExport = false;
    const PreviewChoice choice = out->Preview(request);
    RESPONSE = 1;
    if (choice.print) out->Print({PRINTPREVIEWQUEUE, REPORTNAME, COPIES, design.printer.printer});
  } else if (out->Print({PRINTPREVIEWQUEUE, REPORTNAME, COPIES, design.printer.printer})) {
    RESPONSE = 1;
  }
}

bool RuntimeReport::LoadReport() {
  return LoadAs(FILENAME);
}
bool RuntimeReport::SaveReport() {
  return SaveAs(FILENAME);
}

bool RuntimeReport::LoadAs(const std::filesystem::path& file) {
  try {
    design = LoadDesignFile(file);
    CheckDesign(design, bindings, file.filename().string());
  } catch (const DesignFileError& e) {
    Say(std::string("The report design cannot be used.|") + e.what(), "Report", true);
    return false;
  }
  REPORTTYPE = design.reportType;
  REPORTNAME = design.name;
  FILTER = design.filter;
  ORDER = design.order;
  COPIES = design.copies;
  return true;
}

bool RuntimeReport::SaveAs(const std::filesystem::path& file) {
  design.reportType = REPORTTYPE;
  design.name = REPORTNAME;
  try {
    SaveDesignFile(file, design, designModeFile);
  } catch (const DesignFileError& e) {
    Say(e.what(), "Report", true);
    return false;
  }
  FILENAME = file.string();
  return true;
}

// Printer settings travel inside the design file; nothing further is kept apart.
bool RuntimeReport::LoadDevMode() {
  return true;
}
bool RuntimeReport::SaveDevMode() {
  return true;
}
bool RuntimeReport::OpenView() {
  return true;
}
bool RuntimeReport::NextRecord() {
  return false;
}
void RuntimeReport::CloseView() {}
void RuntimeReport::SaveRecords() {}
void RuntimeReport::RestoreRecords() {}
void RuntimeReport::RestorePreviousRecords() {}
void RuntimeReport::OpenOutput() {}
void RuntimeReport::CloseOutput() {}

// ---------------------------------------------------------------------------------------------
std::vector<core::Value>& MemoryTable::RowBlock() {
  if (count_ % kChunkRows == 0) {
    chunks_.emplace_back();
    chunks_.back().reserve(kChunkRows * columns_.size());
  }
  if (!order_.empty()) order_.push_back(count_);
  ++count_;
  return chunks_.back();
}

void MemoryTable::Add(std::vector<core::Value> row) {
  row.resize(columns_.size());
  std::vector<core::Value>& chunk = RowBlock();
  chunk.insert(chunk.end(), std::make_move_iterator(row.begin()), std::make_move_iterator(row.end()));
}

void MemoryTable::Add(std::initializer_list<core::Value> row) {
  // Copied once, straight into the block (the block's reserve holds it: no value moves).
  const std::size_t n = std::min(row.size(), columns_.size());
  std::vector<core::Value>& chunk = RowBlock();
  chunk.insert(chunk.end(), row.begin(), row.begin() + n);
  chunk.resize(chunk.size() + columns_.size() - n);
}

void MemoryTable::Bind(Bindings& b) {
  for (std::size_t i = 0; i < columns_.size(); ++i) b.BindInPlace(columns_[i], &currentRow_, i);
}

void MemoryTable::Sort(const std::string& order) {
  // Each term's key is taken once per row. Leading terms whose keys are all texts are laid out
  // side by side in one fixed-width record per row, each text padded with spaces to the longest
  // of its term (inverted for a descending term), so comparing records byte by byte is the padded
  // text order of every such term at once. Other terms (numbers, mixed values, texts too long for
  // the record) are compared as values after the record. The rows are sorted as (first sixteen
  // bytes of the record, position) entries; the rows stay where they are, the order lists them.
  // Keys are indexed by the rows' positions in the order before.
  struct Key {
    std::size_t column;
    bool descending;
    bool upper;
    std::vector<std::string> upperText;    // UPPER terms: the key of each row
    std::vector<std::string_view> text;    // the key of each row when every key is a text
    std::vector<const core::Value*> cell;  // the value of each row (terms after the record)
    std::size_t width = 0;                 // terms in the record: the longest key
  };
  auto upper = [](std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
  };
  std::vector<Key> keys;
  for (const OrderTerm& t : ParseOrder(order)) {
    std::size_t c = columns_.size();
    const std::string name = upper(t.name);
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      if (upper(columns_[i]) == name) c = i;
    }
    if (c == columns_.size()) throw std::invalid_argument("unknown order name \"" + t.name + "\"");
    keys.push_back({c, t.descending, t.upper, {}, {}, {}, 0});
  }
  if (keys.empty() || count_ < 2) return;
  auto rowAt = [&](std::size_t pos) { return order_.empty() ? pos : order_[pos]; };
  // The record: the leading text terms while they fit in kMaxRecord bytes.
  constexpr std::size_t kMaxRecord = 64;
  std::size_t recordKeys = 0, record = 0;
  for (Key& k : keys) {
    bool texts = true;
    std::size_t longest = 0;
    if (k.upper) {
      k.upperText.reserve(count_);
      for (std::size_t pos = 0; pos < count_; ++pos) {
        k.upperText.push_back(upper(core::ValueToString(Cell(rowAt(pos), k.column))));
        longest = std::max(longest, k.upperText.back().size());
      }
      k.text.assign(k.upperText.begin(), k.upperText.end());
    } else {
      for (std::size_t pos = 0; pos < count_ && texts; ++pos) {
        const auto* t = std::get_if<std::string>(&Cell(rowAt(pos), k.column));
        texts = t != nullptr;
        if (texts) longest = std::max(longest, t->size());
      }
    }
    if (recordKeys == static_cast<std::size_t>(&k - keys.data()) && texts && record + longest <= kMaxRecord) {
      k.width = longest;
      record += longest;
      ++recordKeys;
      continue;
    }
    if (k.upper) continue;
    k.cell.reserve(count_);
    for (std::size_t pos = 0; pos < count_; ++pos) k.cell.push_back(&Cell(rowAt(pos), k.column));
    if (texts) {
      k.text.reserve(count_);
      for (const core::Value* v : k.cell) k.text.emplace_back(std::get<std::string>(*v));
    }
  }
  // Records are at least sixteen bytes (padding beyond the last term changes no order).
  const std::size_t stride = std::max<std::size_t>(record, 16);
  std::vector<unsigned char> records(recordKeys == 0 ? 0 : count_ * stride, ' ');
  for (std::size_t ki = 0, at = 0; ki < recordKeys; at += keys[ki].width, ++ki) {
    const Key& k = keys[ki];
    for (std::size_t pos = 0; pos < count_; ++pos) {
      unsigned char* out = records.data() + pos * stride + at;
      const std::string_view t = k.upper
                                     ? std::string_view(k.upperText[pos])
                                     : std::string_view(std::get<std::string>(Cell(rowAt(pos), k.column)));
      if (!t.empty()) std::memcpy(out, t.data(), t.size());
      if (k.descending) {
        for (std::size_t i = 0; i < k.width; ++i) out[i] = static_cast<unsigned char>(~out[i]);
      }
    }
  }
  auto compare = [&](const Key& k, std::size_t x, std::size_t y) {
    if (k.text.empty()) return core::CompareValues(*k.cell[x], *k.cell[y]);
    return CompareKeys(k.text[x], k.text[y]);
  };
  struct Entry {
    std::uint64_t first, second;  // the record's first sixteen bytes, as numbers
    std::size_t pos;
  };
  auto word = [](const unsigned char* at) {
    std::uint64_t w = 0;
    for (std::size_t i = 0; i < 8; ++i) w = w << 8 | at[i];
    return w;
  };
  std::vector<Entry> entries(count_);
  for (std::size_t i = 0; i < count_; ++i) {
    // Without record keys there are no records (records.data() may be null).
    if (recordKeys == 0) {
      entries[i] = Entry{0, 0, i};
      continue;
    }
    const unsigned char* r = records.data() + i * stride;
    entries[i] = Entry{word(r), word(r + 8), i};
  }
  // Rows equal in every term keep the order they had.
  auto less = [&](const Entry& x, const Entry& y) {
    if (x.first != y.first) return x.first < y.first;
    if (x.second != y.second) return x.second < y.second;
    if (stride > 16) {
      const int c = std::memcmp(records.data() + x.pos * stride + 16, records.data() + y.pos * stride + 16,
                                stride - 16);
      if (c != 0) return c < 0;
    }
    for (std::size_t ki = recordKeys; ki < keys.size(); ++ki) {
      const int r = compare(keys[ki], x.pos, y.pos);
      if (r != 0) return keys[ki].descending ? r > 0 : r < 0;
    }
    return x.pos < y.pos;
  };
  if (recordKeys == 0) {
    std::sort(entries.begin(), entries.end(), less);
  } else {
    // The sixteen bytes by radix, the last byte first: each pass is stable, so entries alike in
    // them keep their positions' order. A byte alike in every entry needs no pass.
    auto byte = [](const Entry& e, std::size_t b) {
      const std::uint64_t w = b < 8 ? e.first : e.second;
      return static_cast<std::size_t>(w >> (56 - 8 * (b % 8)) & 0xff);
    };
    std::uint64_t firstDiffers = 0, secondDiffers = 0;  // bits that differ between entries
    for (const Entry& e : entries) {
      firstDiffers |= e.first ^ entries.front().first;
      secondDiffers |= e.second ^ entries.front().second;
    }
    const Entry differs{firstDiffers, secondDiffers, 0};
    std::vector<std::size_t> counts(256);
    std::vector<Entry> spare(count_);
    for (std::size_t b = 16; b-- > 0;) {
      if (byte(differs, b) == 0) continue;
      std::fill(counts.begin(), counts.end(), 0);
      for (const Entry& e : entries) ++counts[byte(e, b)];
      for (std::size_t v = 0, at = 0; v < 256; ++v) at += std::exchange(counts[v], at);
      for (const Entry& e : entries) spare[counts[byte(e, b)]++] = e;
      entries.swap(spare);
    }
    // Entries alike in the sixteen bytes are ordered by the rest of the record and the other terms.
    if (stride > 16 || recordKeys < keys.size()) {
      for (std::size_t i = 0; i < count_;) {
        std::size_t j = i + 1;
        while (j < count_ && entries[j].first == entries[i].first && entries[j].second == entries[i].second)
          ++j;
        if (j - i > 1)
          std::sort(entries.begin() + static_cast<std::ptrdiff_t>(i),
                    entries.begin() + static_cast<std::ptrdiff_t>(j), less);
        i = j;
      }
    }
  }
  std::vector<std::size_t> sorted(count_);
  for (std::size_t i = 0; i < count_; ++i) sorted[i] = rowAt(entries[i].pos);
  order_ = std::move(sorted);
}

bool MemoryTable::Next() {
  if (next_ >= count_) {
    MakeCurrent(kNoRow);
    return false;
  }
  const std::size_t row = order_.empty() ? next_ : order_[next_];
  ++next_;
  MakeCurrent(row);
  return true;
}

}  // namespace plr::report::runtime
