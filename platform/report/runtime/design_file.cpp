/*
 * Turns report designs into JSON text and back, and loads and saves them as files. Loading goes
 * through LoadDesignFile to DesignFromJson, where a Reader checks the values and throws
 * DesignFileError at the first bad one, with its place in the file. CheckDesign is a separate step
 * because it needs the program's Bindings, which reading does not have: until it has run, a loaded
 * design may still name unknown fields or hold expressions that do not compile. Saving builds the
 * whole text with DesignToJson first, then replaces the file through a temporary one beside it.
 * Both directions share the name tables, and a value left out on writing must be the one reading
 * fills in.
 */
#include "platform/report/runtime/design_file.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <random>
#include <set>

namespace plr::report::runtime {

namespace {

// Bounds object positions and sizes, band heights and custom paper sizes alike, so raising it
// widens all of them.
constexpr int kMaxCoordinate = 100000;  // 100 inches
// The message in Str spells this number out, so the two change together.
constexpr qsizetype kMaxText = 4096;

// Reads typed values out of JSON objects under one convention: a missing key gives the default, a
// key of the wrong type throws. `what` names the design at the front of each message, and `where`
// is the path of the object being read, empty for the root.
struct Reader {
  std::string what;

  // With what "a.json" and where "copies" the message starts "a.json: copies: "; an empty `where`
  // drops the middle part. Being noreturn lets Enum end in a call to it without a return value.
  [[noreturn]] void Fail(const std::string& where, const std::string& msg) const {
    throw DesignFileError(what + ": " + (where.empty() ? std::string() : where + ": ") + msg);
  }

  // Refuses keys outside the list, since the other methods treat a missing key as its default: a
  // misspelt "heigth" would otherwise pass unnoticed and leave the default height. A key newly
  // written by DesignToJson must be added to the matching list here, or saved designs no longer
  // load.
  void Keys(const QJsonObject& o, const std::string& where,
            std::initializer_list<const char*> allowed) const {
    for (auto it = o.begin(); it != o.end(); ++it) {
      bool ok = false;
      for (const char* a : allowed) ok = ok || it.key() == QLatin1String(a);
      if (!ok) Fail(where, "unknown field \"" + it.key().toStdString() + "\"");
    }
  }
  // Joins a path for messages: "bands[0]" and "height" give "bands[0].height", while at the root
  // the key stands alone.
  static std::string At(const std::string& where, const char* key) {
    return where.empty() ? key : where + "." + key;
  }

  std::string Str(const QJsonObject& o, const std::string& where, const char* key,
                  std::string def = {}) const {
    if (!o.contains(QLatin1String(key))) return def;
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString()) Fail(At(where, key), "a text is expected");
    const QString s = v.toString();
    // The size is counted in UTF-16 units before the conversion to UTF-8, so the returned string
    // can hold more bytes than the limit, and a character outside the basic plane counts as two.
    if (s.size() > kMaxText) Fail(At(where, key), "the text is longer than 4096 characters");
    return s.toStdString();
  }
  int Int(const QJsonObject& o, const std::string& where, const char* key, int def, int lo, int hi) const {
    if (!o.contains(QLatin1String(key))) return def;
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble()) Fail(At(where, key), "a number is expected");
    const double d = v.toDouble();
    // JSON numbers arrive as doubles, so the range is tested before the cast: converting a double
    // outside int's range is undefined. 2.0 passes as 2, 2.5 is refused; both bounds are allowed.
    if (d != std::floor(d) || d < lo || d > hi) {
      Fail(At(where, key), "must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
    }
    return static_cast<int>(d);
  }
  bool Bool(const QJsonObject& o, const std::string& where, const char* key, bool def) const {
    if (!o.contains(QLatin1String(key))) return def;
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isBool()) Fail(At(where, key), "true or false is expected");
    return v.toBool();
  }
  QJsonObject Obj(const QJsonObject& o, const std::string& where, const char* key) const {
    // A missing object reads as an empty one, so the caller can go on to Keys and the value
    // readers and receive their defaults without a case of its own.
    if (!o.contains(QLatin1String(key))) return {};
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isObject()) Fail(At(where, key), "an object is expected");
    return v.toObject();
  }
  QJsonArray Arr(const QJsonObject& o, const std::string& where, const char* key) const {
    if (!o.contains(QLatin1String(key))) return {};
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isArray()) Fail(At(where, key), "a list is expected");
    return v.toArray();
  }
  template <typename E>
  E Enum(const QJsonObject& o, const std::string& where, const char* key, E def,
         std::initializer_list<std::pair<const char*, E>> names) const {
    // Only a missing key gives the default; an empty text that is present is looked up like any
    // other and refused when the table has no such name. Case matters.
    if (!o.contains(QLatin1String(key))) return def;
    const std::string s = Str(o, where, key);
    for (const auto& [n, e] : names) {
      if (s == n) return e;
    }
    Fail(At(where, key), "unknown value \"" + s + "\"");
  }

  // Keys that are missing read as empty, 0 or -1, the same values FontJson leaves out, so a font
  // survives writing and reading unchanged.
  DesignFont Font(const QJsonObject& o, const std::string& where) const {
    Keys(o, where, {"name", "size", "style", "colour"});
    DesignFont f;
    f.name = Str(o, where, "name");
    f.size = Int(o, where, "size", 0, 0, 200);
    f.style = Int(o, where, "style", 0, 0, 0xFFFF);
    f.colour = Int(o, where, "colour", -1, -1, 0xFFFFFF);
    return f;
  }
};

// The tables from here on serve both directions: Enum looks a name up, NameOf finds the name for a
// value. A new enumerator needs its row here, else it is written as an empty text that Enum then
// refuses.
const std::initializer_list<std::pair<const char*, ObjectKind>> kKinds = {
    {"text", ObjectKind::kText}, {"field", ObjectKind::kField}, {"expression", ObjectKind::kExpression},
    {"line", ObjectKind::kLine}, {"box", ObjectKind::kBox},     {"image", ObjectKind::kImage}};
const std::initializer_list<std::pair<const char*, BandType>> kBandTypes = {
    {"pageHeader", BandType::kPageHeader},   {"pageFooter", BandType::kPageFooter},
    {"groupHeader", BandType::kGroupHeader}, {"groupFooter", BandType::kGroupFooter},
    {"detail", BandType::kDetail},           {"summary", BandType::kSummary}};
const std::initializer_list<std::pair<const char*, Align>> kAligns = {{"left", Align::kLeft},
                                                                      {"right", Align::kRight},
                                                                      {"center", Align::kCenter},
                                                                      {"decimal", Align::kDecimal}};
const std::initializer_list<std::pair<const char*, TotalKind>> kTotals = {
    {"none", TotalKind::kNone}, {"sum", TotalKind::kSum}, {"count", TotalKind::kCount}};

// Returns the table's own string literal, so the pointer stays valid for the life of the program;
// a value without a row gives "".
template <typename E>
const char* NameOf(E e, std::initializer_list<std::pair<const char*, E>> names) {
  for (const auto& [n, v] : names) {
    if (v == e) return n;
  }
  return "";
}

// Writes only what differs from a default DesignFont. A font that sets nothing gives an empty
// object, which DesignToJson uses to leave an object's "font" out altogether.
QJsonObject FontJson(const DesignFont& f) {
  QJsonObject o;
  if (!f.name.empty()) o["name"] = QString::fromStdString(f.name);
  if (f.size != 0) o["size"] = f.size;
  if (f.style != 0) o["style"] = f.style;
  if (f.colour != core::kNoColour) o["colour"] = static_cast<int>(f.colour);
  return o;
}

void LineColumn(const std::string& text, int offset, int& line, int& column) {
  line = 1;
  column = 1;
  for (int i = 0; i < offset && i < static_cast<int>(text.size()); ++i) {
    if (text[static_cast<std::size_t>(i)] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
}

}  // namespace

const char* ObjectKindName(ObjectKind k) {
  return NameOf(k, kKinds);
}
const char* BandTypeName(BandType t) {
  return NameOf(t, kBandTypes);
}
const char* TotalKindName(TotalKind t) {
  return NameOf(t, kTotals);
}

// QJsonObject keeps its keys sorted, so the order of the assignments below does not show in the
// file; the arrays do keep the order of groups, bands and objects, and a band's "group" relies on
// that as it is an index.
std::string DesignToJson(const Design& d) {
  QJsonObject root;
  root["format"] = "plr-report-design";
  root["version"] = kDesignFormatVersion;
  root["reportType"] = QString::fromStdString(d.reportType);
  root["name"] = QString::fromStdString(d.name);
  QJsonObject paper;
  paper["name"] = QString::fromStdString(d.paperName);
  // Sizes are written for custom paper only; for another name DesignFromJson takes them from
  // PaperByName, so the design's own numbers would have no effect.
  if (d.paperName == "custom") {
    paper["width"] = d.paper.width;
    paper["height"] = d.paper.height;
  }
  root["paper"] = paper;
  root["orientation"] = d.landscape ? "landscape" : "portrait";
  // The margins borrow a Rect: its width holds the right margin and its height the bottom one, not
  // an extent.
  root["margins"] = QJsonObject{
      {"left", d.margins.x}, {"top", d.margins.y}, {"right", d.margins.width}, {"bottom", d.margins.height}};
  root["printer"] = QJsonObject{{"name", QString::fromStdString(d.printer.printer)},
                                {"paperSource", d.printer.paperSource},
                                {"duplex", d.printer.duplex},
                                {"colour", d.printer.colour}};
  root["filter"] = QString::fromStdString(d.filter);
  root["order"] = QString::fromStdString(d.order);
  root["copies"] = d.copies;
  root["font"] = FontJson(d.font);
  QJsonArray groups;
  for (const DesignGroup& g : d.groups) {
    groups.append(QJsonObject{{"name", QString::fromStdString(g.name)},
                              {"expression", QString::fromStdString(g.expression)}});
  }
  root["groups"] = groups;
  QJsonArray bands;
  for (const DesignBand& b : d.bands) {
    QJsonObject bo;
    bo["type"] = BandTypeName(b.type);
    // Bands outside a group hold -1, which reading supplies when the key is missing.
    if (b.group >= 0) bo["group"] = b.group;
    bo["height"] = b.height;
    if (b.pageBefore) bo["pageBefore"] = true;
    QJsonArray objects;
    for (const DesignObject& o : b.objects) {
      QJsonObject oo;
      oo["kind"] = ObjectKindName(o.kind);
      oo["x"] = o.at.x;
      oo["y"] = o.at.y;
      oo["width"] = o.at.width;
      oo["height"] = o.at.height;
      oo["text"] = QString::fromStdString(o.text);
      if (!o.picture.empty()) oo["picture"] = QString::fromStdString(o.picture);
      const QJsonObject f = FontJson(o.font);
      if (!f.isEmpty()) oo["font"] = f;
      if (o.colour != core::kNoColour) oo["colour"] = static_cast<int>(o.colour);
      if (o.background != core::kNoColour) oo["background"] = static_cast<int>(o.background);
      if (o.align != Align::kLeft) oo["align"] = NameOf(o.align, kAligns);
      // The 10 here, the default in DesignObject and the one in DesignFromJson must stay equal: if
      // only one changed, an object saved without the key would come back with another width.
      if (o.lineWidth != 10) oo["lineWidth"] = o.lineWidth;
      if (o.total != TotalKind::kNone) oo["total"] = TotalKindName(o.total);
      objects.append(oo);
    }
    bo["objects"] = objects;
    bands.append(bo);
  }
  root["bands"] = bands;
  return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

// Checks the format, then the version, and only then the keys, so that a design of another version
// is told so rather than failing on a field this version does not know. Nothing is returned in
// part: the first failure throws.
Design DesignFromJson(const std::string& text, const std::string& what) {
  Reader r{what};
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &err);
  if (err.error != QJsonParseError::NoError) {
    int line = 0, column = 0;
    LineColumn(text, err.offset, line, column);
    // A syntax error has no field path yet, so the line and column take its place in the message.
    r.Fail("line " + std::to_string(line) + ", column " + std::to_string(column),
           "the file is not valid JSON (" + err.errorString().toStdString() + ")");
  }
  if (!doc.isObject()) r.Fail("", "the file does not hold a report design");
  const QJsonObject root = doc.object();
  if (root.value("format").toString() != "plr-report-design")
    r.Fail("format", "the file is not a report design");
  if (!root.contains("version") || !root.value("version").isDouble())
    r.Fail("version", "the format version is missing");
  // Compared as a number: a version far outside int's range (1e50) is no int to cast to.
  if (root.value("version").toDouble() != static_cast<double>(kDesignFormatVersion)) {
    r.Fail("version", "format version " + QString::number(root.value("version").toDouble()).toStdString() +
                          " is not supported (this program reads version " +
                          std::to_string(kDesignFormatVersion) + ")");
  }
  r.Keys(root, "",
         {"format", "version", "reportType", "name", "paper", "orientation", "margins", "printer", "filter",
          "order", "copies", "font", "groups", "bands"});
  Design d;
  d.reportType = r.Str(root, "", "reportType");
  d.name = r.Str(root, "", "name");
  const QJsonObject paper = r.Obj(root, "", "paper");
  r.Keys(paper, "paper", {"name", "width", "height"});
  d.paperName = r.Str(paper, "paper", "name", "letter");
  if (d.paperName == "custom") {
    // Custom paper without sizes becomes 8500 by 11000, that is 8.5 by 11 inches; less than 1000
    // (one inch) is refused either way.
    d.paper.width = r.Int(paper, "paper", "width", 8500, 1000, kMaxCoordinate);
    d.paper.height = r.Int(paper, "paper", "height", 11000, 1000, kMaxCoordinate);
  } else if (!PaperByName(d.paperName, d.paper)) {
    r.Fail("paper.name", "unknown paper \"" + d.paperName + "\"");
  }
  d.landscape = r.Enum(root, "", "orientation", false, {{"portrait", false}, {"landscape", true}});
  const QJsonObject m = r.Obj(root, "", "margins");
  r.Keys(m, "margins", {"left", "top", "right", "bottom"});
  // A braced list is evaluated from left to right, so with several bad margins the left one is
  // reported first.
  d.margins = {r.Int(m, "margins", "left", 500, 0, 5000), r.Int(m, "margins", "top", 500, 0, 5000),
               r.Int(m, "margins", "right", 500, 0, 5000), r.Int(m, "margins", "bottom", 500, 0, 5000)};
  // Needs the paper and orientation read before it, since PageWidth and PageHeight swap the sizes
  // for landscape. More than 500 (half an inch) must remain each way: on a custom page 8500 wide,
  // left and right may add up to 7999 but not to 8000.
  if (d.margins.x + d.margins.width >= d.PageWidth() - 500 ||
      d.margins.y + d.margins.height >= d.PageHeight() - 500) {
    r.Fail("margins", "the margins leave no room on the page");
  }
  const QJsonObject p = r.Obj(root, "", "printer");
  r.Keys(p, "printer", {"name", "paperSource", "duplex", "colour"});
  d.printer.printer = r.Str(p, "printer", "name");
  d.printer.paperSource = r.Int(p, "printer", "paperSource", 0, 0, 1000);
  d.printer.duplex = r.Bool(p, "printer", "duplex", false);
  d.printer.colour = r.Bool(p, "printer", "colour", true);
  d.filter = r.Str(root, "", "filter");
  d.order = r.Str(root, "", "order");
  try {
    // Called only for its check, the terms being dropped: a malformed order is reported at loading
    // with the design's name and "order". Whether the names exist is left to CheckDesign.
    ParseOrder(d.order);
  } catch (const std::exception& e) {
    r.Fail("order", e.what());
  }
  d.copies = r.Int(root, "", "copies", 1, 1, 999);
  // Without the key the design keeps the Arial 9 of the Design struct; an object that is present
  // replaces that font as a whole, not key by key.
  if (root.contains("font")) d.font = r.Font(r.Obj(root, "", "font"), "font");
  const QJsonArray groups = r.Arr(root, "", "groups");
  for (qsizetype i = 0; i < groups.size(); ++i) {
    const std::string where = "groups[" + std::to_string(i) + "]";
    if (!groups[i].isObject()) r.Fail(where, "an object is expected");
    const QJsonObject g = groups[i].toObject();
    r.Keys(g, where, {"name", "expression"});
    DesignGroup dg{r.Str(g, where, "name"), r.Str(g, where, "expression")};
    if (dg.expression.empty()) r.Fail(where + ".expression", "a group needs an expression");
    d.groups.push_back(std::move(dg));
  }
  const QJsonArray bands = r.Arr(root, "", "bands");
  // Type and group of the bands read so far. Bands outside groups all carry group -1, so each such
  // type can occur once, while group headers and footers can occur once per group. FindBand, which
  // returns the first match, depends on this.
  std::set<std::pair<int, int>> seen;
  for (qsizetype i = 0; i < bands.size(); ++i) {
    const std::string where = "bands[" + std::to_string(i) + "]";
    if (!bands[i].isObject()) r.Fail(where, "an object is expected");
    const QJsonObject b = bands[i].toObject();
    r.Keys(b, where, {"type", "group", "height", "pageBefore", "objects"});
    if (!b.contains("type")) r.Fail(where + ".type", "the band type is missing");
    DesignBand db;
    db.type = r.Enum(b, where, "type", BandType::kDetail, kBandTypes);
    const bool grouped = db.type == BandType::kGroupHeader || db.type == BandType::kGroupFooter;
    // Groups must be read before bands, as their count sets the upper bound: with two groups the
    // index may be 0 or 1, and with none only -1 is left, so a group band then fails the check
    // that follows.
    db.group = r.Int(b, where, "group", -1, -1, static_cast<int>(d.groups.size()) - 1);
    if (grouped && db.group < 0) r.Fail(where + ".group", "a group band must name its group");
    if (!grouped && db.group >= 0) r.Fail(where + ".group", "only group bands belong to a group");
    if (!seen.insert({static_cast<int>(db.type), db.group}).second) r.Fail(where, "the band is there twice");
    db.height = r.Int(b, where, "height", 200, 0, kMaxCoordinate);
    db.pageBefore = r.Bool(b, where, "pageBefore", false);
    const QJsonArray objects = r.Arr(b, where, "objects");
    for (qsizetype j = 0; j < objects.size(); ++j) {
      const std::string ow = where + ".objects[" + std::to_string(j) + "]";
      if (!objects[j].isObject()) r.Fail(ow, "an object is expected");
      const QJsonObject o = objects[j].toObject();
      r.Keys(o, ow,
             {"kind", "x", "y", "width", "height", "text", "picture", "font", "colour", "background", "align",
              "lineWidth", "total"});
      if (!o.contains("kind")) r.Fail(ow + ".kind", "the object kind is missing");
      DesignObject dobj;
      dobj.kind = r.Enum(o, ow, "kind", ObjectKind::kText, kKinds);
      // All four values may be negative. Only these wide limits are tested, not whether the object
      // fits its band or the page.
      dobj.at = {r.Int(o, ow, "x", 0, -kMaxCoordinate, kMaxCoordinate),
                 r.Int(o, ow, "y", 0, -kMaxCoordinate, kMaxCoordinate),
                 r.Int(o, ow, "width", 0, -kMaxCoordinate, kMaxCoordinate),
                 r.Int(o, ow, "height", 0, -kMaxCoordinate, kMaxCoordinate)};
      dobj.text = r.Str(o, ow, "text");
      dobj.picture = r.Str(o, ow, "picture");
      if (o.contains("font")) dobj.font = r.Font(r.Obj(o, ow, "font"), ow + ".font");
      dobj.colour = r.Int(o, ow, "colour", -1, -1, 0xFFFFFF);
      dobj.background = r.Int(o, ow, "background", -1, -1, 0xFFFFFF);
      dobj.align = r.Enum(o, ow, "align", Align::kLeft, kAligns);
      dobj.lineWidth = r.Int(o, ow, "lineWidth", 10, 0, 1000);
      dobj.total = r.Enum(o, ow, "total", TotalKind::kNone, kTotals);
      if (dobj.total != TotalKind::kNone &&
          !(dobj.kind == ObjectKind::kField || dobj.kind == ObjectKind::kExpression)) {
        r.Fail(ow + ".total", "only fields and expressions can total");
      }
      // The band's type is already known here because it is read before its objects.
      if (dobj.total != TotalKind::kNone && db.type != BandType::kGroupFooter &&
          db.type != BandType::kSummary) {
        r.Fail(ow + ".total", "totals belong on a group footer or the summary");
      }
      // A text starting with "=" is an expression, not a path, and is compiled by CheckDesign
      // instead; an empty text is let through.
      if (dobj.kind == ObjectKind::kImage && !dobj.text.empty() && dobj.text[0] != '=') {
        const std::filesystem::path img(dobj.text);
        bool escapes = img.is_absolute();
        // Compares whole path components, so "a..b.png" is accepted while "pics/../logo.png" is
        // refused even though it leads back into the folder. The test looks at the text only and
        // does not touch the disk.
        for (const auto& part : img) escapes = escapes || part == "..";
        if (escapes) r.Fail(ow + ".text", "an image file must lie in the design's folder");
      }
      db.objects.push_back(std::move(dobj));
    }
    d.bands.push_back(std::move(db));
  }
  return d;
}

// Compiles each expression against the bindings and drops the result; the call returns quietly or
// throws at the first problem. Literal texts, lines, boxes and image files have nothing to look up
// and are passed over.
void CheckDesign(const Design& d, const Bindings& b, const std::string& what) {
  auto check = [&](const std::string& where, const std::string& text) {
    try {
      Expression::Compile(text, b);
    } catch (const ExpressionError& e) {
      // The position is added only when it is above 0. For texts that begin with "=" it counts in
      // what follows that sign, since only that part is compiled.
      throw DesignFileError(
          what + ": " + where + ": " + e.what() +
          (e.position() > 0 ? " at character " + std::to_string(e.position()) : std::string()));
    }
  };
  // A filter beginning with "=" is an expression whose value is the filter.
  check("filter", !d.filter.empty() && d.filter[0] == '=' ? d.filter.substr(1) : d.filter);
  // ParseOrder has already taken off the sign and UPPER( ), so the bare name is looked up.
  for (const OrderTerm& t : ParseOrder(d.order)) {
    if (b.Find(t.name) < 0) throw DesignFileError(what + ": order: unknown name \"" + t.name + "\"");
  }
  for (std::size_t i = 0; i < d.groups.size(); ++i)
    check("groups[" + std::to_string(i) + "].expression", d.groups[i].expression);
  for (std::size_t i = 0; i < d.bands.size(); ++i) {
    for (std::size_t j = 0; j < d.bands[i].objects.size(); ++j) {
      const DesignObject& o = d.bands[i].objects[j];
      const std::string where = "bands[" + std::to_string(i) + "].objects[" + std::to_string(j) + "].text";
      if (o.kind == ObjectKind::kField) {
        if (b.Find(o.text) < 0)
          throw DesignFileError(what + ": " + where + ": unknown field \"" + o.text + "\"");
      } else if (o.kind == ObjectKind::kExpression) {
        check(where, o.text);
      } else if (o.kind == ObjectKind::kImage && !o.text.empty() && o.text[0] == '=') {
        check(where, o.text.substr(1));
      }
    }
  }
}

namespace {

// Why a file cannot be opened, as the user is told it.
std::string OpenFailure(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "the file cannot be read: permission denied (you have no right to read it or its folder; "
             "the file's owner or the administrator can give it)";
    case ENOENT:
      return "the file does not exist";
    case EISDIR:
      return "it is a folder, not a design file";
    default:
      return std::string("the file cannot be read: ") + std::strerror(error);
  }
}

// The permission bits of a design saved at `file`: those of the design it replaces, else those of
// `like`, else none (the caller keeps what the umask gave a file made 0644).
std::optional<mode_t> ModeToKeep(const std::filesystem::path& file, const std::filesystem::path& like) {
  struct stat st {};
  // Keeps only the read and write bits: a file of mode 0755 gives 0644. stat follows links, so a
  // link counts with the mode of its target, and anything but a regular file is ignored.
  if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 0666;
  if (!like.empty() && ::stat(like.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 0666;
  return std::nullopt;
}

}  // namespace

Design LoadDesignFile(const std::filesystem::path& file, std::size_t maxBytes) {
  const std::string what = file.filename().string();
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw DesignFileError(what + ": " + OpenFailure(errno));
  struct stat st {};
  // Opening a folder read-only succeeds on Linux and only reading it fails, so it is recognised
  // here, with the descriptor closed before the throw.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw DesignFileError(what + ": " + OpenFailure(EISDIR));
  }
  std::string text;
  // One byte more than allowed is asked for, which tells a file that just fits from one too large
  // without reading the rest. With maxBytes 1000, a file of 1000 bytes ends at got 1000 and
  // passes; a longer one fills all 1001 and is refused.
  text.resize(maxBytes + 1);
  std::size_t got = 0;
  int readError = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    // A read interrupted by a signal has transferred nothing and is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    // Kept in a variable because the close after the loop may overwrite errno.
    if (n < 0) readError = errno;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (readError != 0) throw DesignFileError(what + ": " + OpenFailure(readError));
  text.resize(got);
  if (text.size() > maxBytes) {
    throw DesignFileError(what + ": the file is larger than " + std::to_string(maxBytes) + " bytes");
  }
  // Caught here for a plainer message than the JSON parser's.
  if (text.empty()) throw DesignFileError(what + ": the file is empty");
  return DesignFromJson(text, what);
}

// The file is never opened for writing: the new text goes to a temporary file that is renamed over
// it at the end, so a reader sees the old design or the new one, and a failure before that leaves
// the old one as it was.
void SaveDesignFile(const std::filesystem::path& file, const Design& design,
                    const std::filesystem::path& modeLike) {
  const std::string text = DesignToJson(design);
  // The temporary file must lie in the same folder, because rename cannot move a file between file
  // systems. A bare file name has an empty parent, which stands for the current folder.
  const std::filesystem::path folder =
      file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
  const std::optional<mode_t> mode = ModeToKeep(file, modeLike);
  std::random_device rd;
  std::filesystem::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 20 && fd < 0; ++attempt) {
    temp = folder / ("." + file.filename().string() + "." + std::to_string(rd()) + ".tmp");
    // O_EXCL makes the open fail if the name exists, so no other file is overwritten; the loop
    // then tries another random number, giving up after 20 attempts whatever the cause.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  }
  if (fd < 0)
    throw DesignFileError(file.string() + ": the design cannot be saved (the folder cannot be written)");
  // fchmod is not subject to the umask, so a design shared as 0664 stays so even where the umask
  // is 022. If the mode cannot be set, the save fails rather than changing who may read the
  // design.
  bool ok = !mode || ::fchmod(fd, *mode) == 0;
  std::size_t done = 0;
  while (ok && done < text.size()) {
    // write may take only part of the text; the loop goes on from `done`.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // The content is forced to disk before the rename, so that a crash cannot leave the design's
  // name on a file whose text was not yet written.
  ok = ok && ::fsync(fd) == 0;
  // close stands first so that it runs even after an earlier failure; its own result counts too,
  // as some file systems report a write error only then.
  ok = (::close(fd) == 0) && ok;
  std::error_code ec;
  if (ok) std::filesystem::rename(temp, file, ec);
  if (!ok || ec) {
    // The outcome is already decided, so `ec` can be reused; a failed removal does not change the
    // message.
    std::filesystem::remove(temp, ec);
    throw DesignFileError(file.string() + ": the design cannot be saved");
  }
}

// ---------------------------------------------------------------------------------------------
int Design::FindBand(BandType type, int group) const {
  // The group must match exactly. Asking for a group header or footer without giving its index
  // looks for -1, which no group band read by DesignFromJson has.
  for (std::size_t i = 0; i < bands.size(); ++i) {
    if (bands[i].type == type && bands[i].group == group) return static_cast<int>(i);
  }
  return -1;
}

// "+UPPER(INM:Category),-INM:ItemID" gives INM:Category ascending with upper set, then INM:ItemID
// descending. A term without a sign is ascending, and repeated names are kept in order.
std::vector<OrderTerm> ParseOrder(const std::string& order) {
  std::vector<OrderTerm> terms;
  std::size_t i = 0;
  auto trim = [](std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    std::size_t k = 0;
    while (k < s.size() && std::isspace(static_cast<unsigned char>(s[k]))) ++k;
    return s.substr(k);
  };
  // A blank order means no terms. Past this point an empty term is an error, so "A," throws for
  // the nothing after its comma.
  if (trim(order).empty()) return terms;
  while (i <= order.size()) {
    std::size_t comma = order.find(',', i);
    if (comma == std::string::npos) comma = order.size();
    std::string t = trim(order.substr(i, comma - i));
    i = comma + 1;
    OrderTerm term;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
      term.descending = t[0] == '-';
      t = trim(t.substr(1));
    }
    std::string upper = t.substr(0, 6);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The word is matched in any case. "UPPER(INM:Category)" has 19 characters, so substr(6, 12)
    // leaves the name. "UPPER()" with its 7 is not unwrapped and fails below on its bracket.
    if (upper == "UPPER(" && t.size() > 7 && t.back() == ')') {
      term.upper = true;
      t = trim(t.substr(6, t.size() - 7));
    }
    // A name starts with a letter and goes on with letters, digits, "_" or ":". Only one sign was
    // taken off, so "+-A" fails here. The casts to unsigned char are needed because the ctype
    // functions are undefined for negative values.
    bool ok = !t.empty() && std::isalpha(static_cast<unsigned char>(t[0]));
    for (char c : t) ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':');
    if (!ok) throw std::invalid_argument("\"" + t + "\" is not an order term");
    term.name = t;
    terms.push_back(std::move(term));
    if (comma == order.size()) break;
  }
  return terms;
}

}  // namespace plr::report::runtime
