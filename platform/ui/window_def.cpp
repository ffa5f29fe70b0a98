/*
 * Turns window definition text into WindowDef objects and keeps them in a process-wide registry,
 * where they are looked up by name. Parser walks the statements that deflang::Parse yields: a
 * window statement starts a definition, control statements append to it, and "end" closes the
 * innermost open container or, when none is open, the window itself. What it cannot accept throws
 * DefinitionError, so a text gives either its whole set of windows or nothing. ResourceFile holds
 * the windows of one text; ResourceRegistry holds such files behind a mutex and keeps replaced
 * ones until Clear, because callers may still hold plain pointers into them.
 */
#include "platform/ui/window_def.h"

#include "platform/deflang/language.h"

#include <cctype>
#include <climits>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace plr::ui {

// Besides filling error messages, these words become the automatic equates that AddControl makes
// ("button" gives "?Button1"), so changing one here renames unnamed controls.
const char* ControlKindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::kEntry:
      return "entry";
    case ControlKind::kText:
      return "text";
    case ControlKind::kPrompt:
      return "prompt";
    case ControlKind::kString:
      return "string";
    case ControlKind::kButton:
      return "button";
    case ControlKind::kCheck:
      return "check";
    case ControlKind::kOption:
      return "option";
    case ControlKind::kRadio:
      return "radio";
    case ControlKind::kDropList:
      return "droplist";
    case ControlKind::kCombo:
      return "combo";
    case ControlKind::kSpin:
      return "spin";
    case ControlKind::kList:
      return "list";
    case ControlKind::kSheet:
      return "sheet";
    case ControlKind::kTab:
      return "tab";
    case ControlKind::kGroup:
      return "group";
    case ControlKind::kPanel:
      return "panel";
    case ControlKind::kBox:
      return "box";
    case ControlKind::kImage:
      return "image";
    case ControlKind::kRegion:
      return "region";
    case ControlKind::kProgress:
      return "progress";
    case ControlKind::kMenuBar:
      return "menubar";
    case ControlKind::kMenu:
      return "menu";
    case ControlKind::kItem:
      return "item";
    case ControlKind::kSeparator:
      return "separator";
    case ControlKind::kToolbar:
      return "toolbar";
  }
  // Reached by a value that has no case above. The switch has no default, which lets a compiler
  // warn when an enumerator is left out.
  return "?";
}

// Decides which controls AddControl puts on the stack of open containers, and so which ones need
// an "end" of their own. Box and panel are not among them: controls written after a box are its
// siblings, not its children.
bool IsContainer(ControlKind kind) {
  switch (kind) {
    case ControlKind::kSheet:
    case ControlKind::kTab:
    case ControlKind::kGroup:
    case ControlKind::kOption:
    case ControlKind::kMenuBar:
    case ControlKind::kMenu:
    case ControlKind::kToolbar:
      return true;
    default:
      return false;
  }
}

// An option counts but its radios do not, because the option is what carries the use name; a radio
// supplies just one of its values. A list may have a use name too, yet does not count as editable.
bool IsEditable(ControlKind kind) {
  switch (kind) {
    case ControlKind::kEntry:
    case ControlKind::kText:
    case ControlKind::kCheck:
    case ControlKind::kOption:
    case ControlKind::kDropList:
    case ControlKind::kCombo:
    case ControlKind::kSpin:
      return true;
    default:
      return false;
  }
}

namespace {

using Mask = unsigned long;
// The shift is defined only while the kind's number is below the width of unsigned long, which is
// 32 bits on some platforms.
constexpr Mask Bit(ControlKind k) {
  return 1ul << static_cast<unsigned>(k);
}
// Takes kToolbar as the highest kind. A kind numbered after it would be missing here and in the
// masks derived from this one, and its attributes would be refused.
constexpr Mask kAll = (1ul << (static_cast<unsigned>(ControlKind::kToolbar) + 1)) - 1;
constexpr Mask kMenuParts = Bit(ControlKind::kMenuBar) | Bit(ControlKind::kMenu) | Bit(ControlKind::kItem) |
                            Bit(ControlKind::kSeparator);
// Menus and items stay in this mask, so font, tip and cursor are accepted on them but refused on
// the bar and on separators.
constexpr Mask kVisible = kAll & ~(Bit(ControlKind::kSeparator) | Bit(ControlKind::kMenuBar));
// The kinds that take key, alrt and skip. Prompts and strings are left out, so a key has to be
// given to the field or button itself.
constexpr Mask kFields = Bit(ControlKind::kEntry) | Bit(ControlKind::kText) | Bit(ControlKind::kButton) |
                         Bit(ControlKind::kCheck) | Bit(ControlKind::kOption) | Bit(ControlKind::kRadio) |
                         Bit(ControlKind::kDropList) | Bit(ControlKind::kCombo) | Bit(ControlKind::kSpin) |
                         Bit(ControlKind::kList) | Bit(ControlKind::kSheet) | Bit(ControlKind::kTab) |
                         Bit(ControlKind::kRegion) | Bit(ControlKind::kItem) | Bit(ControlKind::kImage);
constexpr Mask kTyped =
    Bit(ControlKind::kEntry) | Bit(ControlKind::kText) | Bit(ControlKind::kCombo) | Bit(ControlKind::kSpin);
constexpr Mask kJustified = Bit(ControlKind::kEntry) | Bit(ControlKind::kString) | Bit(ControlKind::kPrompt) |
                            Bit(ControlKind::kSpin) | Bit(ControlKind::kCombo) | Bit(ControlKind::kText) |
                            Bit(ControlKind::kButton) | Bit(ControlKind::kCheck) | Bit(ControlKind::kRadio);

using deflang::Lower;
using deflang::Token;

// Reads one text, once. Three states drive it: no window open (current_ is null), a window open
// with no container (open_ is empty), and controls being added inside the container at the back of
// open_.
class Parser {
 public:
  // The text is held as a view, so the caller's buffer has to outlive the parser.
  Parser(std::string_view text, std::string fileName) : text_(text), file_(std::move(fileName)) {}

  std::vector<std::shared_ptr<WindowDef>> Run() {
    std::vector<std::shared_ptr<WindowDef>> out;
    for (const deflang::Statement& st : deflang::Parse(text_, file_)) Statement(st.tokens, st.line, out);
    // A forgotten "end" of a container also shows up here: the window's own "end" then closes the
    // container and the window stays open. The error gives the line where the window began, since
    // the place of the missing word is not known.
    if (current_) {
      throw DefinitionError(file_, current_->sourceLine, "window " + current_->name + " has no \"end\"");
    }
    return out;
  }

 private:
  // --- statements ---

  void Statement(const std::vector<Token>& tokens, int line, std::vector<std::shared_ptr<WindowDef>>& out) {
    if (tokens.empty()) return;
    if (tokens[0].type != Token::kWord) {
      throw DefinitionError(file_, line,
                            "a statement starts with a control kind, not \"" + tokens[0].text + "\"");
    }
    const std::string kind = Lower(tokens[0].text);
    // "end" and "window" are handled before the lookup of control kinds because they change the
    // parser's state and are not controls.
    if (kind == "end") {
      if (tokens.size() > 1) throw DefinitionError(file_, line, "\"end\" takes nothing after it");
      if (!current_) throw DefinitionError(file_, line, "\"end\" without an open window or container");
      if (open_.empty()) {
        // Finish runs before the window is handed out, as its checks need the complete list of
        // controls.
        Finish(line);
        out.push_back(current_);
        current_.reset();
      } else {
        open_.pop_back();
      }
      return;
    }
    if (kind == "window") {
      // This also catches a missing "end" in the window before, when another window follows it.
      if (current_) throw DefinitionError(file_, line, "window inside window " + current_->name);
      StartWindow(tokens, line);
      return;
    }
    if (!current_) throw DefinitionError(file_, line, "\"" + tokens[0].text + "\" outside a window");
    // Built on the first control statement and shared by later parsers. The keys are in lower case
    // to match the lowered word.
    static const std::map<std::string, ControlKind> kinds = {
        {"entry", ControlKind::kEntry},       {"text", ControlKind::kText},
        {"prompt", ControlKind::kPrompt},     {"string", ControlKind::kString},
        {"button", ControlKind::kButton},     {"check", ControlKind::kCheck},
        {"option", ControlKind::kOption},     {"radio", ControlKind::kRadio},
        {"droplist", ControlKind::kDropList}, {"combo", ControlKind::kCombo},
        {"spin", ControlKind::kSpin},         {"list", ControlKind::kList},
        {"sheet", ControlKind::kSheet},       {"tab", ControlKind::kTab},
        {"group", ControlKind::kGroup},       {"panel", ControlKind::kPanel},
        {"box", ControlKind::kBox},           {"image", ControlKind::kImage},
        {"region", ControlKind::kRegion},     {"progress", ControlKind::kProgress},
        {"menubar", ControlKind::kMenuBar},   {"menu", ControlKind::kMenu},
        {"item", ControlKind::kItem},         {"separator", ControlKind::kSeparator},
        {"toolbar", ControlKind::kToolbar},
    };
    auto it = kinds.find(kind);
    if (it == kinds.end())
      throw DefinitionError(file_, line, "unknown control kind \"" + tokens[0].text + "\"");
    AddControl(it->second, tokens, line);
  }

  void StartWindow(const std::vector<Token>& tokens, int line) {
    current_ = std::make_shared<WindowDef>();
    current_->sourceFile = file_;
    current_->sourceLine = line;
    std::size_t i = 1;
    if (i >= tokens.size() || tokens[i].type != Token::kWord) {
      throw DefinitionError(file_, line, "window needs a name");
    }
    current_->name = tokens[i++].text;
    // Names are compared without case, as ResourceFile::Share looks them up, so "Main" and "MAIN"
    // in one text clash. The check covers this text alone; two files may define the same name.
    if (names_.count(Lower(current_->name))) {
      throw DefinitionError(file_, line, "window " + current_->name + " is defined twice");
    }
    names_.insert(Lower(current_->name));
    // The title counts only directly after the name. A string further on reaches WindowAttribute,
    // which refuses it.
    if (i < tokens.size() && tokens[i].type == Token::kString) current_->title = tokens[i++].text;
    // Equates and the counters behind automatic ones are unique per window, so they start afresh;
    // names_ is kept for the whole text.
    equates_.clear();
    useCounts_.clear();
    kindCounts_.clear();
    for (; i < tokens.size(); ++i) WindowAttribute(tokens[i], line);
  }

  void WindowAttribute(const Token& t, int line) {
    WindowDef& w = *current_;
    const std::string a = Lower(t.text);
    // Each branch calls this before it reads t.args, since the argument helpers index without
    // checking.
    auto need = [&](std::size_t lo, std::size_t hi) { CheckArgs(t, lo, hi, line); };
    if (t.type == Token::kString) throw DefinitionError(file_, line, "unexpected string \"" + t.text + "\"");
    if (t.type == Token::kEquate) throw DefinitionError(file_, line, "a window takes no equate");
    if (a == "at") {
      need(2, 4);
      w.at = RectArg(t, line);
    } else if (a == "font") {
      need(1, 5);
      w.font = FontArg(t, line);
    } else if (a == "icon") {
      need(1, 1);
      w.icon = t.args[0];
    } else if (a == "resize") {
      need(0, 0);
      w.resizable = true;
    } else if (a == "maxsize") {
      need(2, 2);
      w.maxWidth = Int(t, 0, line);
      w.maxHeight = Int(t, 1, line);
    } else if (a == "minsize") {
      need(2, 2);
      w.minWidth = Int(t, 0, line);
      w.minHeight = Int(t, 1, line);
    } else if (a == "center") {
      need(0, 0);
      w.centered = true;
    } else if (a == "system") {
      need(0, 0);
      w.system = true;
    } else if (a == "gray") {
      need(0, 0);
      w.gray = true;
    } else if (a == "status") {
      need(0, 0);
      w.status = true;
    } else if (a == "modal") {
      // modal and mdi set the same flag in opposite ways, so when both are given the later one
      // wins.
      need(0, 0);
      w.modal = true;
    } else if (a == "mdi") {
      need(0, 0);
      w.modal = false;
    } else if (a == "timer") {
      need(1, 1);
      w.timer = Int(t, 0, line);
    } else if (a == "alrt") {
      need(1, 64);
      // Keys are appended, so a second alrt adds to the first instead of replacing it.
      for (std::size_t k = 0; k < t.args.size(); ++k) w.alerts.push_back(KeyArg(t, k, line));
    } else if (a == "help") {
      need(1, 1);
      w.helpTopic = t.args[0];
    } else if (a == "color") {
      need(1, 1);
      w.colour = ColourArg(t, 0, line);
    } else {
      throw DefinitionError(file_, line, "unknown window attribute \"" + t.text + "\"");
    }
  }

  void AddControl(ControlKind kind, const std::vector<Token>& tokens, int line) {
    Control c;
    c.kind = kind;
    // Numbers start at 1 and follow the order of the statements: control n is controls[n - 1],
    // which leaves 0 free to mean "no parent".
    c.id = static_cast<int>(current_->controls.size()) + 1;
    c.parent = open_.empty() ? 0 : open_.back();
    // The parent's kind is looked up in the controls already stored, so this works before the new
    // control is appended.
    CheckNesting(c, line);
    std::size_t i = 1;
    // The order is fixed: equate, then text, then attributes. An equate or string that comes later
    // is refused by ControlAttribute.
    if (i < tokens.size() && tokens[i].type == Token::kEquate) c.equate = tokens[i++].text;
    if (i < tokens.size() && tokens[i].type == Token::kString) c.text = tokens[i++].text;
    for (; i < tokens.size(); ++i) ControlAttribute(c, tokens[i], line);
    // Runs after the attributes so that value() takes precedence. Without one, a radio "&Yes"
    // stands for the value "Yes".
    if (c.kind == ControlKind::kRadio && c.radioValue.empty()) c.radioValue = StripAmpersand(c.text);
    if (c.kind == ControlKind::kSheet) c.selected = 0;  // set when the window opens
    // Equate: explicit, from the use name, or from the kind.
    if (c.equate.empty()) {
      if (!c.use.empty()) {
        // The first control with the use name INM:ItemID becomes "?INM:ItemID", the second
        // "?INM:ItemID:2". Controls that have an explicit equate are not counted.
        int n = ++useCounts_[Lower(c.use)];
        c.equate = "?" + c.use + (n > 1 ? ":" + std::to_string(n) : "");
      } else {
        // Counts controls of this kind that have neither equate nor use name: the third such
        // button is "?Button3". Inserting another one before it shifts the number, and code that
        // addresses it by equate would then reach a different control.
        int n = ++kindCounts_[kind];
        std::string name = ControlKindName(kind);
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        c.equate = "?" + name + std::to_string(n);
      }
    } else if (c.equate.size() < 2) {
      // Derived equates cannot end up here, since use() refuses an empty name; it takes an
      // explicit "?" to do so.
      throw DefinitionError(file_, line, "empty equate \"?\"");
    }
    // Derived equates are checked too: a control written as ?Button1 followed by an unnamed button
    // gives "?Button1" twice and is refused. The comparison ignores case, as Window::Find does.
    if (!equates_.insert(Lower(c.equate)).second) {
      throw DefinitionError(file_, line, "equate " + c.equate + " is used twice in window " + current_->name);
    }
    const bool container = IsContainer(kind);
    // The number is copied out first because the control is moved into the list on the next line.
    const int id = c.id;
    current_->controls.push_back(std::move(c));
    // Pushed after the control is stored: from here to its "end" it is the parent of what follows,
    // and CheckNesting will look it up in the list.
    if (container) open_.push_back(id);
  }

  // Looks at the direct parent only. Kinds with a fixed place are settled in the switch and
  // return; the remaining ones are then tested against parents that accept few kinds.
  void CheckNesting(const Control& c, int line) {
    // kPanel is a filler for "no parent". It cannot be mistaken for a real one, because a panel is
    // not a container and the tests look at inWindow as well.
    const ControlKind parentKind =
        c.parent ? current_->controls[static_cast<std::size_t>(c.parent - 1)].kind : ControlKind::kPanel;
    const bool inWindow = c.parent == 0;
    auto fail = [&](const std::string& what) { throw DefinitionError(file_, line, what); };
    switch (c.kind) {
      case ControlKind::kRadio:
        if (inWindow || parentKind != ControlKind::kOption) fail("a radio belongs inside an option");
        return;
      case ControlKind::kTab:
        if (inWindow || parentKind != ControlKind::kSheet) fail("a tab belongs inside a sheet");
        return;
      case ControlKind::kItem:
      case ControlKind::kSeparator:
        if (inWindow || parentKind != ControlKind::kMenu)
          fail(std::string("a menu ") + ControlKindName(c.kind) + " belongs inside a menu");
        return;
      case ControlKind::kMenu:
        if (inWindow || (parentKind != ControlKind::kMenuBar && parentKind != ControlKind::kMenu)) {
          fail("a menu belongs inside a menubar or another menu");
        }
        return;
      case ControlKind::kMenuBar:
      case ControlKind::kToolbar:
        if (!inWindow) fail(std::string("a ") + ControlKindName(c.kind) + " belongs directly in the window");
        return;
      default:
        break;
    }
    if (!inWindow) {
      // Tabs have returned above, so whatever still has a sheet as its parent is misplaced.
      if (parentKind == ControlKind::kSheet) fail("a sheet holds only tabs");
      // Prompts and strings are let in so that an option can carry captions among its radios. A
      // group inside an option is refused.
      if (parentKind == ControlKind::kOption && c.kind != ControlKind::kRadio &&
          c.kind != ControlKind::kPrompt && c.kind != ControlKind::kString) {
        fail("an option holds radios");
      }
      if (parentKind == ControlKind::kMenuBar || parentKind == ControlKind::kMenu) {
        fail(std::string("a ") + ControlKindName(c.kind) + " cannot be inside a menu");
      }
    }
  }

  // The guard that each known attribute passes before its arguments are counted, so a misplaced
  // attribute is reported as such and not as having wrong arguments.
  void Allowed(const Control& c, const Token& t, Mask mask, int line) {
    if ((mask & Bit(c.kind)) == 0) {
      throw DefinitionError(file_, line,
                            "attribute \"" + t.text + "\" is not valid on a " + ControlKindName(c.kind));
    }
  }

  // Works on a control that is not yet in the window's list; when an attribute throws, the control
  // is simply dropped. For most attributes a repeat overwrites the earlier value.
  void ControlAttribute(Control& c, const Token& t, int line) {
    if (t.type == Token::kString) throw DefinitionError(file_, line, "unexpected string \"" + t.text + "\"");
    if (t.type == Token::kEquate) throw DefinitionError(file_, line, "unexpected equate " + t.text);
    const std::string a = Lower(t.text);
    auto need = [&](std::size_t lo, std::size_t hi) { CheckArgs(t, lo, hi, line); };
    // For attributes without arguments. It can only switch a flag on, so the defaults of Control
    // decide what a missing attribute means.
    auto flag = [&](bool& target, Mask mask) {
      Allowed(c, t, mask, line);
      need(0, 0);
      target = true;
    };
    // Tabs and the parts of a menu take no position; a toolbar does.
    const Mask notMenu = kAll & ~kMenuParts & ~Bit(ControlKind::kTab);
    if (a == "at") {
      Allowed(c, t, notMenu, line);
      need(2, 4);
      c.at = RectArg(t, line);
    } else if (a == "use") {
      Allowed(c, t,
              Bit(ControlKind::kEntry) | Bit(ControlKind::kText) | Bit(ControlKind::kString) |
                  Bit(ControlKind::kCheck) | Bit(ControlKind::kOption) | Bit(ControlKind::kDropList) |
                  Bit(ControlKind::kCombo) | Bit(ControlKind::kSpin) | Bit(ControlKind::kList) |
                  Bit(ControlKind::kProgress) | Bit(ControlKind::kSheet) | Bit(ControlKind::kItem),
              line);
      need(1, 1);
      if (t.args[0].empty()) throw DefinitionError(file_, line, "use() needs a name");
      // A leading "?" makes this the control's equate, otherwise it is the name its value is bound
      // by. A control can have both, for instance ?Qty with use(ITM:Qty).
      if (t.args[0][0] == '?') {
        // Naming the same equate twice is harmless, but the two spellings must agree letter for
        // letter, case included.
        if (!c.equate.empty() && c.equate != t.args[0]) {
          throw DefinitionError(file_, line, "use(" + t.args[0] + ") contradicts the equate " + c.equate);
        }
        c.equate = t.args[0];
      } else {
        c.use = t.args[0];
      }
    } else if (a == "font") {
      Allowed(c, t, kVisible, line);
      need(1, 5);
      c.font = FontArg(t, line);
    } else if (a == "color") {
      Allowed(c, t, kVisible & ~Bit(ControlKind::kImage), line);
      need(1, 4);
      // The order of the arguments: text, background, then the same two for the selected row. The
      // limit of four above keeps k inside this array, so the two must change together.
      core::Colour* targets[] = {&c.colours.fg, &c.colours.bg, &c.colours.selectedFg, &c.colours.selectedBg};
      for (std::size_t k = 0; k < t.args.size(); ++k) *targets[k] = ColourArg(t, k, line);
    } else if (a == "fill") {
      Allowed(c, t, Bit(ControlKind::kBox) | Bit(ControlKind::kPanel), line);
      need(1, 1);
      c.fill = ColourArg(t, 0, line);
    } else if (a == "picture") {
      Allowed(c, t,
              Bit(ControlKind::kEntry) | Bit(ControlKind::kString) | Bit(ControlKind::kSpin) |
                  Bit(ControlKind::kCombo) | Bit(ControlKind::kDropList) | Bit(ControlKind::kText),
              line);
      need(1, 1);
      // Just the leading "@" is checked here; the rest of the picture is kept as text.
      if (t.args[0].empty() || t.args[0][0] != '@') {
        throw DefinitionError(file_, line, "a picture starts with \"@\": " + t.args[0]);
      }
      c.picture = t.args[0];
    } else if (a == "tip") {
      Allowed(c, t, kVisible, line);
      need(1, 1);
      c.tip = t.args[0];
    } else if (a == "icon" || a == "image") {
      Allowed(c, t,
              Bit(ControlKind::kButton) | Bit(ControlKind::kTab) | Bit(ControlKind::kImage) |
                  Bit(ControlKind::kItem) | Bit(ControlKind::kCheck) | Bit(ControlKind::kRadio),
              line);
      need(1, 1);
      c.icon = t.args[0];
    } else if (a == "cursor") {
      Allowed(c, t, kVisible, line);
      need(1, 1);
      c.cursor = t.args[0];
    } else if (a == "std") {
      Allowed(c, t, Bit(ControlKind::kButton) | Bit(ControlKind::kItem), line);
      need(1, 1);
      static const std::set<std::string> actions = {"close", "help",  "cut",   "copy",      "paste",
                                                    "undo",  "clear", "print", "printsetup"};
      if (!actions.count(Lower(t.args[0])))
        throw DefinitionError(file_, line, "unknown standard action \"" + t.args[0] + "\"");
      c.stdAction = Lower(t.args[0]);
    } else if (a == "key") {
      Allowed(c, t, kFields, line);
      need(1, 1);
      c.key = KeyArg(t, 0, line);
    } else if (a == "alrt") {
      Allowed(c, t, kFields, line);
      need(1, 64);
      for (std::size_t k = 0; k < t.args.size(); ++k) c.alerts.push_back(KeyArg(t, k, line));
    } else if (a == "hide") {
      flag(c.hidden, kAll & ~Bit(ControlKind::kMenuBar));
    } else if (a == "disable") {
      flag(c.disabled, kAll & ~Bit(ControlKind::kMenuBar));
    } else if (a == "readonly") {
      flag(c.readOnly, kTyped | Bit(ControlKind::kDropList));
    } else if (a == "req") {
      flag(c.required, kTyped | Bit(ControlKind::kDropList));
    } else if (a == "upr") {
      flag(c.upper, kTyped);
    } else if (a == "cap") {
      flag(c.capitalise, kTyped);
    } else if (a == "skip") {
      flag(c.skip, kFields);
    } else if (a == "trn") {
      flag(c.transparent, kVisible);
    } else if (a == "flat") {
      flag(c.flat, Bit(ControlKind::kButton) | Bit(ControlKind::kCheck) | Bit(ControlKind::kRadio));
    } else if (a == "password") {
      flag(c.password, Bit(ControlKind::kEntry));
    } else if (a == "single") {
      flag(c.singleLine, Bit(ControlKind::kText));
    } else if (a == "vscroll") {
      flag(c.vscroll, Bit(ControlKind::kList) | Bit(ControlKind::kText) | Bit(ControlKind::kDropList) |
                          Bit(ControlKind::kCombo) | Bit(ControlKind::kImage));
    } else if (a == "hscroll") {
      flag(c.hscroll, Bit(ControlKind::kList) | Bit(ControlKind::kText) | Bit(ControlKind::kImage));
    } else if (a == "imm") {
      flag(c.immediate, Bit(ControlKind::kEntry) | Bit(ControlKind::kSpin) | Bit(ControlKind::kCombo) |
                            Bit(ControlKind::kList) | Bit(ControlKind::kDropList) | Bit(ControlKind::kSheet));
    } else if (a == "default") {
      flag(c.isDefault, Bit(ControlKind::kButton));
    } else if (a == "wizard") {
      flag(c.wizard, Bit(ControlKind::kSheet));
    } else if (a == "left" || a == "right" || a == "center" || a == "decimal") {
      Allowed(c, t, kJustified, line);
      need(0, 0);
      // Stored as one capital letter: L, R, C or D.
      c.align = static_cast<char>(std::toupper(static_cast<unsigned char>(a == "decimal" ? 'd' : a[0])));
    } else if (a == "format") {
      Allowed(c, t, Bit(ControlKind::kList) | Bit(ControlKind::kDropList) | Bit(ControlKind::kCombo), line);
      need(1, 1);
      std::string error;
      auto fmt = ListFormat::Parse(t.args[0], &error);
      if (!fmt) throw DefinitionError(file_, line, "bad list format: " + error);
      // The source text and the parsed format are set together, and only once parsing has
      // succeeded, so that they describe the same columns.
      c.formatText = t.args[0];
      c.format = std::move(*fmt);
    } else if (a == "from") {
      Allowed(c, t, Bit(ControlKind::kDropList) | Bit(ControlKind::kCombo) | Bit(ControlKind::kSpin), line);
      need(1, 1);
      c.from = ParseFrom(t.args[0]);
    } else if (a == "drop") {
      Allowed(c, t, Bit(ControlKind::kDropList) | Bit(ControlKind::kCombo), line);
      need(1, 2);
      c.dropCount = Int(t, 0, line);
      if (t.args.size() > 1) c.dropWidth = Int(t, 1, line);
    } else if (a == "value") {
      Allowed(c, t, Bit(ControlKind::kCheck) | Bit(ControlKind::kRadio), line);
      // A check takes one or two values, a radio exactly one. value(Y) on a check gives "Y" when
      // ticked and an empty string when not.
      if (c.kind == ControlKind::kCheck) {
        need(1, 2);
        c.trueValue = t.args[0];
        c.falseValue = t.args.size() > 1 ? t.args[1] : std::string();
      } else {
        need(1, 1);
        c.radioValue = t.args[0];
      }
    } else if (a == "range") {
      Allowed(c, t, Bit(ControlKind::kSpin) | Bit(ControlKind::kProgress), line);
      need(2, 2);
      c.rangeLow = Int(t, 0, line);
      c.rangeHigh = Int(t, 1, line);
    } else if (a == "step") {
      Allowed(c, t, Bit(ControlKind::kSpin), line);
      need(1, 1);
      c.step = Int(t, 0, line);
    } else if (a == "dragid") {
      Allowed(c, t, Bit(ControlKind::kList), line);
      need(1, 16);
      // Assigned as a whole, unlike alrt: a second dragid replaces the first list.
      c.dragIds = t.args;
    } else if (a == "dropid") {
      Allowed(c, t, Bit(ControlKind::kList) | Bit(ControlKind::kRegion) | Bit(ControlKind::kEntry), line);
      need(1, 16);
      c.dropIds = t.args;
    } else {
      throw DefinitionError(file_, line,
                            "unknown attribute \"" + t.text + "\" on a " + ControlKindName(c.kind));
    }
  }

  // Holds what can be judged only once the window is complete: a sheet's tabs come after it, so
  // AddControl cannot tell yet whether there are any.
  void Finish(int line) {
    WindowDef& w = *current_;
    for (Control& c : w.controls) {
      if (c.kind == ControlKind::kSheet) {
        // The first tab shows when the window opens.
        for (const Control& t : w.controls) {
          // Matching the parent keeps the tabs of a sheet nested in one of this sheet's tabs from
          // counting for it.
          if (t.parent == c.id && t.kind == ControlKind::kTab) {
            c.selected = 1;
            break;
          }
        }
        // The line reported is that of the window's "end"; the equate in the message tells which
        // sheet is meant.
        if (c.selected == 0) throw DefinitionError(file_, line, "sheet " + c.equate + " has no tabs");
      }
    }
  }

  // --- argument helpers ---

  void CheckArgs(const Token& t, std::size_t lo, std::size_t hi, int line) {
    // A bare word has no argument list and counts as zero arguments, so "at" alone is refused
    // while "resize" passes.
    const std::size_t n = t.type == Token::kAttribute ? t.args.size() : 0;
    if (n < lo || n > hi) {
      std::string expect = lo == hi ? std::to_string(lo) : std::to_string(lo) + " to " + std::to_string(hi);
      throw DefinitionError(
          file_, line,
          "attribute \"" + t.text + "\" takes " + expect + " argument(s), not " + std::to_string(n));
    }
  }

  // Base 0 accepts decimal, 0x for hexadecimal and a leading 0 for octal, so "010" reads as 8. The
  // caller has to make sure that argument k exists.
  int Int(const Token& t, std::size_t k, int line) {
    const std::string& s = t.args[k];
    try {
      std::size_t used = 0;
      long v = std::stol(s, &used, 0);
      // used tells how far the number reached: "12px" stops at 2 of 4 characters and is refused.
      // The range test matters where long is wider than int. This throw, like those of stol for
      // empty or huge text, ends in the handler below, which adds file and line.
      if (used != s.size() || v < INT_MIN || v > INT_MAX) throw std::invalid_argument(s);
      return static_cast<int>(v);
    } catch (const std::exception&) {
      throw DefinitionError(file_, line, "attribute \"" + t.text + "\": \"" + s + "\" is not a number");
    }
  }

  core::Colour ColourArg(const Token& t, std::size_t k, int line) {
    const std::string& s = t.args[k];
    try {
      std::size_t used = 0;
      long long v = std::stoll(s, &used, 0);
      // 0xFFFFFF is the largest colour that fits three bytes, so 0x1000000 is refused; -1 is the
      // one negative value let through.
      if (used != s.size() || v < -1 || v > 0xFFFFFF) throw std::invalid_argument(s);
      return static_cast<core::Colour>(v);
    } catch (const std::exception&) {
      throw DefinitionError(file_, line,
                            "attribute \"" + t.text + "\": \"" + s + "\" is not a colour (0x00BBGGRR or -1)");
    }
  }

  KeyCode KeyArg(const Token& t, std::size_t k, int line) {
    auto key = ParseKey(t.args[k]);
    if (!key) throw DefinitionError(file_, line, "unknown key \"" + t.args[k] + "\"");
    return *key;
  }

  // Width and height may be left out or left empty, as in at(10,20,,12), and then keep the
  // defaults of Rect. The position has to be given.
  Rect RectArg(const Token& t, int line) {
    Rect r;
    r.x = Int(t, 0, line);
    r.y = Int(t, 1, line);
    if (t.args.size() > 2 && !t.args[2].empty()) r.width = Int(t, 2, line);
    if (t.args.size() > 3 && !t.args[3].empty()) r.height = Int(t, 3, line);
    return r;
  }

  // Arguments after the name may be empty to reach a later one: font(Arial,,,700) sets name and
  // style and leaves size and colour at their defaults.
  Font FontArg(const Token& t, int line) {
    Font f;
    f.name = t.args[0];
    if (t.args.size() > 1 && !t.args[1].empty()) f.size = Int(t, 1, line);
    if (t.args.size() > 2 && !t.args[2].empty()) f.colour = ColourArg(t, 2, line);
    if (t.args.size() > 3 && !t.args[3].empty()) f.style = Int(t, 3, line);
    if (t.args.size() > 4 && !t.args[4].empty()) f.charset = Int(t, 4, line);
    return f;
  }

  static std::string StripAmpersand(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      // Drops an "&" that stands before another character, and keeps the first of a pair: "&Save"
      // gives "Save", "R&&D" gives "R&D".
      if (s[i] == '&' && i + 1 < s.size() && s[i + 1] != '&') continue;
      out += s[i];
    }
    return out;
  }

  std::string_view text_;
  std::string file_;
  std::shared_ptr<WindowDef> current_;
  // Numbers of the open containers, innermost last. It is empty again whenever a window is closed,
  // so the next window starts without a parent.
  std::vector<int> open_;
  std::set<std::string> names_;
  std::set<std::string> equates_;
  std::map<std::string, int> useCounts_;
  std::map<ControlKind, int> kindCounts_;
};

}  // namespace

// Splits "Yes|#Y|No|#N" into Yes with the value Y and No with the value N. An item without a "#"
// part has its own text as value.
std::vector<DropItem> ParseFrom(std::string_view text) {
  std::vector<DropItem> items;
  if (text.empty()) return items;
  std::size_t pos = 0;
  // Running up to and including the end of the text makes a trailing bar yield a last, empty item:
  // "A|" gives "A" and "". The final pass sets pos one past the end, which stops the loop.
  while (pos <= text.size()) {
    std::size_t bar = text.find('|', pos);
    if (bar == std::string_view::npos) bar = text.size();
    std::string part(text.substr(pos, bar - pos));
    // A "#" part belongs to the item before it. At the very start there is none, so the part
    // becomes an ordinary item with its "#" kept.
    if (!part.empty() && part[0] == '#' && !items.empty()) {
      items.back().value = part.substr(1);
    } else {
      items.push_back({part, part});
    }
    pos = bar + 1;
  }
  return items;
}

ResourceFile ResourceFile::Parse(std::string_view text, const std::string& fileName) {
  ResourceFile rf;
  rf.fileName_ = fileName;
  Parser parser(text, fileName);
  // std::move is only a cast here, so the name is still readable as the key; the pointer is taken
  // by the assignment.
  for (auto& w : parser.Run()) rf.windows_[w->name] = std::move(w);
  return rf;
}

ResourceFile ResourceFile::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DefinitionError(path, 0, "cannot read the file");
  std::ostringstream ss;
  ss << in.rdbuf();
  return Parse(ss.str(), path);
}

std::shared_ptr<const WindowDef> ResourceFile::Share(std::string_view name) const {
  auto it = windows_.find(name);
  if (it != windows_.end()) return it->second;
  // The exact spelling is tried first because it needs no scan. This fallback compares without
  // case and can match one window at most, as the parser refuses names that differ only in case.
  for (const auto& [key, def] : windows_) {
    if (Lower(key) == Lower(name)) return def;
  }
  return nullptr;
}

// The shared pointer is dropped at once, so the result lives as long as this ResourceFile or
// another owner does. Null when the name is unknown.
const WindowDef* ResourceFile::Find(std::string_view name) const {
  return Share(name).get();
}

const WindowDef& ResourceFile::Get(std::string_view name) const {
  const WindowDef* def = Find(name);
  if (!def) throw std::out_of_range("window " + std::string(name) + " is not defined in " + fileName_);
  return *def;
}

std::vector<std::string> ResourceFile::Names() const {
  std::vector<std::string> out;
  for (const auto& [key, def] : windows_) out.push_back(key);
  return out;
}

// Created on first use; the language makes that initialisation safe when several threads arrive
// together.
ResourceRegistry& ResourceRegistry::Instance() {
  static ResourceRegistry registry;
  return registry;
}

// Adds a parsed file or replaces the one with the same name. The shared object is made before the
// lock is taken, which keeps the locked part short.
void ResourceRegistry::Install(ResourceFile file, const std::string& fileName) {
  auto shared = std::make_shared<const ResourceFile>(std::move(file));
  std::lock_guard lock(mutex_);
  auto [it, added] = files_.try_emplace(fileName, shared);
  if (!added) {
    // The old file moves aside instead of being destroyed: open windows point at their WindowDef
    // by plain pointer and go on using the old definition, while new lookups find the new one.
    retired_.push_back(std::move(it->second));
    it->second = std::move(shared);
  }
}

// Parsing finishes before Install is entered, so a faulty text throws and leaves the registry as
// it was.
void ResourceRegistry::AddText(std::string_view text, const std::string& fileName) {
  Install(ResourceFile::Parse(text, fileName), fileName);
}

void ResourceRegistry::AddFile(const std::string& path) {
  Install(ResourceFile::Load(path), path);
}

void ResourceRegistry::AddTextOnce(std::string_view text, const std::string& fileName) {
  // Parsing under the lock keeps a second thread from finding the module half made or parsing it
  // twice; it happens once per module and process.
  std::lock_guard lock(mutex_);
  // A name already present is left alone even if the text differs, in contrast to AddText. When
  // parsing throws, nothing is stored and the next call tries again.
  if (files_.count(fileName)) return;
  files_.emplace(fileName, std::make_shared<const ResourceFile>(ResourceFile::Parse(text, fileName)));
}

// The first file that knows the name wins. Each file tries both exact and caseless matching in
// turn, so a caseless match in an earlier file comes before an exact one in a later file.
std::shared_ptr<const WindowDef> ResourceRegistry::Share(std::string_view name) const {
  std::lock_guard lock(mutex_);
  for (const auto& [file, rf] : files_) {
    if (auto def = rf->Share(name)) return def;
  }
  return nullptr;
}

// The lock is released before the caller uses the pointer. It stays valid because the registry
// still owns the file, in use or retired, until Clear; a caller that needs the definition beyond
// that takes Share.
const WindowDef* ResourceRegistry::Find(std::string_view name) const {
  return Share(name).get();
}

const WindowDef& ResourceRegistry::Get(std::string_view name) const {
  const WindowDef* def = Find(name);
  if (!def) throw std::out_of_range("no window definition named " + std::string(name));
  return *def;
}

// Ends the life of definitions that nobody holds through Share, so pointers from Find and
// references from Get, including those inside open windows, must be out of use by then.
void ResourceRegistry::Clear() {
  std::lock_guard lock(mutex_);
  files_.clear();
  retired_.clear();
}

}  // namespace plr::ui
