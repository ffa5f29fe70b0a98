#include "platform/report/engine.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/core/picture.h"
#include "platform/core/text.h"
#include "platform/report/run_folder.h"
#include "platform/report/text_width.h"

namespace plr::report {

namespace {

constexpr int kDefaultMargin = 500;
constexpr const char* kDefaultFontName = "Arial";
constexpr int kDefaultFontSize = 10;

using core::EqualNoCase;

// `s` without the blanks and tabs that end it.
std::string_view TrimRightView(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string TrimRight(std::string s) {
  s.resize(TrimRightView(s).size());
  return s;
}

std::string Trim(std::string s) {
  s = TrimRight(std::move(s));
  std::size_t start = 0;
  while (start < s.size() && (s[start] == ' ' || s[start] == '\t')) ++start;
  s.erase(0, start);
  return s;
}

std::string ReadImageFile(const std::string& file, const std::string& baseFolder) {
  std::filesystem::path path(file);
  if (path.is_relative() && !baseFolder.empty()) path = std::filesystem::path(baseFolder) / path;
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Band and break references in a definition are ints with -1 for none; callers rule out -1 before
// following one. A reference outside the list (a definition changed by hand) is reported rather than
// read past the end.
template <typename List>
auto& Entry(List& list, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) {
    throw ReportError("band or break reference " + std::to_string(index) + " out of range");
  }
  return list[static_cast<std::size_t>(index)];
}

}  // namespace

std::string FormatValue(const core::Value& value, std::string_view picture) {
  return FormatValue(value, picture, picture.empty() ? core::Picture() : core::Picture::Parse(picture));
}

std::string FormatValue(const core::Value& value, std::string_view picture, const core::Picture& p) {
  if (std::holds_alternative<std::monostate>(value)) return {};
  if (picture.empty()) {
    if (const auto* s = std::get_if<std::string>(&value)) {  // the common case: copied once, trimmed
      return std::string(TrimRightView(*s));
    }
    return TrimRight(core::ValueToString(value));
  }
  std::string text;
  if (const auto* i = std::get_if<std::int64_t>(&value)) {
    text = core::Format(core::Decimal(static_cast<long long>(*i)), p);
  } else if (const auto* d = std::get_if<double>(&value)) {
    text = core::Format(*d, picture);
  } else if (const auto* dec = std::get_if<core::Decimal>(&value)) {
    text = core::Format(*dec, p);
  } else if (const auto* s = std::get_if<std::string>(&value)) {
    if (p.kind == core::Picture::Kind::kString && p.width > 0) {
      // Padded to its width and trimmed of the blanks at its end again (below): what shows is the
      // part that fits without the blanks that end it, made here without the padding.
      return std::string(TrimRightView(core::Utf8Prefix(*s, static_cast<std::size_t>(p.width))));
    } else {
      text = core::Format(std::string_view(*s), picture);
    }
  }
  const bool padded = p.kind == core::Picture::Kind::kNumber || p.kind == core::Picture::Kind::kDate ||
                      p.kind == core::Picture::Kind::kTime || p.kind == core::Picture::Kind::kPattern;
  return padded ? Trim(std::move(text)) : TrimRight(std::move(text));
}

namespace {

// Font equality with the numbers compared before the name.
bool SameFont(const Font& a, const Font& b) {
  return a.size == b.size && a.style == b.style && a.colour == b.colour && a.charset == b.charset &&
         a.name == b.name;
}

// Moves an element down the page by `dy`.
void Shift(PageElement& e, int dy) {
  if (auto* t = std::get_if<TextRun>(&e)) {
    t->at.y += dy;
  } else if (auto* l = std::get_if<LineElement>(&e)) {
    l->y1 += dy;
    l->y2 += dy;
  } else if (auto* b = std::get_if<BoxElement>(&e)) {
    b->at.y += dy;
  } else if (auto* i = std::get_if<ImageElement>(&e)) {
    i->at.y += dy;
  }
}

}  // namespace

Report::Report(const ReportDef& def, PageWriter writer)
    : def_(def), writePage_(std::move(writer)), imageLoader_(ReadImageFile), groups_(def.breaks.size()) {}

Report::Report(const ReportDef& def, PageNamer namer)
    : Report(def, PageWriter([namer = std::move(namer)](int page, const PagePicture& picture) {
               std::filesystem::path path = namer(page);
               WritePageFile(path, picture);
               return path;
             })) {}

// A finished page is handed to the folder whole (FinishPage): the run's pack encodes it on its own
// threads, so no page writer is needed.
Report::Report(const ReportDef& def, RunFolder& folder) : Report(def, PageWriter{}) {
  folder_ = &folder;
}

Report::~Report() = default;

ControlDef* Report::FindControl(std::string_view equate) {
  for (auto& band : def_.bands) {
    for (auto& c : band.controls) {
      if (EqualNoCase(c.equate, equate)) return &c;
    }
  }
  return nullptr;
}

ControlDef& Report::Control(std::string_view equate) {
  ControlDef* c = FindControl(equate);
  if (!c) throw ReportError("report " + def_.name + " has no control " + std::string(equate));
  return *c;
}

BandDef& Report::Band(std::string_view name) {
  const int index = def_.FindBand(name);
  if (index < 0) throw ReportError("report " + def_.name + " has no band " + std::string(name));
  return Entry(def_.bands, index);
}

void Report::ForEachControl(const std::function<void(ControlDef&)>& fn) {
  for (auto& band : def_.bands) {
    for (auto& c : band.controls) fn(c);
  }
}

namespace {

char FoldCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

}  // namespace

std::size_t Report::NoCaseHash::operator()(std::string_view s) const {
  // Eight bytes at a time with the case bit of every byte set: names equal but for the case of their
  // letters hash alike (other bytes that differ only in that bit merely share a hash).
  constexpr std::uint64_t kCaseBits = 0x2020202020202020ull;
  std::uint64_t h = 14695981039346656037ull ^ s.size();
  std::size_t at = 0;
  for (; at + 8 <= s.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + at, 8);
    h = (h ^ (word | kCaseBits)) * 1099511628211ull;
    h ^= h >> 29;
  }
  std::uint64_t tail = 0;
  if (at < s.size()) std::memcpy(&tail, s.data() + at, s.size() - at);
  h = (h ^ (tail | kCaseBits)) * 1099511628211ull;
  return static_cast<std::size_t>(h ^ (h >> 32));
}

bool Report::NoCaseEqual::operator()(std::string_view a, std::string_view b) const {
  if (a.size() != b.size()) return false;
  if (a == b) return true;  // names are nearly always spelt as the definition spells them
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

void Report::SetValue(std::string_view name, core::Value value) {
  ValueSlot* slot = nullptr;
  if (lastSet_ && lastSet_->next && *lastSet_->nextName == name) {
    slot = lastSet_->next;  // spelt exactly as the name that followed last time
  } else {
    auto it = values_.find(name);
    if (it == values_.end()) it = values_.emplace(std::string(name), ValueSlot{}).first;
    slot = &it->second;
    if (lastSet_) {
      lastSet_->nextName = &it->first;
      lastSet_->next = slot;
    }
  }
  slot->value = std::move(value);
  lastSet_ = slot;
}

const core::Value* Report::GetValue(std::string_view name) const {
  const auto it = values_.find(name);
  return it == values_.end() ? nullptr : &it->second.value;
}

Report::ControlLook& Report::Look(const ControlDef& c) const {
  // A control is looked at a few times in a row (its font, then its text): the last one is kept.
  if (lastLookOf_ != &c) {
    lastLookOf_ = &c;
    lastLook_ = &looks_[&c];
  }
  ControlLook& look = *lastLook_;
  if (look.picture != c.picture) {
    look.picture = c.picture;
    look.parsed = c.picture.empty() ? core::Picture() : core::Picture::Parse(c.picture);
  }
  return look;
}

Rect Report::Body() const {
  if (def_.hasBody) return def_.body;
  const int w = def_.landscape ? def_.paper.height : def_.paper.width;
  const int h = def_.landscape ? def_.paper.width : def_.paper.height;
  return Rect{kDefaultMargin, kDefaultMargin, std::max(0, w - 2 * kDefaultMargin),
              std::max(0, h - 2 * kDefaultMargin)};
}

void Report::Print(std::string_view bandName) {
  if (closed_)
    throw ReportError("report " + def_.name + " is closed; band " + std::string(bandName) + " not printed");
  if (beforeBand_) beforeBand_();
  const int index = def_.FindBand(bandName);
  if (index < 0) throw ReportError("report " + def_.name + " has no band " + std::string(bandName));
  const BandDef& band = Entry(def_.bands, index);
  if (band.kind == BandKind::kPageHeader || band.kind == BandKind::kPageFooter) {
    throw ReportError("band " + std::string(bandName) +
                      " is a page band; the engine prints it on every page");
  }
  if (band.hidden) return;
  if (band.kind == BandKind::kDetail) {
    // The chain of breaks around the detail, outermost first. Groups of other breaks end here: a
    // detail outside a break closes the groups in print.
    std::vector<int> chain;
    for (int b = band.breakIndex; b >= 0; b = Entry(def_.breaks, b).parent) chain.insert(chain.begin(), b);
    CloseGroupsNotIn(chain);
    std::size_t first = chain.size();
    for (std::size_t i = 0; i < chain.size(); ++i) {
      const BreakDef& b = Entry(def_.breaks, chain[i]);
      const core::Value* v = GetValue(b.use);
      const std::string value = v ? core::ValueToString(*v) : std::string();
      const Group& g = Entry(groups_, chain[i]);
      if (!g.open || g.value != value) {
        first = i;
        break;
      }
    }
    if (first < chain.size()) {
      for (std::size_t i = chain.size(); i-- > first;) CloseGroup(chain[i]);
      for (std::size_t i = first; i < chain.size(); ++i) {
        const BreakDef& b = Entry(def_.breaks, chain[i]);
        if (breakHandler_) breakHandler_(b, true);
        const core::Value* v = GetValue(b.use);
        Group& g = Entry(groups_, chain[i]);
        g.open = true;
        g.value = v ? core::ValueToString(*v) : std::string();
        if (b.header >= 0) PrintBandIndex(b.header);
      }
    }
  }
  PrintBandIndex(index);
}

Report::RenderedBand Report::RenderApart(std::string_view bandName) {
  const int index = def_.FindBand(bandName);
  if (index < 0) throw ReportError("report " + def_.name + " has no band " + std::string(bandName));
  const BandDef& band = Entry(def_.bands, index);
  if (band.kind != BandKind::kDetail || band.breakIndex >= 0) {
    throw ReportError("band " + std::string(bandName) +
                      " is no detail outside the breaks: it is drawn in print");
  }
  for (const ControlDef& c : band.controls) {
    if (c.pageNumber && !c.hidden) {
      throw ReportError("band " + std::string(bandName) + " shows the page number: it is drawn in print");
    }
  }
  RenderedBand out;
  out.band = index;
  if (band.hidden) return out;
  out.height = band.at.y + BandHeight(band);
  // Drawn where Render puts a band's elements, then handed over; the page in print keeps its own.
  std::vector<PageElement> onPage;
  onPage.swap(page_.elements);
  Render(band, Body().x + band.at.x, band.at.y);
  out.elements.swap(page_.elements);
  page_.elements.swap(onPage);
  return out;
}

void Report::PrintRendered(RenderedBand rendered) {
  if (closed_) throw ReportError("report " + def_.name + " is closed; a band drawn apart is not printed");
  const BandDef& band = Entry(def_.bands, rendered.band);
  if (band.kind != BandKind::kDetail || band.breakIndex >= 0) {
    throw ReportError("band " + band.name + " is no detail outside the breaks: it is drawn in print");
  }
  if (band.hidden) return;
  // As Print of a detail outside every break: the groups in print end first.
  CloseGroupsNotIn({});
  PrintBandIndex(rendered.band, &rendered);
}

void Report::CloseGroupsNotIn(const std::vector<int>& chain) {
  // Innermost first: a break defined later inside another comes after it in the list.
  for (std::size_t b = groups_.size(); b-- > 0;) {
    if (groups_[b].open && std::find(chain.begin(), chain.end(), static_cast<int>(b)) == chain.end()) {
      CloseGroup(static_cast<int>(b));
    }
  }
}

void Report::CloseGroup(int breakIndex) {
  Group& g = Entry(groups_, breakIndex);
  if (!g.open) return;
  g.open = false;
  const BreakDef& b = Entry(def_.breaks, breakIndex);
  if (breakHandler_) breakHandler_(b, false);
  if (b.footer >= 0) PrintBandIndex(b.footer);
}

void Report::PrintBandIndex(int index, RenderedBand* rendered) {
  const BandDef& band = Entry(def_.bands, index);
  if (band.hidden) return;
  printed_.store(true, std::memory_order_relaxed);
  const bool empty = band.at.height == 0 && band.at.y == 0 && band.controls.empty();
  if (band.pageBefore && pageOpen_ && flowUsed_) FinishPage();
  if (empty) {
    // A band with nothing in it (a page break band) only acts on the page in print.
    if (band.pageAfter && pageOpen_) FinishPage();
    return;
  }
  PlaceFlowBand(band, rendered);
  if (band.pageAfter) FinishPage();
}

void Report::PlaceFlowBand(const BandDef& band, RenderedBand* rendered) {
  if (!pageOpen_) StartPage();
  const Rect body = Body();
  const int needed = rendered != nullptr ? rendered->height : band.at.y + BandHeight(band);
  if (flowUsed_ && flowY_ + needed > body.y + body.height) {
    // Bands kept with this one go along when they did not begin the page.
    const bool carry =
        (keepNext_ || band.withPrior) && keepY_ > body.y && flowY_ - keepY_ + needed <= body.height;
    std::vector<PageElement> carried;
    int carriedHeight = 0;
    if (carry) {
      carried.assign(
          std::make_move_iterator(page_.elements.begin() + static_cast<std::ptrdiff_t>(keepElement_)),
          std::make_move_iterator(page_.elements.end()));
      page_.elements.resize(keepElement_);
      carriedHeight = flowY_ - keepY_;
    }
    const int oldY = keepY_;
    FinishPage();
    StartPage();
    if (carry) {
      const int dy = flowY_ - oldY;
      for (PageElement& e : carried) Shift(e, dy);
      keepElement_ = page_.elements.size();
      keepY_ = flowY_;
      page_.elements.insert(page_.elements.end(), std::make_move_iterator(carried.begin()),
                            std::make_move_iterator(carried.end()));
      flowY_ += carriedHeight;
      flowUsed_ = true;
    }
  }
  if (!keepNext_ || !flowUsed_) {
    keepElement_ = page_.elements.size();
    keepY_ = flowY_;
  }
  if (rendered != nullptr) {
    // Drawn with its top at 0: moved down to where Render would have drawn it.
    for (PageElement& e : rendered->elements) {
      Shift(e, flowY_);
      page_.elements.push_back(std::move(e));
    }
  } else {
    Render(band, body.x + band.at.x, flowY_ + band.at.y);
  }
  flowY_ += needed;
  flowUsed_ = true;
  keepNext_ = band.withNext;
}

void Report::StartPage() {
  ++pageNumber_;
  // The picture keeps the room of its list (a picture the run's folder handed back keeps its own).
  page_.header = PageHeader{};
  page_.elements.clear();
  // Room for as many elements as the fullest page so far had: the pages of a report are much alike,
  // and a list grown element by element would move every element it holds each time it grew.
  page_.elements.reserve(mostPageElements_);
  page_.header.unitsPerInch = kUnitsPerInch;
  page_.header.landscape = def_.landscape;
  page_.header.width = def_.landscape ? def_.paper.height : def_.paper.width;
  page_.header.height = def_.landscape ? def_.paper.width : def_.paper.height;
  page_.header.pageNumber = pageNumber_;
  pageOpen_ = true;
  flowUsed_ = false;
  flowY_ = Body().y;
  keepY_ = -1;
  const int header = def_.PageHeader();
  if (header >= 0 && !Entry(def_.bands, header).hidden) {
    const BandDef& band = Entry(def_.bands, header);
    Render(band, band.at.x, band.at.y);
  }
}

void Report::FinishPage() {
  if (!pageOpen_) return;
  const int footer = def_.PageFooter();
  if (footer >= 0 && !Entry(def_.bands, footer).hidden) {
    const BandDef& band = Entry(def_.bands, footer);
    Render(band, band.at.x, band.at.y);
  }
  pageOpen_ = false;
  flowUsed_ = false;
  mostPageElements_ = std::max(mostPageElements_, page_.elements.size());
  if (folder_ != nullptr) {
    // The next page is drawn in a picture the folder has encoded, when it hands one back.
    PagePicture used;
    pages_.push_back(folder_->KeepPage(pageNumber_, std::move(page_), &used));
    page_ = std::move(used);
  } else {
    pages_.push_back(writePage_(pageNumber_, page_));
  }
  page_.elements.clear();
}

void Report::NewPage() {
  if (closed_) throw ReportError("report " + def_.name + " is closed");
  FinishPage();
}

void Report::Close() {
  if (closed_) return;
  std::vector<int> none;
  CloseGroupsNotIn(none);
  FinishPage();
  closed_ = true;
}

const Font& Report::Resolve(const BandDef& band, const ControlDef& c, ControlLook& look) const {
  if (look.resolved && SameFont(look.layers[0], c.font) && SameFont(look.layers[1], band.font) &&
      SameFont(look.layers[2], def_.font)) {
    return look.font;
  }
  Font f;
  for (const Font* layer : {&c.font, &band.font, &def_.font}) {
    if (f.name.empty()) f.name = layer->name;
    if (f.size <= 0) f.size = layer->size;
    if (f.colour == core::kNoColour) f.colour = layer->colour;
    if (f.style == 0) f.style = layer->style;
  }
  if (f.name.empty()) f.name = kDefaultFontName;
  if (f.size <= 0) f.size = kDefaultFontSize;
  if (f.colour == core::kNoColour) f.colour = core::kColourBlack;
  if (f.style == 0) f.style = kFontNormal;
  look.layers[0] = c.font;
  look.layers[1] = band.font;
  look.layers[2] = def_.font;
  look.font = std::move(f);
  look.resolved = true;
  look.fitWidth = -1;
  return look.font;
}

bool Report::Overflows(const ControlDef& c, ControlLook& look, std::string_view text) const {
  const Font& f = look.font;
  if (look.fitWidth != c.at.width) {
    look.sureFit = SureFitBytes(f.name, f.size, f.style, ValueRoom(c.at.width));
    look.fitWidth = c.at.width;
  }
  return text.size() > look.sureFit && TextWidth(text, f.name, f.size, f.style) > ValueRoom(c.at.width);
}

std::string Report::ControlText(const ControlDef& c, ControlLook& look) const {
  const core::Picture& picture = look.parsed;
  if (c.pageNumber) {
    // The page number prints whole: past the digits its picture holds, the picture takes as many
    // more (a pattern's first digit place repeated), or, for another picture, plain digits.
    const core::Value number(static_cast<std::int64_t>(pageNumber_));
    const std::string digits = std::to_string(pageNumber_);
    auto whole = [&](const std::string& text) {
      std::string shown;
      for (const char ch : text) {
        if (ch >= '0' && ch <= '9') shown += ch;
      }
      return shown == digits;
    };
    std::string text = FormatValue(number, c.picture, picture);
    if (whole(text)) return text;
    const std::size_t place =
        c.picture.rfind("@p", 0) == 0 ? c.picture.find_first_of("<#", 2) : std::string::npos;
    if (place != std::string::npos) {
      const auto places = static_cast<std::size_t>(std::count_if(
          c.picture.begin() + 2, c.picture.end() - 1, [](char ch) { return ch == '<' || ch == '#'; }));
      std::string wider = c.picture;
      if (digits.size() > places) wider.insert(place, digits.size() - places, '<');
      text = FormatValue(number, wider);
      if (whole(text)) return text;
    }
    return digits;
  }
  if (!c.use.empty()) {
    if (look.value == nullptr || look.use != c.use) {
      look.use = c.use;
      look.value = GetValue(c.use);
    }
    return look.value ? FormatValue(*look.value, c.picture, picture) : std::string();
  }
  return c.picture.empty() ? TrimRight(c.text) : FormatValue(core::Value(c.text), c.picture, picture);
}

bool Report::ShowsNumber(const ControlDef& c, const ControlLook& look) const {
  if (c.pageNumber) return false;
  if (!c.picture.empty()) return look.parsed.kind == core::Picture::Kind::kNumber;
  const core::Value* v = c.use.empty() ? nullptr : GetValue(c.use);
  return v && (std::holds_alternative<std::int64_t>(*v) || std::holds_alternative<double>(*v) ||
               std::holds_alternative<core::Decimal>(*v));
}

std::vector<std::string> Report::TextLines(const BandDef& band, const ControlDef& c, int& height, bool* cut,
                                           int* stretch) const {
  ControlLook& look = Look(c);
  const Font& f = Resolve(band, c, look);
  const std::string text = ControlText(c, look);
  std::vector<std::string> lines = c.at.width > 0
                                       ? WrapText(text, f.name, f.size, f.style, ValueRoom(c.at.width))
                                       : std::vector<std::string>{text};
  const int lineHeight = LineHeight(f.name, f.size, f.style);
  // A value of one line too wide for a box of one line is drawn narrower on its line, as a string
  // control's value is, while that keeps it legible; only past that does it wrap onto more lines:
  // the fewest it takes drawn at the least legible width, each drawn as wide as that many lines
  // allow, and no word broken that fits a line at that width.
  if (lines.size() > 1 && c.at.height < 2 * lineHeight && text.find('\n') == std::string::npos) {
    const int room = ValueRoom(c.at.width);
    const int narrower = StretchToFit(text, f.name, f.size, f.style, room);
    int drawn = 100;
    if (narrower != 0) {
      lines.assign(1, TrimRight(text));
      drawn = narrower;
    } else {
      auto wrapAt = [&](int percent) {
        return WrapText(text, f.name, f.size, f.style, room * 100 / percent);
      };
      const std::size_t fewest = wrapAt(kMinStretch).size();
      int longestWord = 100;  // the stretch at which every word fits a line (0: not even at the least)
      for (std::size_t from = 0; from < text.size();) {
        const std::size_t to = std::min(text.find(' ', from), text.size());
        if (to > from) {
          const int word = StretchToFit(text.substr(from, to - from), f.name, f.size, f.style, room);
          longestWord = word == 0 || longestWord == 0 ? 0 : std::min(longestWord, word);
        }
        from = to + 1;
      }
      int low = kMinStretch, high = longestWord == 0 ? kMinStretch : longestWord;
      while (low < high) {  // the widest drawing that keeps the fewest lines
        const int middle = (low + high + 1) / 2;
        if (wrapAt(middle).size() <= fewest) {
          low = middle;
        } else {
          high = middle - 1;
        }
      }
      drawn = low;
      lines = wrapAt(drawn);
    }
    if (stretch != nullptr) *stretch = drawn;
  }
  if (c.grow) {
    height = std::max(c.at.height, static_cast<int>(lines.size()) * lineHeight);
  } else {
    height = c.at.height;
    const auto room = static_cast<std::size_t>(std::max(1, c.at.height / std::max(1, lineHeight)));
    if (lines.size() > room) {
      lines.resize(room);
      if (cut) *cut = true;
    }
  }
  return lines;
}

int Report::BandHeight(const BandDef& band) const {
  int height = band.at.height;
  for (const ControlDef& c : band.controls) {
    if (c.hidden || c.kind != ControlKind::kText || !c.grow) continue;
    int grown = 0;
    TextLines(band, c, grown);
    // The band keeps the room it has below the box.
    height = std::max(height, band.at.height + grown - c.at.height);
  }
  return height;
}

std::string Report::ImageBytes(const ControlDef& c) {
  if (!c.imageData.empty()) return c.imageData;
  if (c.image.empty() || !imageLoader_) return {};
  const auto it = imageCache_.find(c.image);
  if (it != imageCache_.end()) return it->second;
  std::string bytes = imageLoader_(c.image, def_.baseFolder);
  imageCache_.emplace(c.image, bytes);
  return bytes;
}

void Report::Render(const BandDef& band, int originX, int originY) {
  for (const ControlDef& c : band.controls) {
    if (c.hidden) continue;
    const Rect at{originX + c.at.x, originY + c.at.y, c.at.width, c.at.height};
    switch (c.kind) {
      case ControlKind::kString:
      case ControlKind::kText: {
        TextRun t;
        ControlLook& look = Look(c);
        const Font& f = Resolve(band, c, look);
        t.at = at;
        if (c.kind == ControlKind::kText) {
          const std::vector<std::string> lines = TextLines(band, c, t.at.height, &t.cut, &t.stretch);
          for (std::size_t i = 0; i < lines.size(); ++i) t.text += (i > 0 ? "\n" : "") + lines[i];
          while (!t.text.empty() && (t.text.back() == '\n' || t.text.back() == ' ')) t.text.pop_back();
        } else {
          t.text = ControlText(c, look);
          // A value too wide for its box is drawn condensed, whole; only one too wide even then is cut
          // (a number shown as overflow marks).
          if (at.width > 0 && Overflows(c, look, t.text)) {
            t.stretch = StretchToFit(t.text, f.name, f.size, f.style, ValueRoom(at.width));
          }
          if (t.stretch == 0) {
            t.stretch = 100;
            t.cut = true;
            if (ShowsNumber(c, look)) {
              const std::string marks =
                  FitText(std::string(t.text.size(), '#'), f.name, f.size, f.style, ValueRoom(at.width));
              t.text = marks.empty() ? "#" : marks;
            } else {
              t.text = FitText(t.text, f.name, f.size, f.style, ValueRoom(at.width));
            }
          }
        }
        if (t.text.empty() && c.background == core::kNoColour) break;
        t.align = c.align;
        // A text narrowed onto its one line is drawn as one line.
        t.wrap = c.kind == ControlKind::kText && (t.stretch == 100 || t.text.find('\n') != std::string::npos);
        t.fontName = f.name;
        t.fontSize = f.size;
        t.fontStyle = f.style;
        t.colour = c.colour != core::kNoColour ? c.colour : f.colour;
        t.background = c.background;
        page_.elements.emplace_back(std::move(t));
        break;
      }
      case ControlKind::kLine:
        if (c.colour == core::kNoColour) break;
        page_.elements.emplace_back(
            LineElement{at.x, at.y, at.x + at.width, at.y + at.height, c.lineWidth, c.colour});
        break;
      case ControlKind::kBox:
        if (c.colour == core::kNoColour && c.background == core::kNoColour) break;
        page_.elements.emplace_back(BoxElement{at, c.lineWidth, c.colour, c.background, c.round});
        break;
      case ControlKind::kImage: {
        std::string bytes = ImageBytes(c);
        if (!bytes.empty()) page_.elements.emplace_back(ImageElement{at, std::move(bytes)});
        break;
      }
    }
  }
}

}  // namespace plr::report
