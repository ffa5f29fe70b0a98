/*
 * Holds the editing operations of a report designer over the design inside a RuntimeReport, which
 * it changes in place. An edit first checks its input; if that fails it stores a reason through
 * Refuse and leaves the design alone. Otherwise it calls Record to snapshot the whole design,
 * makes the change, sets the selection where needed, and ends with Changed, which marks the design
 * dirty and tells the listener. Undo and Redo swap whole designs between two stacks. Save, SaveAs
 * and Preview hand the work to the report and pass its last message on when it fails.
 */
#include "platform/report/runtime/designer_model.h"

#include <algorithm>
#include <cctype>

#include "platform/core/picture.h"
#include "platform/report/output.h"

namespace plr::report::runtime {

// Estimates a field's width from its picture at 70 units a character, in the thousandths of an
// inch that the 50-unit step in AddTextWhereFree implies. "@n10.2" gives 10 characters, so 700;
// "@s30" gives 2100. An empty picture falls to the minimum of 4 characters, 280.
int PictureWidth(const std::string& picture) {
  int digits = 0;
  for (char c : picture) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      // Digits run together across other characters until a point follows one of them, so the
      // decimals of "@n10.2" do not add to the width.
      digits = digits * 10 + (c - '0');
    } else if (digits > 0 && c == '.') {
      break;
    }
  }
  // The number in a d picture does not count as a width here, so "@d6" gets 10 characters rather
  // than 6.
  if (picture.size() >= 2 && (picture[1] == 'd' || picture[1] == 'D')) digits = 10;
  digits = std::clamp(digits, 4, 60);
  return digits * 70;
}

// Keeps only the dictionary entries of kind 5, the list DropField later searches. A dictionary
// that cannot be parsed leaves the list empty rather than failing construction, and DropField then
// refuses every name.
DesignerModel::DesignerModel(RuntimeReport& report) : report_(report) {
  try {
    for (DictionaryEntry& e : ParseDictionary(report.LEVELSTRING)) {
      if (e.kind == 5) fields_.push_back(std::move(e));
    }
  } catch (const std::exception&) {
    fields_.clear();
  }
}

// Call this after the last check and before the first change: a refused edit then leaves no undo
// step, and the snapshot still holds the old state. It copies the design rather than moving it, so
// references into the live design stay usable across the call.
void DesignerModel::Record() {
  undo_.push_back(report_.design);
  // A 201st snapshot pushes out the oldest, which bounds the memory spent on whole-design copies.
  if (undo_.size() > 200) undo_.erase(undo_.begin());
  // A new edit starts another line of history, so designs undone earlier can no longer be
  // reapplied.
  redo_.clear();
}

// Returns false so that bool methods can return it directly; methods giving an index call it and
// then return -1. The dirty flag stays as it was and the listener is not called.
bool DesignerModel::Refuse(std::string why) {
  error_ = std::move(why);
  return false;
}

// Runs last in an edit, since the listener may read the design and selection at once; both must be
// final by then.
void DesignerModel::Changed() {
  error_.clear();
  dirty_ = true;
  if (listener_) listener_();
}

// Checks both indexes on every call, because Select stores whatever it is given. A band selected
// without an object has object -1 and yields null. The pointer goes into the band's object vector,
// so adding or erasing objects there can invalidate it.
DesignObject* DesignerModel::Selected() {
  Design& d = report_.design;
  if (selection_.band < 0 || selection_.band >= static_cast<int>(d.bands.size())) return nullptr;
  auto& objs = d.bands[static_cast<std::size_t>(selection_.band)].objects;
  if (selection_.object < 0 || selection_.object >= static_cast<int>(objs.size())) return nullptr;
  return &objs[static_cast<std::size_t>(selection_.object)];
}

// Adds a band of a type the report lacks and returns its index, or -1 when refused. Group bands
// are made in pairs by AddGroup, which gives them their group number.
int DesignerModel::AddBand(BandType type, int height) {
  if (type == BandType::kGroupHeader || type == BandType::kGroupFooter) {
    Refuse("Group bands come with their group.");
    return -1;
  }
  if (report_.design.FindBand(type) >= 0) {
    Refuse(std::string("The report has a ") + BandTypeName(type) + " band already.");
    return -1;
  }
  Record();
  DesignBand b;
  b.type = type;
  b.height = std::clamp(height, 0, 20000);
  auto& bands = report_.design.bands;
  // Keep the bands in printing order: page header, group headers, detail, group footers, summary, footer.
  auto rank = [](const DesignBand& x) {
    switch (x.type) {
      case BandType::kPageHeader:
        return 0;
      case BandType::kGroupHeader:
        return 1;
      case BandType::kDetail:
        return 2;
      case BandType::kGroupFooter:
        return 3;
      case BandType::kSummary:
        return 4;
      case BandType::kPageFooter:
        return 5;
    }
    return 2;
  };
  // Inserts before the first band of higher rank. With page header, detail and page footer (0, 2,
  // 5), a summary of rank 4 lands at index 2, ahead of the footer.
  auto at = std::find_if(bands.begin(), bands.end(), [&](const DesignBand& x) { return rank(x) > rank(b); });
  const int index = static_cast<int>(at - bands.begin());
  bands.insert(at, std::move(b));
  selection_ = {index, -1};
  Changed();
  return index;
}

// Adds a group inside the existing ones, with one header and one footer band carrying its index,
// and returns that index. The expression is compiled only to check it; the text is what the design
// stores.
int DesignerModel::AddGroup(const std::string& name, const std::string& expression, int height) {
  try {
    // An expression can compile without error and still be empty, so this is checked apart from
    // the exception.
    if (Expression::Compile(expression, report_.bindings).empty()) {
      Refuse("A group needs an expression.");
      return -1;
    }
  } catch (const ExpressionError& e) {
    Refuse(std::string("The group expression is not valid: ") + e.what());
    return -1;
  }
  Record();
  Design& d = report_.design;
  const int g = static_cast<int>(d.groups.size());
  d.groups.push_back({name, expression});
  // Headers of outer groups come first, footers of outer groups last.
  auto& bands = d.bands;
  DesignBand h{BandType::kGroupHeader, g, height, false, {}};
  DesignBand f{BandType::kGroupFooter, g, height, false, {}};
  auto detail = std::find_if(bands.begin(), bands.end(), [](const DesignBand& x) {
    return x.type == BandType::kDetail || x.type == BandType::kGroupFooter || x.type == BandType::kSummary ||
           x.type == BandType::kPageFooter;
  });
  // The header goes after the existing group headers. From page header, H0, detail, F0, the new H1
  // enters at index 2, giving page header, H0, H1, detail, F0.
  detail = bands.insert(detail, h);
  // Searching on from the new header finds the first existing footer, so the new one goes before
  // it: H0, H1, detail, F1, F0. The pairs stay nested.
  auto afterFooters = std::find_if(detail, bands.end(), [](const DesignBand& x) {
    return x.type == BandType::kGroupFooter || x.type == BandType::kSummary ||
           x.type == BandType::kPageFooter;
  });
  bands.insert(afterFooters, f);
  selection_ = {static_cast<int>(detail - bands.begin()), -1};
  Changed();
  return g;
}

bool DesignerModel::SetBandHeight(int band, int height) {
  if (band < 0 || band >= static_cast<int>(report_.design.bands.size())) return Refuse("No such band.");
  Record();
  report_.design.bands[static_cast<std::size_t>(band)].height = std::clamp(height, 0, 20000);
  Changed();
  return true;
}

// Removes a band with its objects. Bands that belong to a group are refused, since losing one
// would leave its partner behind.
bool DesignerModel::DeleteBand(int band) {
  Design& d = report_.design;
  if (band < 0 || band >= static_cast<int>(d.bands.size())) return Refuse("No such band.");
  if (d.bands[static_cast<std::size_t>(band)].group >= 0) return Refuse("A group band goes with its group.");
  Record();
  d.bands.erase(d.bands.begin() + band);
  // Bands after the erased one have moved down by one, so the old selection could point at a
  // different band.
  selection_ = {};
  Changed();
  return true;
}

// Places a dictionary field with its own picture, sized from it, and right-aligned for an n
// picture. AddObject checks the band and records the undo step, so neither happens here.
int DesignerModel::DropField(const std::string& field, int band, int x, int y) {
  auto it =
      std::find_if(fields_.begin(), fields_.end(), [&](const DictionaryEntry& e) { return e.name == field; });
  if (it == fields_.end()) {
    Refuse("\"" + field + "\" is not a field of this report.");
    return -1;
  }
  DesignObject o;
  o.kind = ObjectKind::kField;
  o.text = it->name;
  o.picture = it->picture;
  o.at = {x, y, PictureWidth(it->picture), 170};
  if (!it->picture.empty() && (it->picture[1] == 'n' || it->picture[1] == 'N')) o.align = Align::kRight;
  return AddObject(band, std::move(o));
}

int DesignerModel::AddText(int band, int x, int y, const std::string& text) {
  DesignObject o;
  o.kind = ObjectKind::kText;
  o.text = text;
  // Allows 90 units for each byte of text, at least 300: "Hi" gets 300 and "Total" gets 450.
  o.at = {x, y, std::max(300, static_cast<int>(text.size()) * 90), 170};
  return AddObject(band, std::move(o));
}

// Adds text at the first free spot in the band, scanning left to right and then down, and makes
// the band taller if there is none.
int DesignerModel::AddTextWhereFree(int band, const std::string& text) {
  Design& d = report_.design;
  if (band < 0 || band >= static_cast<int>(d.bands.size())) {
    Refuse("Drop the object on a band.");
    return -1;
  }
  DesignObject o;
  o.kind = ObjectKind::kText;
  o.text = text;
  o.at = {0, 0, std::max(300, static_cast<int>(text.size()) * 90), 170};
  DesignBand& b = d.bands[static_cast<std::size_t>(band)];
  auto overlaps = [](const Rect& a, const Rect& c) {
    return a.x < c.x + c.width && c.x < a.x + a.width && a.y < c.y + c.height && c.y < a.y + a.height;
  };
  constexpr int kStep = 50;  // a twentieth of an inch, also the room kept beside other objects
  auto free = [&](const Rect& r) {
    // Widens the candidate only sideways, so objects may touch vertically but keep 50 units
    // between them across. Beside an object spanning x 0 to 300, the first free x is 350.
    const Rect roomy{r.x - kStep, r.y, r.width + 2 * kStep, r.height};
    return std::none_of(b.objects.begin(), b.objects.end(),
                        [&](const DesignObject& other) { return overlaps(roomy, other.at); });
  };
  // Never narrower than the text itself, so text wider than the printable area is still tried at x
  // 0.
  const int printable = std::max(o.at.width, d.PageWidth() - d.margins.x - d.margins.width);
  bool placed = false;
  for (int y = 0; !placed && y + o.at.height <= b.height; y += kStep) {
    for (int x = 0; !placed && x + o.at.width <= printable; x += kStep) {
      const Rect r{x, y, o.at.width, o.at.height};
      if (free(r)) {
        o.at = r;
        placed = true;
      }
    }
  }
  int grownHeight = b.height;
  // With no free spot, the text goes at the left below the lowest object. In a band 200 high
  // filled across down to 180, it lands at y 180 and the band grows to 350.
  if (!placed) {
    int bottom = 0;
    for (const DesignObject& other : b.objects) bottom = std::max(bottom, other.at.y + other.at.height);
    o.at.x = 0;
    o.at.y = bottom;
    grownHeight = std::max(b.height, bottom + o.at.height);
  }
  // Recorded once, before both the height and the object change, so a single undo takes back the
  // two together.
  Record();
  b.height = grownHeight;
  b.objects.push_back(std::move(o));
  selection_ = {band, static_cast<int>(b.objects.size()) - 1};
  Changed();
  return selection_.object;
}

// Compiles the expression against the report's bindings only to reject a bad one, then stores its
// text. Nothing is recorded until AddObject accepts the band.
int DesignerModel::AddExpression(int band, int x, int y, const std::string& expression,
                                 const std::string& picture) {
  try {
    Expression::Compile(expression, report_.bindings);
  } catch (const ExpressionError& e) {
    Refuse(std::string("The expression is not valid: ") + e.what());
    return -1;
  }
  DesignObject o;
  o.kind = ObjectKind::kExpression;
  o.text = expression;
  o.picture = picture;
  o.at = {x, y, PictureWidth(picture), 170};
  if (picture.size() > 1 && (picture[1] == 'n' || picture[1] == 'N')) o.align = Align::kRight;
  return AddObject(band, std::move(o));
}

// Common last step of DropField, AddText and AddExpression. The new object goes at the end of the
// band's list and becomes the selection; its index is returned, or -1 for a band that does not
// exist.
int DesignerModel::AddObject(int band, DesignObject object) {
  Design& d = report_.design;
  if (band < 0 || band >= static_cast<int>(d.bands.size())) {
    Refuse("Drop the object on a band.");
    return -1;
  }
  Record();
  auto& objs = d.bands[static_cast<std::size_t>(band)].objects;
  objs.push_back(std::move(object));
  selection_ = {band, static_cast<int>(objs.size()) - 1};
  Changed();
  return selection_.object;
}

// Tells the listener without going through Changed, because selecting alters no design data and
// must not mark it dirty.
void DesignerModel::Select(int band, int object) {
  selection_ = {band, object};
  if (listener_) listener_();
}

// Clamps the position to 0 through 100000 rather than refusing it; the band's height is not
// consulted, so an object may lie below its band's edge.
bool DesignerModel::MoveTo(int x, int y) {
  if (Selected() == nullptr) return Refuse("Select an object first.");
  Record();
  Selected()->at.x = std::clamp(x, 0, 100000);
  Selected()->at.y = std::clamp(y, 0, 100000);
  Changed();
  return true;
}

bool DesignerModel::Resize(int width, int height) {
  if (Selected() == nullptr) return Refuse("Select an object first.");
  Record();
  Selected()->at.width = std::clamp(width, 0, 100000);
  Selected()->at.height = std::clamp(height, 0, 100000);
  Changed();
  return true;
}

// An empty picture clears the present one without further checks.
bool DesignerModel::SetPicture(const std::string& picture) {
  DesignObject* o = Selected();
  if (o == nullptr) return Refuse("Select an object first.");
  if (o->kind != ObjectKind::kField && o->kind != ObjectKind::kExpression)
    return Refuse("Only fields and expressions have pictures.");
  if (!picture.empty()) {
    // The type letter is checked before parsing, so "@x5" is refused without reaching the parser.
    const bool known = picture.size() >= 2 && picture[0] == '@' &&
                       std::string_view("sSnNdDtTpPeE").find(picture[1]) != std::string_view::npos;
    bool parses = known;
    try {
      if (known) core::Picture::Parse(picture);
    } catch (const std::exception&) {
      parses = false;
    }
    if (!parses) return Refuse("\"" + picture + "\" is not a valid picture.");
  }
  Record();
  Selected()->picture = picture;
  Changed();
  return true;
}

// What counts as valid text depends on the object's kind: an expression must compile, a field must
// name a binding, and plain text is taken as it is.
bool DesignerModel::SetText(const std::string& text) {
  DesignObject* o = Selected();
  if (o == nullptr) return Refuse("Select an object first.");
  if (o->kind == ObjectKind::kExpression ||
      (o->kind == ObjectKind::kImage && !text.empty() && text[0] == '=')) {
    try {
      // An image starting with "=" takes its source from an expression; the sign is a marker and
      // is cut off before compiling, but stays in the stored text.
      Expression::Compile(o->kind == ObjectKind::kImage ? text.substr(1) : text, report_.bindings);
    } catch (const ExpressionError& e) {
      return Refuse(std::string("The expression is not valid: ") + e.what());
    }
  }
  if (o->kind == ObjectKind::kField && report_.bindings.Find(text) < 0)
    return Refuse("\"" + text + "\" is not a field of this report.");
  Record();
  Selected()->text = text;
  Changed();
  return true;
}

bool DesignerModel::SetFont(const DesignFont& font) {
  if (Selected() == nullptr) return Refuse("Select an object first.");
  if (font.size < 0 || font.size > 200) return Refuse("A font size is from 1 to 200 points.");
  Record();
  Selected()->font = font;
  Changed();
  return true;
}

bool DesignerModel::SetColours(core::Colour colour, core::Colour background) {
  if (Selected() == nullptr) return Refuse("Select an object first.");
  Record();
  Selected()->colour = colour;
  Selected()->background = background;
  Changed();
  return true;
}

bool DesignerModel::SetAlign(Align align) {
  if (Selected() == nullptr) return Refuse("Select an object first.");
  Record();
  Selected()->align = align;
  Changed();
  return true;
}

bool DesignerModel::SetTotal(TotalKind total) {
  DesignObject* o = Selected();
  if (o == nullptr) return Refuse("Select an object first.");
  // Selected returned an object, so the band index is known to be in range here.
  const BandType t = report_.design.bands[static_cast<std::size_t>(selection_.band)].type;
  // Removing a total is allowed on any band; only setting one depends on the band's type.
  if (total != TotalKind::kNone && t != BandType::kGroupFooter && t != BandType::kSummary) {
    return Refuse("Totals belong on a group footer or the summary.");
  }
  if (o->kind != ObjectKind::kField && o->kind != ObjectKind::kExpression)
    return Refuse("Only fields and expressions can total.");
  Record();
  Selected()->total = total;
  Changed();
  return true;
}

bool DesignerModel::DeleteSelected() {
  if (Selected() == nullptr) return Refuse("Select an object first.");
  Record();
  auto& objs = report_.design.bands[static_cast<std::size_t>(selection_.band)].objects;
  objs.erase(objs.begin() + selection_.object);
  // The band stays selected without an object; keeping the old index would silently select the
  // next object.
  selection_.object = -1;
  Changed();
  return true;
}

bool DesignerModel::SetFilter(const std::string& filter) {
  try {
    Expression::Compile(filter, report_.bindings);
  } catch (const ExpressionError& e) {
    return Refuse(std::string("The filter is not valid: ") + e.what());
  }
  Record();
  report_.design.filter = filter;
  Changed();
  return true;
}

bool DesignerModel::SetOrder(const std::string& order) {
  try {
    // Every name in the order must be bound. The first unknown one refuses the whole order, before
    // anything is recorded.
    for (const OrderTerm& t : ParseOrder(order)) {
      if (report_.bindings.Find(t.name) < 0)
        return Refuse("\"" + t.name + "\" is not a field of this report.");
    }
  } catch (const std::exception& e) {
    return Refuse(std::string("The order is not valid: ") + e.what());
  }
  Record();
  report_.design.order = order;
  Changed();
  return true;
}

// The name is kept in the design and in the report's REPORTNAME, which Preview uses as its title,
// so both are set together.
bool DesignerModel::SetName(const std::string& name) {
  Record();
  report_.design.name = name;
  report_.REPORTNAME = name;
  Changed();
  return true;
}

bool DesignerModel::SetPaper(const std::string& paperName, bool landscape) {
  Paper p;
  // The lookup fills a local paper, so an unknown name leaves the design's name and dimensions
  // agreeing with each other.
  if (!PaperByName(paperName, p)) return Refuse("\"" + paperName + "\" is not a known paper.");
  Record();
  report_.design.paperName = paperName;
  report_.design.paper = p;
  report_.design.landscape = landscape;
  Changed();
  return true;
}

bool DesignerModel::SetCopies(int copies) {
  if (copies < 1 || copies > 999) return Refuse("Copies are from 1 to 999.");
  Record();
  report_.design.copies = copies;
  Changed();
  return true;
}

// Returns false with no error message when there is nothing to undo. The current design goes on
// the redo stack first; Record cannot be used for that, as it would clear that stack.
bool DesignerModel::Undo() {
  if (undo_.empty()) return false;
  redo_.push_back(report_.design);
  report_.design = std::move(undo_.back());
  undo_.pop_back();
  // The restored design may have fewer bands or objects, so the old indexes are dropped.
  selection_ = {};
  Changed();
  return true;
}

bool DesignerModel::Redo() {
  if (redo_.empty()) return false;
  undo_.push_back(report_.design);
  report_.design = std::move(redo_.back());
  redo_.pop_back();
  selection_ = {};
  Changed();
  return true;
}

// Clears the dirty flag only once the report confirms the save. The listener is called directly,
// since Changed would set the flag again. The undo history is kept, so edits can be undone after
// saving.
bool DesignerModel::Save() {
  if (report_.FILENAME.empty()) return Refuse("The report has no file name yet.");
  if (!report_.SaveReport())
    return Refuse(report_.messages().empty() ? "The design could not be saved." : report_.messages().back());
  dirty_ = false;
  saved_ = true;
  error_.clear();
  if (listener_) listener_();
  return true;
}

bool DesignerModel::SaveAs(const std::filesystem::path& file) {
  if (!report_.SaveAs(file))
    return Refuse(report_.messages().empty() ? "The design could not be saved." : report_.messages().back());
  dirty_ = false;
  saved_ = true;
  error_.clear();
  if (listener_) listener_();
  return true;
}

// Returns the pages even when there is nowhere to show them; an empty list means none were made. A
// previewer set on the model takes precedence over the current report output.
core::PageList DesignerModel::Preview() {
  core::PageList pages = report_.MakePages();
  if (pages.empty()) {
    Refuse(report_.messages().empty() ? "Nothing to Preview." : report_.messages().back());
    return pages;
  }
  if (!previewer_ && CurrentReportOutput() == nullptr) {
    Refuse("No report output is available.");
    return pages;
  }
  if (previewer_) {
    previewer_(pages);
  } else if (ReportOutput* out = CurrentReportOutput()) {
    PreviewRequest r;
    // Copied rather than moved, because the same pages are returned to the caller.
    r.pages = pages;
    r.title = report_.REPORTNAME;
    r.offerEmail = r.offerPdf = r.offerExport = false;
    out->Preview(r);
  }
  return pages;
}

}  // namespace plr::report::runtime
