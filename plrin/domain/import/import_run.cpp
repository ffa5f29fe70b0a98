#include "plrin/domain/import/import_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <streambuf>
#include <type_traits>
#include <unordered_map>

#include "platform/data/transaction.h"
#include "plrin/domain/items/lookups.h"
#include "suite/plrdata/globals.h"

namespace plr::in::domain {

namespace pd = plr::plrdata;
using data::Status;

static_assert(std::is_same_v<decltype(TicketLine::Quantity), LineAmount> &&
                  std::is_same_v<decltype(TicketLine::NetSalesPrice), LineAmount> &&
                  std::is_same_v<decltype(plrdata::INTKDETBRecord::UnitCost), LineAmount>,
              "the import's amount check follows the ticket line's fields");

ImportLayout ImportSource::Layout() const {
  ImportLayout l;
  l.format = format;
  l.dateFormat = dateFormat;
  l.entries = ParseFieldMap(fieldMap, true);
  return l;
}

ImportSource SourceFromRecord(const pd::JCLIMITSRecord& rec) {
  ImportSource s;
  s.limitId = rec.LimitID;
  s.name = rec.ReportTitle.str();
  s.format = ImportFormatFromLetter(rec.PrintOrder.IsBlank() ? 'C' : rec.PrintOrder.str()[0]);
  s.dateFormat = rec.JobTo.str();
  s.headerRow = rec.Skip != 0;
  s.fileName = rec.NameFrom.str();
  s.fieldMap = rec.FieldMap.str();
  return s;
}

std::vector<ImportSource> ImportSources() {
  std::vector<ImportSource> out;
  pd::JCLIMITSRecord rec;
  data::FileManager file(pd::JCLIMITSSchema(), rec, "JCLimits");
  rec.Report = std::string(kImportReportKey);
  if (file.SetPrefix("KeyReport", 1) != Status::kOk) return out;
  while (file.TryNext() == Status::kOk) {
    if (rec.Report == kImportReportKey) out.push_back(SourceFromRecord(rec));
  }
  return out;
}

void PrimeImportSource(pd::JCLIMITSRecord& rec) {
  rec.Report = std::string(kImportReportKey);
  rec.PrintOrder = "C";
}

ImportTexts::Place ImportTexts::Reserve(std::size_t bytes) {
  // Blocks of 1 MiB (or one text larger than that): a block is filled and never grown past its room.
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < bytes) {
    blocks_.emplace_back();
    blocks_.back().reserve(std::max(kBlock, bytes));
  }
  return {static_cast<std::uint32_t>(blocks_.size() - 1), static_cast<std::uint32_t>(blocks_.back().size())};
}

namespace {

// Unsigned numbers in 7-bit groups, low first, the top bit set on every byte but the last; signed
// ones mapped to unsigned with the sign in the lowest bit (-1 is 1, 1 is 2), so small magnitudes
// take one byte.
constexpr std::size_t kMaxVarint = 10;  // bytes of a 64-bit number

char* PutVarint(char* out, std::uint64_t v) {
  while (v >= 0x80) {
    *out++ = static_cast<char>((v & 0x7F) | 0x80);
    v >>= 7;
  }
  *out++ = static_cast<char>(v);
  return out;
}

std::uint64_t TakeVarint(const char*& in) {
  std::uint64_t v = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*in++);
    v |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return v;
  }
}

std::uint64_t ZigZag(std::int64_t v) {
  return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}

std::int64_t UnZigZag(std::uint64_t v) {
  return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

// The kept texts' hash (FNV-1a, its high half folded into the low bits the table uses): the texts
// are short ids and codes.
std::size_t HashText(std::string_view text) {
  std::uint64_t h = 14695981039346656037ull;
  for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return static_cast<std::size_t>(h ^ (h >> 32));
}

}  // namespace

std::uint32_t ImportLines::Bytes::Reserve(std::size_t bytes) {
  if (blocks_.empty() || kBlock - used_ < bytes) {
    // Positions are 32 bits: 4096 blocks (4 GiB), far beyond what a file the import takes makes.
    if (blocks_.size() >= (std::size_t{1} << (32 - kBlockBits)))
      throw std::length_error("too many import lines to hold");
    // Left unfilled: the pages of a block are touched only as bytes are laid in it.
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
    used_ = 0;
  }
  return static_cast<std::uint32_t>(((blocks_.size() - 1) << kBlockBits) | used_);
}

void ImportLines::Bytes::clear() {
  std::vector<std::unique_ptr<char[]>>().swap(blocks_);
  used_ = 0;
}

ImportLines::ImportLines(const std::vector<ImportLine>& lines) {
  for (const ImportLine& l : lines) push_back(l);
}

ImportLines::ImportLines(std::initializer_list<ImportLine> lines) {
  for (const ImportLine& l : lines) push_back(l);
}

std::string_view ImportLines::KeptText(std::uint32_t number) const {
  const char* at = bytes_.At(kept_[number]);
  const std::uint64_t size = TakeVarint(at);
  return {at, static_cast<std::size_t>(size)};
}

// The kept texts' table has at least twice as many places as texts, looked up by hash and then the
// places after it in turn.
void ImportLines::GrowTable() {
  std::vector<std::uint32_t> table(std::max<std::size_t>(64, table_.size() * 2), 0);
  const std::size_t mask = table.size() - 1;
  for (std::uint32_t n = 0; n < kept_.size(); ++n) {
    std::size_t at = HashText(KeptText(n)) & mask;
    while (table[at] != 0) at = (at + 1) & mask;
    table[at] = n + 1;
  }
  table_.swap(table);
}

std::uint32_t ImportLines::KeepText(std::string_view text) {
  if (table_.size() < 2 * (kept_.size() + 1)) GrowTable();
  const std::size_t mask = table_.size() - 1;
  std::size_t at = HashText(text) & mask;
  for (; table_[at] != 0; at = (at + 1) & mask) {
    if (KeptText(table_[at] - 1) == text) return table_[at] - 1;
  }
  const std::uint32_t position = bytes_.Reserve(kMaxVarint + text.size());
  char* out = PutVarint(bytes_.End(), text.size());
  std::copy(text.begin(), text.end(), out);
  bytes_.Commit(static_cast<std::size_t>(out - bytes_.End()) + text.size());
  const auto number = static_cast<std::uint32_t>(kept_.size());
  kept_.push_back(position);
  table_[at] = number + 1;
  return number;
}

// A number as its places (a byte) and its mantissa when they fit; otherwise kWide and its index in wide_.
char* ImportLines::PutNumber(char* out, const core::Decimal& d) {
  const core::Decimal::Mantissa m = d.mantissa();
  if (m >= INT64_MIN && m <= INT64_MAX && d.scale() >= 0 && d.scale() < kWide) {
    *out++ = static_cast<char>(d.scale());
    return PutVarint(out, ZigZag(static_cast<std::int64_t>(m)));
  }
  *out++ = static_cast<char>(kWide);
  out = PutVarint(out, wide_.size());
  wide_.push_back(d);
  return out;
}

core::Decimal ImportLines::TakeNumber(const char*& in) const {
  const auto scale = static_cast<std::uint8_t>(*in++);
  const std::uint64_t v = TakeVarint(in);
  if (scale == kWide) return wide_[static_cast<std::size_t>(v)];
  return core::Decimal::FromParts(UnZigZag(v), scale);
}

// A line's record: a number whose bits tell which texts are not blank; for each such text in turn,
// the number of the kept text (the first kKeptTexts) or its length and bytes; the date; the quantity
// and the unit value.
void ImportLines::push_back(const ImportLine& line) {
  const std::string* texts[kTexts] = {&line.item,        &line.location, &line.area,       &line.account,
                                      &line.job,         &line.costCode, &line.equipment,  &line.category,
                                      &line.description, &line.error,    &line.numberError};
  // A line's texts come from one line of at most kMaxImportLineLength characters (and the item's
  // defaults); a longer text is refused rather than cut, and a record always fits one block.
  std::size_t bound = kMaxVarint * (2 + kTexts) + 2 * (1 + kMaxVarint);
  for (int i = 0; i < kTexts; ++i) {
    if (texts[i]->size() > UINT16_MAX) throw std::length_error("an import line's text is too long");
    if (i >= kKeptTexts) bound += texts[i]->size();
  }
  // The kept texts first: keeping a new one lays it in the blocks before the record's room is taken.
  // A field's text is most often the one of the line before (the location, area and offset of a
  // run of lines): compared with it before it is looked up.
  std::uint32_t kept[kKeptTexts] = {};
  std::uint64_t present = 0;
  for (int i = 0; i < kTexts; ++i) {
    if (texts[i]->empty()) continue;
    present |= std::uint64_t{1} << i;
    if (i >= kKeptTexts) continue;
    Last& last = lastKept_[static_cast<std::size_t>(i)];
    if (last.number == 0 || last.text != *texts[i]) {
      const std::uint32_t number = KeepText(*texts[i]);
      last = {number + 1, KeptText(number)};
    }
    kept[i] = last.number - 1;
  }
  const std::uint32_t position = bytes_.Reserve(bound);
  char* const begin = bytes_.End();
  char* out = PutVarint(begin, present);
  for (int i = 0; i < kTexts; ++i) {
    if (texts[i]->empty()) continue;
    if (i < kKeptTexts) {
      out = PutVarint(out, kept[i]);
    } else {
      out = PutVarint(out, texts[i]->size());
      out = std::copy(texts[i]->begin(), texts[i]->end(), out);
    }
  }
  out = PutVarint(out, ZigZag(line.date.value));
  out = PutNumber(out, line.quantity);
  out = PutNumber(out, line.unitValue);
  bytes_.Commit(static_cast<std::size_t>(out - begin));
  lines_.push_back(position);
}

ImportLine ImportLines::operator[](std::size_t i) const {
  ImportLine line;
  std::string* texts[kTexts] = {&line.item,        &line.location, &line.area,       &line.account,
                                &line.job,         &line.costCode, &line.equipment,  &line.category,
                                &line.description, &line.error,    &line.numberError};
  const char* in = bytes_.At(lines_[i]);
  const std::uint64_t present = TakeVarint(in);
  for (int k = 0; k < kTexts; ++k) {
    if ((present & (std::uint64_t{1} << k)) == 0) continue;
    if (k < kKeptTexts) {
      texts[k]->assign(KeptText(static_cast<std::uint32_t>(TakeVarint(in))));
    } else {
      const auto size = static_cast<std::size_t>(TakeVarint(in));
      texts[k]->assign(in, size);
      in += size;
    }
  }
  line.date = core::Date(static_cast<std::int32_t>(UnZigZag(TakeVarint(in))));
  line.quantity = TakeNumber(in);
  line.unitValue = TakeNumber(in);
  return line;
}

void ImportLines::clear() {
  std::deque<std::uint32_t>().swap(lines_);
  std::deque<std::uint32_t>().swap(kept_);
  std::vector<std::uint32_t>().swap(table_);
  lastKept_ = {};
  bytes_.clear();
  std::vector<core::Decimal>().swap(wide_);
}

void ImportErrors::push_back(const ImportError& error) {
  Entry e{error.line, static_cast<std::uint32_t>(error.reason.size()), {}};
  if (!entries_.empty() && entries_.back().length == e.length &&
      texts_.At(entries_.back().reason, e.length) == error.reason) {
    e.reason = entries_.back().reason;
  } else {
    e.reason = texts_.Reserve(error.reason.size());
    texts_.Append(error.reason);
  }
  entries_.push_back(e);
}

ImportError ImportErrors::operator[](std::size_t i) const {
  const Entry& e = entries_[i];
  return {e.line, std::string(texts_.At(e.reason, e.length))};
}

void ImportErrors::clear() {
  std::deque<Entry>().swap(entries_);
  texts_.clear();
}

namespace {

// The next line of `in` into `text`, at most `limit` characters of it (the rest of a longer line is
// passed over unread into memory); false at the end of the stream.
bool ReadBoundedLine(std::istream& in, std::string& text, std::size_t limit, bool& tooLong) {
  text.clear();
  tooLong = false;
  std::streambuf* buffer = in.rdbuf();
  if (buffer == nullptr) return false;
  bool any = false;
  for (int c; (c = buffer->sbumpc()) != std::char_traits<char>::eof();) {
    any = true;
    if (c == '\n') return true;
    if (text.size() < limit) {
      text.push_back(static_cast<char>(c));
    } else {
      tooLong = true;
    }
  }
  in.setstate(std::ios::eofbit);
  return any;
}

}  // namespace

ImportPreview PreviewImport(std::istream& in, const ImportLayout& layout, bool headerRow,
                            ImportLookups& lookups) {
  ImportPreview out;
  std::string text;
  std::uint32_t number = 0;
  bool tooLong = false;
  while (ReadBoundedLine(in, text, kMaxImportLineLength, tooLong)) {
    ++number;
    // A UTF-8 byte-order mark before the first line is the file's encoding, not part of its first field.
    if (number == 1 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    if (headerRow && number == 1) continue;
    if (tooLong) {
      out.errors.push_back(
          {number, "Line too long (more than " + std::to_string(kMaxImportLineLength) + " characters)"});
      continue;
    }
    std::size_t last = text.find_last_not_of(" \r\t");
    if (last == std::string::npos) continue;
    ImportLine line = ParseImportLine(text, layout);
    std::string reason = CheckImportLine(line, lookups);
    if (reason.empty()) {
      line.error.clear();
      out.good.push_back(std::move(line));
    } else {
      out.errors.push_back({number, std::move(reason)});
    }
  }
  return out;
}

namespace {

// Reads an open file descriptor through a buffer of its own, counting the bytes read: past `limit`
// it reads no further and says so (a file that grows while it is read, or whose size the file system
// does not tell, is still bounded).
class BoundedFileBuffer : public std::streambuf {
 public:
  BoundedFileBuffer(int fd, std::uintmax_t limit) : fd_(fd), limit_(limit) {}
  ~BoundedFileBuffer() override { ::close(fd_); }
  BoundedFileBuffer(const BoundedFileBuffer&) = delete;
  BoundedFileBuffer& operator=(const BoundedFileBuffer&) = delete;
  bool overLimit() const { return overLimit_; }
  bool failed() const { return failed_; }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (overLimit_ || failed_) return traits_type::eof();
    ssize_t n;
    do {
      n = ::read(fd_, buffer_, sizeof buffer_);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
      failed_ = n < 0;
      return traits_type::eof();
    }
    read_ += static_cast<std::uintmax_t>(n);
    if (read_ > limit_) {
      overLimit_ = true;
      return traits_type::eof();
    }
    setg(buffer_, buffer_, buffer_ + n);
    return traits_type::to_int_type(*gptr());
  }

 private:
  int fd_;
  std::uintmax_t limit_;
  std::uintmax_t read_ = 0;
  bool overLimit_ = false;
  bool failed_ = false;
  char buffer_[65536];
};

ImportPreview TooLarge(const std::filesystem::path& file) {
  ImportPreview refused;
  refused.refused = "The import file " + file.string() + " is larger than " +
                    std::to_string(kMaxImportFileBytes / (std::uintmax_t{1024} * 1024)) +
                    " MB: it is not imported.";
  return refused;
}

}  // namespace

ImportPreview PreviewImportFile(const std::filesystem::path& file, const ImportSource& source, bool& opened) {
  opened = false;
  // Opened without waiting (a FIFO would wait for a writer), then checked to be a file: a device, a
  // FIFO or a folder is no import file and is never read.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    ImportPreview refused;
    refused.refused = "The import file " + file.string() + " is not a file: it is not imported.";
    return refused;
  }
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxImportFileBytes) {
    ::close(fd);
    return TooLarge(file);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  BoundedFileBuffer buffer(fd, kMaxImportFileBytes);
  std::istream in(&buffer);
  std::unique_ptr<ImportLookups> lookups = MakeCompanyLookups();
  ImportPreview preview = PreviewImport(in, source.Layout(), source.headerRow, *lookups);
  if (buffer.overLimit()) return TooLarge(file);
  if (buffer.failed()) return {};
  opened = true;
  return preview;
}

namespace {

class CompanyLookups : public ImportLookups {
 public:
  std::optional<Item> FindItem(const std::string& item) override {
    auto it = items_.find(item);
    if (it != items_.end()) return it->second;
    std::optional<Item> found;
    itemRec_.ItemID = item;
    if (itemFile_.TryFetch("KeyItemID") == Status::kOk) {
      found = Item{itemRec_.Location.str(), itemRec_.Bin.str(), itemRec_.Description.str(),
                   itemRec_.Serialized != 0};
    }
    items_.emplace(item, found);
    return found;
  }
  // Locations, areas, jobs, equipment and accounts through the domain's lookups (the values
  // checked are never blank); every value is read once per run.
  bool LocationExists(const std::string& location) override {
    return Cached(locations_, location, [&] { return LocationDescription(location).has_value(); });
  }
  bool AreaExists(const std::string& location, const std::string& area) override {
    return Cached(areas_, location + '\x1f' + area,
                  [&] { return AreaDescription(location, area).has_value(); });
  }
  bool JobExists(const std::string& job) override {
    return Cached(jobs_, job, [&] { return JobDescription(job).has_value(); });
  }
  bool CostCodeExists(const std::string& job, const std::string& code) override {
    return Cached(codes_, job + '\x1f' + code, [&] {
      codeRec_.JobID = job;
      codeRec_.CostCode = code;
      return codeFile_.TryFetch("KeyJobCodeType") == Status::kOk;
    });
  }
  bool EquipmentExists(const std::string& equipment) override {
    return Cached(equipment_, equipment, [&] { return EquipmentDescription(equipment).has_value(); });
  }
  bool CategoryExists(const std::string& equipment, const std::string& category) override {
    return Cached(categories_, equipment + '\x1f' + category, [&] {
      catRec_.RecordID = core::Text<10>(equipment).Padded() + category;
      return catFile_.TryFetch("KeyRecordID") == Status::kOk;
    });
  }
  bool AccountExists(const std::string& account) override {
    return Cached(accounts_, account, [&] { return AccountDescription(account).has_value(); });
  }

 private:
  template <class F>
  static bool Cached(std::unordered_map<std::string, bool>& cache, const std::string& key, F look) {
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    const bool found = look();
    cache.emplace(key, found);
    return found;
  }

  pd::INMASTERRecord itemRec_;
  data::FileManager itemFile_{pd::INMASTERSchema(), itemRec_, "INMaster"};
  pd::JCCOSTRecord codeRec_;
  data::FileManager codeFile_{pd::JCCOSTSchema(), codeRec_, "JCCost"};
  pd::EQCOSTRecord catRec_;
  data::FileManager catFile_{pd::EQCOSTSchema(), catRec_, "EQCost"};
  std::unordered_map<std::string, std::optional<Item>> items_;
  std::unordered_map<std::string, bool> locations_, areas_, jobs_, codes_, equipment_, categories_, accounts_;
};

}  // namespace

std::unique_ptr<ImportLookups> MakeCompanyLookups() {
  return std::make_unique<CompanyLookups>();
}

AdjustmentOutcome WriteImportedAdjustments(const TicketFileSet& set, const ImportLines& lines) {
  if (auto refused = ReadOnlyRefusal()) return *refused;
  TicketFiles files(set);
  data::Transaction tx({files.Headers(), files.Lines()}, std::chrono::milliseconds(5000));
  if (!tx.Started()) return NotStarted(tx);
  AdjustmentOutcome o;
  std::unordered_map<std::string, std::string> descriptions;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ImportLine in = lines[i];
    // Amounts too wide for the line's fields refuse the import before anything is built of them.
    if (const std::string refused = AdjustmentAmountsRefusal(in.quantity, in.unitValue); !refused.empty()) {
      o.kind = AdjustmentOutcome::kRefused;
      o.title = "Import Failed";
      o.message = "Line " + std::to_string(i + 1) + " (item " + in.item +
                  ") could not be stored: " + refused + ".|Nothing was imported.";
      return o;
    }
    TicketHeader h;
    h.UserID = pd::USERID.str();
    h.Date = in.date.IsNone() ? core::Today() : in.date;
    if (!in.description.empty()) {
      h.Description = in.description;
    } else {
      auto it = descriptions.find(in.item);
      if (it == descriptions.end())
        it = descriptions.emplace(in.item, AdjustmentDescription("Adjustment - ", in.item)).first;
      h.Description = it->second;
    }
    TicketLine l;
    l.ItemID = in.item;
    const bool addition = in.quantity > core::Decimal(0);
    if (addition) {
      l.Type = std::string(kAdjustAdd);
      l.LocationTo = in.location;
      l.BinTo = in.area;
      l.UnitCost = in.unitValue.ToDouble();
      l.NetSalesPrice = (in.quantity * in.unitValue).Round(4);
    } else {
      l.Type = std::string(kAdjustRemove);
      l.LocationFrom = in.location;
      l.BinFrom = in.area;
    }
    if (!in.account.empty() || !addition) {
      l.ValueType = std::string(kOffsetAccount);
      l.Account = in.account;
    } else if (!in.job.empty()) {
      l.ValueType = std::string(kOffsetJob);
      l.JobID = in.job;
      l.CostCode = in.costCode;
    } else {
      l.ValueType = std::string(kOffsetEquipment);
      l.EquipmentID = in.equipment;
      l.CostCategory = in.category;
    }
    l.Quantity = in.quantity.Abs();
    l.ExtQuantity = in.quantity.Abs();
    Status s = InsertAdjustmentIn(files, h, l);
    if (s != Status::kOk) {
      o.kind = AdjustmentOutcome::kFailed;
      o.error = data::LastError();
      o.title = "Import Failed";
      o.message = "Line " + std::to_string(i + 1) + " (item " + in.item + ") could not be stored: " +
                  (o.error.Message().empty() ? std::string(data::ErrorText(static_cast<int>(s)))
                                             : o.error.Message()) +
                  "|Nothing was imported.";
      return o;
    }
  }
  if (tx.Commit() != Status::kOk) {
    o = LastErrorOutcome();
    o.message += "|Nothing was imported.";
    return o;
  }
  return o;
}

}  // namespace plr::in::domain
