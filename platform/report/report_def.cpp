/*
 * Reads report definitions from text into ReportDef objects and keeps them for lookup by name.
 * deflang::Parse splits the text into statements, and a Parser takes them in order, filling the
 * open report with its nested breaks, bands and controls, and hands a report over once its own
 * "end" closes it. ReportResourceFile holds the reports of one text; ReportRegistry shares those
 * of many texts behind a mutex. Names are compared without regard to case. A definition that
 * breaks a rule throws DefinitionError with file and line, and nothing of that text is then
 * stored.
 */
#include "platform/report/report_def.h"

#include "platform/deflang/language.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace plr::report {

// The switch has no default, so a compiler can warn when a new kind is not handled. The "?" is
// reached for a value outside the enumeration.
const char* ControlKindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::kString:
      return "string";
    case ControlKind::kText:
      return "text";
    case ControlKind::kLine:
      return "line";
    case ControlKind::kBox:
      return "box";
    case ControlKind::kImage:
      return "image";
  }
  return "?";
}

const char* BandKindName(BandKind kind) {
  switch (kind) {
    case BandKind::kPageHeader:
      return "page header";
    case BandKind::kPageFooter:
      return "page footer";
    case BandKind::kGroupHeader:
      return "group header";
    case BandKind::kGroupFooter:
      return "group footer";
    case BandKind::kDetail:
      return "detail";
  }
  return "?";
}

namespace {

using deflang::EqualNoCase;
using deflang::Lower;
using deflang::Token;

// What each statement kind accepts.
enum Attr : unsigned {
  // Each attribute is one bit, so the set a statement kind allows is an OR of bits and Check tests
  // membership with a single AND.
  kAt = 1u << 0,
  kFont = 1u << 1,
  kPaper = 1u << 2,
  kLandscape = 1u << 3,
  kHide = 1u << 4,
  kPageBefore = 1u << 5,
  kPageAfter = 1u << 6,
  kUse = 1u << 7,
  kPicture = 1u << 8,
  kColor = 1u << 9,
  kAlign = 1u << 10,
  kPageNo = 1u << 11,
  kFill = 1u << 12,
  kWidth = 1u << 13,
  kRound = 1u << 14,
  kImage = 1u << 15,
  kGrow = 1u << 16,
  kWithNext = 1u << 17,
  kWithPrior = 1u << 18,
};

struct AttrName {
  const char* name;
  Attr attr;
};
// Several words may share a bit: both spellings of colour, and the four alignments, which
// AddControl tells apart by reading the word again. A word in this table also stops being usable
// as a bare name, because TakeName refuses attribute words, so adding one can break definitions
// that use it as a name.
constexpr AttrName kAttrNames[] = {
    {"at", kAt},
    {"font", kFont},
    {"paper", kPaper},
    {"landscape", kLandscape},
    {"hide", kHide},
    {"pagebefore", kPageBefore},
    {"pageafter", kPageAfter},
    {"use", kUse},
    {"picture", kPicture},
    {"color", kColor},
    {"colour", kColor},
    {"left", kAlign},
    {"right", kAlign},
    {"center", kAlign},
    {"decimal", kAlign},
    {"pageno", kPageNo},
    {"fill", kFill},
    {"width", kWidth},
    {"round", kRound},
    {"image", kImage},
    {"grow", kGrow},
    {"withnext", kWithNext},
    {"withprior", kWithPrior},
};

constexpr unsigned kReportAttrs = kAt | kFont | kPaper | kLandscape;
// Page headers and footers take no page breaks or keep-together words; those belong to the bands
// that flow down the page.
constexpr unsigned kPageBandAttrs = kAt | kFont | kHide;
constexpr unsigned kFlowBandAttrs = kAt | kFont | kHide | kPageBefore | kPageAfter | kWithNext | kWithPrior;
constexpr unsigned kBreakAttrs = kUse;
constexpr unsigned kStringAttrs = kAt | kUse | kPicture | kFont | kColor | kAlign | kHide | kPageNo;
constexpr unsigned kTextAttrs = kStringAttrs | kGrow;
constexpr unsigned kLineAttrs = kAt | kColor | kWidth | kHide;
constexpr unsigned kBoxAttrs = kAt | kColor | kFill | kWidth | kRound | kHide;
constexpr unsigned kImageAttrs = kAt | kImage | kHide;

// The open blocks are the parser's state: report_, then breakStack_, then band_, from outside in.
// Breaks nest, while a band holds controls and no further blocks. One Parser serves one text,
// because Run moves the result out.
class Parser {
 public:
  Parser(std::string_view text, std::string fileName) : text_(text), file_(std::move(fileName)) {}

  std::vector<std::shared_ptr<ReportDef>> Run() {
    // Remembered for a missing "end", which shows only after the last statement; the error then
    // points at that statement.
    int lastLine = 0;
    for (const deflang::Statement& st : deflang::Parse(text_, file_)) {
      Statement(st.tokens, st.line);
      lastLine = st.line;
    }
    if (report_) {
      throw DefinitionError(file_, lastLine, "missing \"end\" of " + OpenBlockName());
    }
    return std::move(out_);
  }

 private:
  // --- statements ---

  void Statement(const std::vector<Token>& tokens, int line) {
    // Relies on each statement having at least one token.
    if (tokens[0].type != Token::kWord) {
      throw DefinitionError(file_, line,
                            "a statement must start with a kind, not \"" + tokens[0].text + "\"");
    }
    // Lower-casing here makes the kinds case-insensitive, and the methods below compare against
    // lower-case words.
    const std::string kind = Lower(tokens[0].text);
    if (kind == "end") {
      if (tokens.size() > 1) throw DefinitionError(file_, line, "\"end\" takes nothing after it");
      End(line);
    } else if (kind == "report") {
      StartReport(tokens, line);
    } else if (kind == "header" || kind == "footer" || kind == "detail") {
      StartBand(kind, tokens, line);
    } else if (kind == "break") {
      StartBreak(tokens, line);
    } else if (kind == "string" || kind == "text" || kind == "line" || kind == "box" || kind == "image") {
      AddControl(kind, tokens, line);
    } else {
      throw DefinitionError(file_, line, "unknown kind \"" + tokens[0].text + "\"");
    }
  }

  std::string OpenBlockName() const {
    // Asks from the innermost block outward, in the same order as End closes them, so the message
    // names the block that the next "end" would close. A report must be open.
    if (band_) return std::string(BandKindName(report_->bands[*band_].kind)) + " band";
    if (!breakStack_.empty()) return "break " + report_->breaks[breakStack_.back()].name;
    return "report " + report_->name;
  }

  void End(int line) {
    if (!report_) throw DefinitionError(file_, line, "\"end\" without an open block");
    // A band cannot contain a break, so an open band is the innermost block and closes first. With
    // a band inside a break inside a report, three "end" statements close band, break and report
    // in turn.
    if (band_) {
      band_.reset();
    } else if (!breakStack_.empty()) {
      breakStack_.pop_back();
    } else {
      // A report joins the result only here, when it is complete.
      out_.push_back(report_);
      report_.reset();
    }
  }

  // Name after the kind: a bare word that is not an attribute word.
  static bool TakeName(const std::vector<Token>& tokens, std::size_t& i, std::string& name) {
    // i moves on only when a name is taken. In "header hide at(...)" the word hide is thus left
    // for the attribute loop and the header stays unnamed.
    if (i < tokens.size() && tokens[i].type == Token::kWord && !IsAttributeWord(tokens[i].text)) {
      name = tokens[i++].text;
      return true;
    }
    return false;
  }

  static bool IsAttributeWord(std::string_view w) {
    for (const auto& a : kAttrNames) {
      if (EqualNoCase(w, a.name)) return true;
    }
    return false;
  }

  void StartReport(const std::vector<Token>& tokens, int line) {
    if (report_) throw DefinitionError(file_, line, "report inside " + OpenBlockName());
    auto def = std::make_shared<ReportDef>();
    std::size_t i = 1;
    if (!TakeName(tokens, i, def->name)) throw DefinitionError(file_, line, "report needs a name");
    // The name must be unique regardless of case, since ReportResourceFile::Parse keys reports by
    // lower-case name and a second one would replace the first.
    for (const auto& r : out_) {
      if (EqualNoCase(r->name, def->name))
        throw DefinitionError(file_, line, "duplicate report " + def->name);
    }
    if (i < tokens.size() && tokens[i].type == Token::kString) def->title = tokens[i++].text;
    def->sourceFile = file_;
    def->sourceLine = line;
    // The count restarts so that generated control names depend on the position within the report,
    // not within the file.
    controlCount_ = 0;
    // Empty when the file name has no folder part.
    def->baseFolder = std::filesystem::path(file_).parent_path().string();
    for (; i < tokens.size(); ++i) {
      const Token& t = tokens[i];
      // Check returns a single bit out of the allowed set, and the switch handles each of those,
      // so the default is not reached.
      const Attr a = Check(t, kReportAttrs, "report", line);
      switch (a) {
        case kAt:
          def->body = RectArg(t, line, 4, false);
          def->hasBody = true;
          // RectArg lets a size of 0 pass, which bands may have but the report's body may not.
          if (def->body.width <= 0 || def->body.height <= 0) {
            throw DefinitionError(file_, line, "the report's at() needs a width and height above 0");
          }
          break;
        case kFont:
          def->font = FontArg(t, line);
          break;
        case kPaper:
          PaperArg(t, line, def->paper);
          break;
        case kLandscape:
          NoArgs(t, line);
          def->landscape = true;
          break;
        default:
          break;
      }
    }
    report_ = def;
  }

  void StartBreak(const std::vector<Token>& tokens, int line) {
    if (!report_) throw DefinitionError(file_, line, "break outside a report");
    if (band_) throw DefinitionError(file_, line, "break inside a band");
    BreakDef b;
    std::size_t i = 1;
    if (!TakeName(tokens, i, b.name)) throw DefinitionError(file_, line, "break needs a name");
    CheckUniqueName(b.name, line);
    b.sourceLine = line;
    // Taken before this break goes on the stack, so the top is the enclosing one. For break B
    // inside break A, A gets parent -1 and B gets A's index.
    b.parent = breakStack_.empty() ? -1 : static_cast<int>(breakStack_.back());
    for (; i < tokens.size(); ++i) {
      const Token& t = tokens[i];
      // use is the one attribute a break accepts, so the returned bit needs no switch. If it is
      // repeated, the last one counts.
      Check(t, kBreakAttrs, "break", line);
      b.use = OneArg(t, line);
      if (b.use.empty()) throw DefinitionError(file_, line, "use() needs a name");
    }
    if (b.use.empty()) throw DefinitionError(file_, line, "break " + b.name + " needs use(value)");
    report_->breaks.push_back(std::move(b));
    // The stack holds indexes rather than pointers, because the vector of breaks can move its
    // elements when it grows.
    breakStack_.push_back(report_->breaks.size() - 1);
  }

  // Bands and breaks of a report share one set of names. Bands may be unnamed, so empty names are
  // passed over and do not clash.
  void CheckUniqueName(const std::string& name, int line) {
    for (const auto& band : report_->bands) {
      if (!band.name.empty() && EqualNoCase(band.name, name))
        throw DefinitionError(file_, line, "duplicate name " + name);
    }
    for (const auto& b : report_->breaks) {
      if (EqualNoCase(b.name, name)) throw DefinitionError(file_, line, "duplicate name " + name);
    }
  }

  void StartBand(const std::string& kind, const std::vector<Token>& tokens, int line) {
    if (!report_) throw DefinitionError(file_, line, kind + " outside a report");
    if (band_) throw DefinitionError(file_, line, kind + " inside a band");
    BandDef band;
    // The same words mean different bands by place: header and footer belong to the innermost open
    // break, or to the page when no break is open.
    const bool inBreak = !breakStack_.empty();
    if (kind == "detail") {
      band.kind = BandKind::kDetail;
    } else if (kind == "header") {
      band.kind = inBreak ? BandKind::kGroupHeader : BandKind::kPageHeader;
    } else {
      band.kind = inBreak ? BandKind::kGroupFooter : BandKind::kPageFooter;
    }
    band.breakIndex = inBreak ? static_cast<int>(breakStack_.back()) : -1;
    band.sourceLine = line;
    std::size_t i = 1;
    if (TakeName(tokens, i, band.name)) {
      CheckUniqueName(band.name, line);
    } else if (band.kind == BandKind::kDetail) {
      throw DefinitionError(file_, line, "detail needs a name");
    }
    const bool pageBand = band.kind == BandKind::kPageHeader || band.kind == BandKind::kPageFooter;
    bool hasAt = false;
    for (; i < tokens.size(); ++i) {
      const Token& t = tokens[i];
      const Attr a = Check(t, pageBand ? kPageBandAttrs : kFlowBandAttrs, kind, line);
      switch (a) {
        case kAt:
          band.at = RectArg(t, line, 4, false);
          hasAt = true;
          break;
        case kFont:
          band.font = FontArg(t, line);
          break;
        case kHide:
          NoArgs(t, line);
          band.hidden = true;
          break;
        case kPageBefore:
          NoArgs(t, line);
          band.pageBefore = true;
          break;
        case kPageAfter:
          NoArgs(t, line);
          band.pageAfter = true;
          break;
        case kWithNext:
          NoArgs(t, line);
          band.withNext = true;
          break;
        case kWithPrior:
          NoArgs(t, line);
          band.withPrior = true;
          break;
        default:
          break;
      }
    }
    if (!hasAt) throw DefinitionError(file_, line, kind + " needs at(x,y,width,height)");
    // The index this band will have once it is pushed below; the break's header or footer records
    // it ahead of that.
    const int index = static_cast<int>(report_->bands.size());
    // These searches must run before the band is added, or it would find itself and be refused as
    // a second one.
    if (band.kind == BandKind::kPageHeader && report_->PageHeader() >= 0) {
      throw DefinitionError(file_, line, "the report has a page header already");
    }
    if (band.kind == BandKind::kPageFooter && report_->PageFooter() >= 0) {
      throw DefinitionError(file_, line, "the report has a page footer already");
    }
    if (inBreak) {
      BreakDef& b = report_->breaks[breakStack_.back()];
      if (band.kind == BandKind::kGroupHeader) {
        if (b.header >= 0) throw DefinitionError(file_, line, "break " + b.name + " has a header already");
        b.header = index;
      } else if (band.kind == BandKind::kGroupFooter) {
        if (b.footer >= 0) throw DefinitionError(file_, line, "break " + b.name + " has a footer already");
        b.footer = index;
      }
    }
    report_->bands.push_back(std::move(band));
    // The band stays open until its own "end", and AddControl appends to it meanwhile.
    band_ = report_->bands.size() - 1;
  }

  void AddControl(const std::string& kindWord, const std::vector<Token>& tokens, int line) {
    if (!band_) throw DefinitionError(file_, line, kindWord + " outside a band");
    ControlDef c;
    unsigned allowed = 0;
    if (kindWord == "string") {
      c.kind = ControlKind::kString;
      allowed = kStringAttrs;
    } else if (kindWord == "text") {
      c.kind = ControlKind::kText;
      allowed = kTextAttrs;
    } else if (kindWord == "line") {
      c.kind = ControlKind::kLine;
      allowed = kLineAttrs;
    } else if (kindWord == "box") {
      c.kind = ControlKind::kBox;
      allowed = kBoxAttrs;
    } else {
      c.kind = ControlKind::kImage;
      allowed = kImageAttrs;
    }
    c.sourceLine = line;
    std::size_t i = 1;
    // The order is fixed: kind, then an optional equate, then an optional text, then attributes.
    // An equate or string further on is refused by Check.
    if (i < tokens.size() && tokens[i].type == Token::kEquate) c.equate = tokens[i++].text;
    if (i < tokens.size() && tokens[i].type == Token::kString) {
      if (c.kind != ControlKind::kString && c.kind != ControlKind::kText) {
        throw DefinitionError(file_, line, kindWord + " takes no text");
      }
      c.text = tokens[i++].text;
    }
    bool hasAt = false;
    for (; i < tokens.size(); ++i) {
      const Token& t = tokens[i];
      const Attr a = Check(t, allowed, kindWord, line);
      switch (a) {
        case kAt:
          // A line may have a negative width or height and so run left or upward from its start;
          // the other kinds may not.
          c.at = RectArg(t, line, 4, c.kind == ControlKind::kLine);
          hasAt = true;
          break;
        case kUse:
          c.use = OneArg(t, line);
          if (c.use.empty()) throw DefinitionError(file_, line, "use() needs a name");
          break;
        case kPicture:
          c.picture = OneArg(t, line);
          break;
        case kFont:
          c.font = FontArg(t, line);
          break;
        case kColor:
          // The second colour is the background, which string and text controls have. A box sets
          // the same field through fill.
          CheckArgs(t, 1, c.kind == ControlKind::kString || c.kind == ControlKind::kText ? 2 : 1, line);
          c.colour = ColourArg(t, 0, line);
          if (t.args.size() > 1) c.background = ColourArg(t, 1, line);
          break;
        case kFill:
          CheckArgs(t, 1, 1, line);
          c.background = ColourArg(t, 0, line);
          break;
        case kWidth:
          CheckArgs(t, 1, 1, line);
          // An empty argument means a width of 10, while an explicit 0 is kept.
          c.lineWidth = Int(t, 0, line, 10);
          if (c.lineWidth < 0) throw DefinitionError(file_, line, "width() must not be negative");
          break;
        case kAlign: {
          NoArgs(t, line);
          const std::string w = Lower(t.text);
          c.align = w == "right"     ? Align::kRight
                    : w == "center"  ? Align::kCenter
                    : w == "decimal" ? Align::kDecimal
                                     : Align::kLeft;
          break;
        }
        case kHide:
          NoArgs(t, line);
          c.hidden = true;
          break;
        case kPageNo:
          NoArgs(t, line);
          c.pageNumber = true;
          break;
        case kRound:
          NoArgs(t, line);
          c.round = true;
          break;
        case kGrow:
          NoArgs(t, line);
          c.grow = true;
          break;
        case kImage:
          c.image = OneArg(t, line);
          if (c.image.empty()) throw DefinitionError(file_, line, "image() needs a file name");
          break;
        default:
          break;
      }
    }
    if (!hasAt) throw DefinitionError(file_, line, kindWord + " needs at(x,y,width,height)");
    if (c.kind == ControlKind::kBox) {
      // Black is the default when no colour was written. A color attribute that yields kNoColour
      // is respected, which is why the tokens are searched and not just the value tested.
      if (c.colour == core::kNoColour && !HasColourAttr(tokens)) c.colour = core::kColourBlack;
    }
    if (c.kind == ControlKind::kLine && c.colour == core::kNoColour && !HasColourAttr(tokens)) {
      c.colour = core::kColourBlack;
    }
    // Naming comes after the attributes, because use feeds the name, and before the control is
    // added, because the search for taken names would otherwise find the control itself.
    NameControl(c, kindWord, line);
    report_->bands[*band_].controls.push_back(std::move(c));
  }

  static bool HasColourAttr(const std::vector<Token>& tokens) {
    for (const auto& t : tokens) {
      if (t.type == Token::kAttribute && (EqualNoCase(t.text, "color") || EqualNoCase(t.text, "colour")))
        return true;
    }
    return false;
  }

  void NameControl(ControlDef& c, const std::string& kindWord, int line) {
    // Controls with an equate of their own count too, so the number in a generated name is the
    // control's position in the report: a line that comes third is "?Line3".
    ++controlCount_;
    // Searches the whole report, not just the open band, so equates are unique per report.
    auto taken = [this](const std::string& e) {
      for (const auto& band : report_->bands) {
        for (const auto& other : band.controls) {
          if (EqualNoCase(other.equate, e)) return true;
        }
      }
      return false;
    };
    if (!c.equate.empty()) {
      if (c.equate.size() < 2) throw DefinitionError(file_, line, "empty equate");
      // Generated names are in the search as well, so an equate that equals a name generated for
      // an earlier control is a duplicate.
      if (taken(c.equate)) throw DefinitionError(file_, line, "duplicate equate " + c.equate);
      return;
    }
    if (!c.use.empty()) {
      std::string e = "?" + c.use;
      // Three controls that use total become "?total", "?total:2" and "?total:3".
      for (int n = 2; taken(e); ++n) e = "?" + c.use + ":" + std::to_string(n);
      c.equate = e;
      return;
    }
    std::string base = "?" + kindWord;
    // Position 0 is the question mark, so this raises the first letter of the kind: "?box" becomes
    // "?Box".
    base[1] = static_cast<char>(std::toupper(static_cast<unsigned char>(base[1])));
    std::string e = base + std::to_string(controlCount_);
    for (int n = 2; taken(e); ++n) e = base + std::to_string(controlCount_) + ":" + std::to_string(n);
    c.equate = e;
  }

  // --- arguments ---

  Attr Check(const Token& t, unsigned allowed, const std::string& kind, int line) {
    // Strings and equates have fixed places that the callers have passed already, so one met here
    // is misplaced.
    if (t.type == Token::kString) throw DefinitionError(file_, line, "unexpected string \"" + t.text + "\"");
    if (t.type == Token::kEquate) throw DefinitionError(file_, line, "unexpected equate " + t.text);
    for (const auto& a : kAttrNames) {
      if (EqualNoCase(t.text, a.name)) {
        if (!(allowed & a.attr)) throw DefinitionError(file_, line, kind + " takes no attribute " + t.text);
        return a.attr;
      }
    }
    throw DefinitionError(file_, line, "unknown attribute " + t.text);
  }

  void NoArgs(const Token& t, int line) {
    // The test is on the token's type, not on the number of arguments, so an attribute token with
    // an empty list is refused too.
    if (t.type == Token::kAttribute) throw DefinitionError(file_, line, t.text + " takes no arguments");
  }

  void CheckArgs(const Token& t, std::size_t lo, std::size_t hi, int line) {
    // A bare word counts as having no arguments. Once this check has passed, callers may index
    // t.args up to lo without looking again.
    const std::size_t n = t.type == Token::kAttribute ? t.args.size() : 0;
    if (n < lo || n > hi) {
      const std::string range =
          lo == hi ? std::to_string(lo) : std::to_string(lo) + " to " + std::to_string(hi);
      throw DefinitionError(file_, line, t.text + " takes " + range + " argument" + (hi == 1 ? "" : "s"));
    }
  }

  std::string OneArg(const Token& t, int line) {
    CheckArgs(t, 1, 1, line);
    // The text may be empty; callers that need a value test for it.
    return t.args[0];
  }

  // A whole number: decimal, or hexadecimal after 0x; an empty argument gives `empty`.
  int Int(const Token& t, std::size_t k, int line, int empty) {
    // The argument must exist: callers run CheckArgs or test the size first.
    const std::string& s = t.args[k];
    if (s.empty()) return empty;
    long long v = 0;
    std::string_view digits = s;
    bool negative = false;
    // std::from_chars accepts neither a plus sign nor a 0x prefix, so both are stripped by hand.
    // "-0x10" loses its sign, then its prefix, and gives -16.
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
      negative = digits[0] == '-';
      digits.remove_prefix(1);
    }
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
      base = 16;
      digits.remove_prefix(2);
    }
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
    // The whole argument must be digits, so "12a" fails because parsing stops before the end. The
    // limit is on the magnitude: -2147483648 is refused although an int could hold it.
    if (digits.empty() || res.ec != std::errc() || res.ptr != digits.data() + digits.size() ||
        v > 0x7FFFFFFFLL) {
      throw DefinitionError(file_, line, "bad number \"" + s + "\" in " + t.text + "()");
    }
    return static_cast<int>(negative ? -v : v);
  }

  core::Colour ColourArg(const Token& t, std::size_t k, int line) {
    // An empty argument stands for no colour and passes through the same range check as a written
    // number.
    const int v = Int(t, k, line, core::kNoColour);
    if (v < -1 || v > 0xFFFFFF) throw DefinitionError(file_, line, "bad colour \"" + t.args[k] + "\"");
    return v;
  }

  Rect RectArg(const Token& t, int line, std::size_t minArgs, bool negativeSize) {
    // Callers here pass 4 for minArgs, which the four reads below rely on. A value may still be
    // left empty and is then 0.
    CheckArgs(t, minArgs, 4, line);
    Rect r;
    r.x = Int(t, 0, line, 0);
    r.y = Int(t, 1, line, 0);
    r.width = Int(t, 2, line, 0);
    r.height = Int(t, 3, line, 0);
    if (!negativeSize && (r.width < 0 || r.height < 0)) {
      throw DefinitionError(file_, line, "at() needs a width and height of 0 or more");
    }
    return r;
  }

  Font FontArg(const Token& t, int line) {
    CheckArgs(t, 1, 4, line);
    Font f;
    f.name = t.args[0];
    // Arguments left off keep the defaults of Font, whereas an empty size or style that is
    // followed by a comma is read as 0.
    if (t.args.size() > 1) {
      f.size = Int(t, 1, line, 0);
      if (f.size < 0 || f.size > 1000)
        throw DefinitionError(file_, line, "bad font size \"" + t.args[1] + "\"");
    }
    if (t.args.size() > 2) f.colour = ColourArg(t, 2, line);
    if (t.args.size() > 3) {
      f.style = Int(t, 3, line, 0);
      if (f.style < 0 || f.style > 0xFFFF)
        throw DefinitionError(file_, line, "bad font style \"" + t.args[3] + "\"");
    }
    return f;
  }

  void PaperArg(const Token& t, int line, Paper& paper) {
    CheckArgs(t, 1, 2, line);
    // A single argument is read as a paper name, so one lone number fails as an unknown paper;
    // sizes need both width and height.
    if (t.args.size() == 1) {
      if (!PaperByName(t.args[0], paper))
        throw DefinitionError(file_, line, "unknown paper \"" + t.args[0] + "\"");
      return;
    }
    paper.width = Int(t, 0, line, 0);
    paper.height = Int(t, 1, line, 0);
    if (paper.width <= 0 || paper.height <= 0)
      throw DefinitionError(file_, line, "paper() needs a width and height above 0");
  }

  // A view, so the text must outlive the parser.
  std::string_view text_;
  std::string file_;
  // Null between reports; a band or break can be open only while this is set.
  std::shared_ptr<ReportDef> report_;
  std::optional<std::size_t> band_;      // the open band, if any
  std::vector<std::size_t> breakStack_;  // open breaks, innermost last
  int controlCount_ = 0;
  std::vector<std::shared_ptr<ReportDef>> out_;
};

}  // namespace

bool PaperByName(std::string_view name, Paper& out) {
  struct Entry {
    const char* name;
    Paper paper;
  };
  // Sizes are in thousandths of an inch, in portrait form: A4 is 210 mm wide, which is 8.268
  // inches or 8268. out is left alone when no name matches.
  static constexpr Entry kPapers[] = {
      {"letter", {8500, 11000}},   {"legal", {8500, 14000}}, {"a3", {11693, 16535}},
      {"a4", {8268, 11693}},       {"a5", {5827, 8268}},     {"executive", {7250, 10500}},
      {"tabloid", {11000, 17000}},
  };
  for (const auto& e : kPapers) {
    if (EqualNoCase(name, e.name)) {
      out = e.paper;
      return true;
    }
  }
  return false;
}

int ReportDef::FindBand(std::string_view bandName) const {
  for (std::size_t i = 0; i < bands.size(); ++i) {
    // Unnamed bands are skipped, so an empty bandName finds nothing instead of the first unnamed
    // band.
    if (!bands[i].name.empty() && EqualNoCase(bands[i].name, bandName)) return static_cast<int>(i);
  }
  return -1;
}

int ReportDef::PageHeader() const {
  for (std::size_t i = 0; i < bands.size(); ++i) {
    // The first match is enough, since StartBand refuses a second page header. It also uses the -1
    // result to see that none exists yet.
    if (bands[i].kind == BandKind::kPageHeader) return static_cast<int>(i);
  }
  return -1;
}

int ReportDef::PageFooter() const {
  for (std::size_t i = 0; i < bands.size(); ++i) {
    if (bands[i].kind == BandKind::kPageFooter) return static_cast<int>(i);
  }
  return -1;
}

ReportResourceFile ReportResourceFile::Parse(std::string_view text, const std::string& fileName) {
  ReportResourceFile file;
  file.fileName_ = fileName;
  // Run has finished before anything is stored, so an error in any report of the text yields no
  // partial file. The list it returns is independent of the temporary Parser.
  for (auto& def : Parser(text, fileName).Run()) file.reports_[Lower(def->name)] = std::move(def);
  return file;
}

ReportResourceFile ReportResourceFile::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DefinitionError(path, 0, "cannot read the file");
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return Parse(buffer.str(), path);
}

// The pointer belongs to this object and ends with it; null means no such report.
const ReportDef* ReportResourceFile::Find(std::string_view name) const {
  const auto it = reports_.find(Lower(name));
  return it == reports_.end() ? nullptr : it->second.get();
}

const ReportDef& ReportResourceFile::Get(std::string_view name) const {
  const ReportDef* def = Find(name);
  if (!def) throw std::out_of_range("report " + std::string(name) + " is not defined in " + fileName_);
  return *def;
}

std::vector<std::string> ReportResourceFile::Names() const {
  std::vector<std::string> names;
  // Gives the names as written in the definitions, not the lower-case keys.
  for (const auto& [key, def] : reports_) names.push_back(def->name);
  return names;
}

ReportRegistry& ReportRegistry::Instance() {
  // Built on first use; the language guarantees that this happens once even when several threads
  // arrive together.
  static ReportRegistry registry;
  return registry;
}

void ReportRegistry::AddText(std::string_view text, const std::string& fileName) {
  // Parsing happens before the lock is taken, so other threads are not held up and a faulty text
  // leaves the registry as it was.
  const ReportResourceFile file = ReportResourceFile::Parse(text, fileName);
  std::lock_guard lock(mutex_);
  for (const auto& name : file.Names()) {
    // The registry keeps its own copy. A report of the same name is replaced, while a caller that
    // got the earlier one goes on using it.
    reports_[Lower(name)] = std::make_shared<const ReportDef>(file.Get(name));
  }
}

void ReportRegistry::AddFile(const std::string& path) {
  const ReportResourceFile file = ReportResourceFile::Load(path);
  // As in AddText, the lock covers the whole loop, so no lookup falls between two reports of the
  // same file.
  std::lock_guard lock(mutex_);
  for (const auto& name : file.Names()) {
    reports_[Lower(name)] = std::make_shared<const ReportDef>(file.Get(name));
  }
}

std::shared_ptr<const ReportDef> ReportRegistry::Get(std::string_view name) const {
  std::lock_guard lock(mutex_);
  const auto it = reports_.find(Lower(name));
  if (it == reports_.end()) throw std::out_of_range("report " + std::string(name) + " is not defined");
  // Shared ownership keeps the definition alive for the caller after a replacement or Clear.
  return it->second;
}

void ReportRegistry::Clear() {
  std::lock_guard lock(mutex_);
  reports_.clear();
}

}  // namespace plr::report
