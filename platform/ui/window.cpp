/*
 * Holds the state of one window (its controls, bound values, focus and event queue) and turns what
 * a user does into changes of that state and queued events. A value travels from its binding
 * through the picture to the control's screen text in Display, and back through Update. User
 * actions check that the control can be reached, change it, then post events; the code that takes
 * them off the queue handles them later, so state is often already changed when an event is read.
 * Control ids count from 1 in the order of creation, and 0 means no control or the window itself.
 * Typed text is accepted before the focus moves on, and a refused text holds the focus.
 */
#include "platform/ui/window.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/core/picture.h"
#include "platform/core/text.h"
#include "platform/ui/prompter.h"

namespace plr::ui {
namespace {

// Works byte by byte. The cast to unsigned char is needed because tolower is undefined for
// negative values, which a plain char above 127 can have.
std::string LowerCopy(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The texts are compared first; only when they differ are both read as decimals, and both must
// parse for the numbers to be compared.
bool SameValueText(const std::string& a, const std::string& b) {
  if (core::CompareText(a, b) == 0) return true;
  auto da = core::Decimal::Parse(a);
  auto db = core::Decimal::Parse(b);
  return da && db && *da == *db;
}

core::Value TextToStored(const std::string& text) {
  // Check and radio values: numbers are stored as numbers, anything else as text.
  if (auto d = core::Decimal::Parse(text)) {
    // A number without decimal places becomes an integer: "1" is stored as the integer 1, while
    // "1.5" stays a decimal.
    if (d->scale() == 0) return static_cast<std::int64_t>(d->ToInt64());
    return *d;
  }
  return text;
}

// Kinds the user types a value into.
bool TakesTyping(ControlKind kind) {
  // UserType and UserEdit throw for the other kinds, and AcceptFocused treats them as having
  // nothing typed to accept.
  switch (kind) {
    case ControlKind::kEntry:
    case ControlKind::kText:
    case ControlKind::kCombo:
    case ControlKind::kSpin:
      return true;
    default:
      return false;
  }
}

// An event of a control with the key (an alert key, or the modifiers and button of a click), the
// list row and the column it concerns.
Event FieldEvent(EventKind kind, int control, KeyCode key, int row = 0, int column = 0) {
  Event e;
  e.kind = kind;
  e.control = control;
  e.key = key;
  e.row = row;
  e.column = column;
  return e;
}

// The one radio button of an option that Tab and Shift+Tab stop at (the arrow keys move from it to
// the others, choosing each): the chosen one, else (none chosen, or the chosen one cannot take the
// focus) the first that can; 0 when none can.
int RadioStop(const Window& w, int option) {
  // The option's screen text holds the radioValue of the chosen button; UserClick and Display put
  // it there.
  const Control& o = w.Ctl(option);
  int first = 0;
  for (const auto& c : w.controls()) {
    if (c.parent != option || c.kind != ControlKind::kRadio || !w.CanFocus(c.id)) continue;
    // The chosen button wins even when an earlier one was noted in first: with buttons A, B, C and
    // B chosen, the loop notes A and then returns B.
    if (c.radioValue == o.screen) return c.id;
    if (first == 0) first = c.id;
  }
  return first;
}

}  // namespace

// Raises the first letter of each word and leaves the other letters as they are, so "o'neil-smith
// (ltd)" becomes "O'neil-Smith (Ltd)": the hyphen, blank and bracket start a word, the apostrophe
// does not.
std::string CapitaliseWords(std::string_view text) {
  std::string out(text);
  bool start = true;
  for (auto& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      if (start) c = static_cast<char>(std::toupper(u));
      start = false;
    } else {
      // A digit clears the flag too, so "2nd" keeps its small n.
      start = std::isspace(u) || c == '-' || c == '/' || c == '(' || c == '.';
    }
  }
  return out;
}

std::string FormatValue(const core::Value& v, std::string_view picture) {
  if (picture.empty()) return core::Clip(ValueText(v));
  return FormatValue(v, core::Picture::Parse(picture));
}

std::string FormatValue(const core::Value& v, const core::Picture& pic) {
  std::string out;
  FormatValueInto(v, pic, out);
  return out;
}

void FormatValueInto(const core::Value& v, const core::Picture& pic, std::string& out) {
  // Numbers, dates and times are shown without the blanks that pad them to the picture's width
  // (the control's justification places them), texts without their trailing blanks.
  auto trimmed = [&out](std::string_view text) {
    text = core::ClipView(text);
    // For a text of blanks find_first_not_of gives npos; the min turns that into the whole length,
    // as removing more than the view holds is undefined.
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    out.assign(text);
  };
  switch (pic.kind) {
    case core::Picture::Kind::kNumber:
      // A double is formatted by its own function and does not pass through ValueDecimal like the
      // other values.
      if (std::holds_alternative<double>(v)) return trimmed(core::FormatDouble(std::get<double>(v), pic));
      return trimmed(core::Format(ValueDecimal(v), pic));
    case core::Picture::Kind::kDate:
    case core::Picture::Kind::kTime:
      return trimmed(core::Format(core::Decimal(static_cast<std::int32_t>(ValueInt(v))), pic));
    case core::Picture::Kind::kString:
    case core::Picture::Kind::kInvalid:
      // A text is cut to the picture's width (padding it would only be clipped again).
      if (const auto* text = std::get_if<std::string>(&v)) {
        // The cut applies only to a string picture that has a width; with an invalid picture the
        // whole text is shown, less its trailing blanks.
        const std::string_view shown = pic.kind == core::Picture::Kind::kString && pic.width > 0
                                           ? core::Utf8Prefix(*text, static_cast<std::size_t>(pic.width))
                                           : std::string_view(*text);
        out.assign(core::ClipView(shown));
        return;
      }
      out = core::Clip(core::FormatText(ValueText(v), pic));
      return;
    default:
      out = core::Clip(core::FormatText(ValueText(v), pic));
      return;
  }
}

// Reads typed text back into a value, the reverse of FormatValue. An empty result means that the
// text cannot be read with the picture, which Update reports as a refusal; without a picture the
// text is taken exactly as typed.
std::optional<core::Value> DeformatValue(std::string_view text, std::string_view picture) {
  if (picture.empty()) return core::Value(std::string(text));
  const core::Picture pic = core::Picture::Parse(picture);
  switch (pic.kind) {
    case core::Picture::Kind::kNumber: {
      const std::string_view number = core::WithoutSuffix(text, pic);
      // A blank number field is not an error: it gives a default decimal. The suffix is taken off
      // first, so a text holding only the suffix counts as blank as well.
      if (core::ClipView(number).empty()) return core::Value(core::Decimal());
      auto d = core::DeformatNumber(number);
      if (!d) return std::nullopt;
      return core::Value(*d);
    }
    case core::Picture::Kind::kDate: {
      auto d = core::DeformatDate(text, picture);
      if (!d) return std::nullopt;
      // Dates and times are returned as plain integers, the form FormatValueInto reads back with
      // ValueInt.
      return core::Value(static_cast<std::int64_t>(d->value));
    }
    case core::Picture::Kind::kTime: {
      auto t = core::DeformatTime(text, picture);
      if (!t) return std::nullopt;
      return core::Value(static_cast<std::int64_t>(t->value));
    }
    case core::Picture::Kind::kString:
      // The typed text is cut to the same width that FormatValueInto shows, so no more is stored
      // than the field displays.
      if (pic.width > 0)
        return core::Value(std::string(core::Utf8Prefix(text, static_cast<std::size_t>(pic.width))));
      return core::Value(std::string(text));
    default:
      return core::Value(std::string(text));
  }
}

// Words the refusal of a typed text according to the kind of the field's picture. It parses a
// number again to tell a text that is no number from a number that was refused for its size.
std::string InvalidEntryText(const Control& c, std::string_view typed, std::string_view label) {
  const std::string quoted = "\"" + std::string(typed) + "\"";
  const std::string field(label);
  const core::Picture pic = core::Picture::Parse(c.picture);
  auto example = [&] {
    // The example goes through the field's own picture, so the user sees the layout the field
    // expects: today's date, or 14:30 for a time.
    return core::Clip(FormatValue(
        core::Value(static_cast<std::int64_t>(
            pic.kind == core::Picture::Kind::kDate ? core::Today().value : core::MakeTime(14, 30).value)),
        pic));
  };
  switch (pic.kind) {
    case core::Picture::Kind::kDate:
      return quoted + " is not a valid date for " + field + ".|Type a date such as " + example() + ".";
    case core::Picture::Kind::kTime:
      return quoted + " is not a valid time for " + field + ".|Type a time such as " + example() + ".";
    case core::Picture::Kind::kNumber: {
      const std::optional<core::Decimal> number = core::DeformatNumber(core::WithoutSuffix(typed, pic));
      if (!number) return quoted + " is not a number: " + field + " takes a number.";
      // From here on the text did parse as a number. For a spin the message names the range that
      // Update checks.
      if (c.kind == ControlKind::kSpin) {
        return quoted + " is outside what " + field + " takes: a number from " + std::to_string(c.rangeLow) +
               " to " + std::to_string(c.rangeHigh) + ".";
      }
      // Outside a spin, Update refuses a readable number only when the binding throws while
      // storing it, so the message speaks of size.
      return quoted + " is too large for " + field + ".";
    }
    default:
      return quoted + " is not a valid value for " + field + ".";
  }
}

// Finds a name for the field to use in messages: the text of the prompt created just before it,
// else its tip, else its equate.
std::string Window::FieldLabel(int id) const {
  const Control& c = Ctl(id);
  std::string label;
  // The test for id above 1 keeps Ctl from being asked for control 0, which would throw.
  if (id > 1 && Ctl(id - 1).kind == ControlKind::kPrompt) label = StripAccessKey(Ctl(id - 1).text);
  while (!label.empty() && (label.back() == ':' || label.back() == ' ')) label.pop_back();
  // Also reached when the prompt held nothing but colons and blanks. A leading question mark is
  // dropped from the equate, so "?Name" reads "Name".
  if (label.empty()) label = c.tip.empty() ? c.equate.substr(c.equate.rfind('?') == 0 ? 1 : 0) : c.tip;
  return label;
}

// Controls and alerts are copied, so changes to the window leave the definition alone. The address
// of def is kept as well, so the definition has to live as long as def_ is used. takesKeys_ is
// indexed by control id and therefore has one slot more than there are controls, slot 0 standing
// for no control.
Window::Window(const WindowDef& def)
    : title(def.title),
      at(def.at),
      font(def.font),
      icon(def.icon),
      timer(def.timer),
      helpTopic(def.helpTopic),
      name_(def.name),
      def_(&def),
      controls_(def.controls),
      alerts_(def.alerts),
      takesKeys_(def.controls.size() + 1, false) {}

// Ignores case and returns 0 when nothing matches. An empty name would match the first control
// without an equate, a destroyed one for instance, so CreateControl tests for an empty name before
// calling.
int Window::Find(std::string_view equate) const {
  for (const auto& c : controls_) {
    if (c.equate.size() == equate.size() && LowerCopy(c.equate) == LowerCopy(equate)) return c.id;
  }
  return 0;
}

// For callers that need the control to exist: a missing name throws here, where Find would return
// 0.
int Window::Id(std::string_view equate) const {
  int id = Find(equate);
  if (id == 0) throw std::out_of_range("window " + name_ + " has no control " + std::string(equate));
  return id;
}

// Maps an id to its place in the list, id 1 being index 0. Id 0 is refused like any other id out
// of range, so loops that climb through parents must stop at 0 before calling this.
Control& Window::Ctl(int id) {
  if (id < 1 || id > ControlCount()) {
    throw std::out_of_range("window " + name_ + " has no control number " + std::to_string(id));
  }
  return controls_[static_cast<std::size_t>(id - 1)];
}

const Control& Window::Ctl(int id) const {
  // The cast only shares the range check; the other overload changes nothing in the window.
  return const_cast<Window*>(this)->Ctl(id);
}

// Appends the control and returns its new id. References obtained from Ctl may not survive the
// call, as the list can move when it grows; take them again from the id.
int Window::CreateControl(Control control) {
  // Any id the caller put in is overwritten, because Ctl relies on the id being the position plus
  // one.
  control.id = ControlCount() + 1;
  if (!control.equate.empty() && Find(control.equate)) {
    throw std::invalid_argument("window " + name_ + " already has a control " + control.equate);
  }
  controls_.push_back(std::move(control));
  takesKeys_.resize(controls_.size() + 1, false);
  Touch();
  return controls_.back().id;
}

// The slot stays in the list so that the ids of later controls keep their meaning. The emptied
// equate is the mark of a destroyed control that Children, CanFocus, DefaultButton and
// CheckReachable look for.
void Window::DestroyControl(int id) {
  Control& c = Ctl(id);
  c.equate.clear();
  // Controls lying inside this one become unreachable too, since IsVisible and IsEnabled climb
  // through the parents.
  c.hidden = true;
  c.disabled = true;
  c.binding.reset();
  c.use.clear();
  if (focus_ == id) focus_ = 0;
  // Events already waiting for the control are dropped, so no handler is called for something that
  // no longer exists.
  std::erase_if(queue_, [id](const Event& e) { return e.control == id; });
  Touch();
}

std::vector<int> Window::Children(int id) const {
  std::vector<int> out;
  for (const auto& c : controls_) {
    // Only direct children are listed, and those without an equate, such as destroyed ones, are
    // left out.
    if (c.parent == id && !c.equate.empty()) out.push_back(c.id);
  }
  return out;
}

// --- values ---

int Window::Bind(std::string_view use, BindingPtr binding) {
  // Gives one binding to every control whose use name matches, ignoring case, and returns how many
  // there were; 0 means the name is not used. The screens are not refreshed until Display is
  // called.
  int n = 0;
  const std::string key = LowerCopy(use);
  for (auto& c : controls_) {
    if (!c.use.empty() && LowerCopy(c.use) == key) {
      c.binding = binding;
      ++n;
    }
  }
  Touch();
  return n;
}

void Window::BindControl(int id, BindingPtr binding) {
  Ctl(id).binding = std::move(binding);
  Touch();
}

void Window::BindRemaining() {
  // Controls sharing a use name share one value, as they would share one variable.
  for (auto& c : controls_) {
    // With two unbound controls using the same name, the first makes the binding and Bind hands it
    // to both; the second is then found bound and skipped.
    if (c.use.empty() || c.binding) continue;
    auto shared = std::make_shared<ValueBinding>();
    Bind(c.use, shared);
  }
}

std::string Window::FormatFor(const Control& c, const core::Value& v) const {
  return FormatValue(v, c.picture);
}

// Brings the screen state in line with the bound value; id 0 does so for each bound control.
// Depending on the kind, the value lands in the screen text, in the selected number, or in both.
void Window::Display(int id) {
  if (id == 0) {
    for (const auto& c : controls_) {
      if (c.binding) Display(c.id);
    }
    return;
  }
  Control& c = Ctl(id);
  if (!c.binding) return;
  const core::Value v = c.binding->Get();
  switch (c.kind) {
    case ControlKind::kCheck:
      // A check box keeps "1" for ticked and an empty text for clear, whatever its true and false
      // values are; Update translates back.
      c.screen = SameValueText(ValueText(v), c.trueValue) ? "1" : "";
      break;
    case ControlKind::kOption:
      c.screen = ValueText(v);
      break;
    case ControlKind::kDropList: {
      if (c.list) break;  // items from a file: the drop list's owner shows the chosen one
      const std::string text = ValueText(v);
      // Selected counts from 1 and 0 means no match. With item values A, B, C and a value of B,
      // the loop stops at index 1 and sets 2.
      c.selected = 0;
      c.screen.clear();
      for (std::size_t i = 0; i < c.from.size(); ++i) {
        if (SameValueText(c.from[i].value, text)) {
          c.selected = static_cast<int>(i) + 1;
          c.screen = c.from[i].text;
          break;
        }
      }
      // The value itself is shown only when there are no items at all; with items but no match the
      // control stays blank.
      if (c.selected == 0 && c.from.empty()) c.screen = FormatFor(c, v);
      break;
    }
    case ControlKind::kProgress:
    case ControlKind::kSheet:
      c.selected = static_cast<int>(ValueInt(v));
      break;
    case ControlKind::kList:
      break;
    default: {
      std::string text = FormatFor(c, v);
      if (c.edited) {
        // The user is typing in the control: what is typed stays, unless the value changed since
        // the window last showed it (the procedure set another value).
        if (text == c.shown) break;
        // An example: the field showed "5", the user has typed "7", and the procedure then sets 9.
        // The new text "9" differs from the remembered "5", so the typing gives way to it.
        c.edited = false;
      }
      c.screen = std::move(text);
      break;
    }
  }
  Touch();
}

// Stores what the control shows into its binding. False means that the text could not be read or
// stored and the binding did not take it; a control without a binding has nothing to store and
// counts as accepted.
bool Window::Update(int id) {
  Control& c = Ctl(id);
  if (!c.binding) return true;
  switch (c.kind) {
    case ControlKind::kCheck:
      c.binding->Set(TextToStored(c.screen.empty() ? c.falseValue : c.trueValue));
      return true;
    case ControlKind::kOption:
      c.binding->Set(TextToStored(c.screen));
      return true;
    case ControlKind::kDropList:
      // The stored value is the item's value, not its text. With items present but none selected
      // the binding is left alone; without items the shown text itself is stored.
      if (c.selected >= 1 && c.selected <= static_cast<int>(c.from.size())) {
        c.binding->Set(TextToStored(c.from[static_cast<std::size_t>(c.selected - 1)].value));
      } else if (c.from.empty()) {
        c.binding->Set(c.screen);
      }
      return true;
    case ControlKind::kProgress:
    case ControlKind::kSheet:
      c.binding->Set(static_cast<std::int64_t>(c.selected));
      return true;
    // These kinds have no input of their own to store, so there is nothing that could be refused.
    case ControlKind::kList:
    case ControlKind::kString:
    case ControlKind::kPrompt:
    case ControlKind::kButton:
      return true;
    default: {
      // What the user typed takes the control's case rule, however it is taken: Tab or Enter, a
      // key the procedure handles itself (the editors of edit in place), the final accept pass.
      if (c.edited) ApplyCase(c, c.screen);
      auto v = DeformatValue(c.screen, c.picture);
      // The control stays marked as edited, so Display goes on protecting the typed text while the
      // user corrects it.
      if (!v) return false;
      // A spin takes only values within its range: anything else is refused, never wrapped.
      if (c.kind == ControlKind::kSpin && !std::holds_alternative<std::monostate>(*v) &&
          !std::holds_alternative<std::string>(*v)) {
        const core::Value low = static_cast<std::int64_t>(c.rangeLow);
        const core::Value high = static_cast<std::int64_t>(c.rangeHigh);
        if (core::CompareValues(*v, low) < 0 || core::CompareValues(*v, high) > 0) return false;
      }
      // A text the user left alone shows the value as it stands: the value is stored as it was,
      // not as the picture shows it (a weight of 0.298 shown with 2 places, a text shown cut).
      if (!c.edited) {
        // The comparison matters because a screen can change without typing: UserChoose puts a
        // combo's item there and clears edited. That text no longer equals the formatted current
        // value and so is stored from the screen.
        core::Value current = c.binding->Get();
        if (c.screen == FormatFor(c, current)) v = std::move(current);
      }
      // A value can be readable and still not fit its target; these two exceptions from the
      // binding become an ordinary refusal.
      try {
        c.binding->Set(*v);
      } catch (const core::DecimalOverflow&) {
        return false;
      } catch (const std::out_of_range&) {
        return false;
      }
      // Taken: the control shows the value as stored (rounded, cut, formatted) from now on.
      c.edited = false;
      Display(id);
      return true;
    }
  }
}

// Stores the editable controls without posting events. Results are not looked at, so a refused
// text simply remains in its control, while AcceptTyped would report it with a Rejected event.
void Window::UpdateAll() {
  for (const auto& c : controls_) {
    if (c.binding && IsEditable(c.kind)) Update(c.id);
  }
}

// Reads the binding, so text typed but not yet accepted does not show up here. Without a binding
// the screen text is the value.
core::Value Window::Value(int id) const {
  const Control& c = Ctl(id);
  if (c.binding) return c.binding->Get();
  return c.screen;
}

void Window::SetValue(int id, const core::Value& value) {
  Control& c = Ctl(id);
  // A control without a binding receives one of its own; otherwise the value would have no place
  // to stay and Display would do nothing.
  if (!c.binding) c.binding = std::make_shared<ValueBinding>();
  c.binding->Set(value);
  Display(id);
}

// --- properties ---

void Window::Hide(int id) {
  Ctl(id).hidden = true;
  Touch();
}
void Window::Unhide(int id) {
  Ctl(id).hidden = false;
  Touch();
}
void Window::Enable(int id) {
  Ctl(id).disabled = false;
  Touch();
}
void Window::Disable(int id) {
  Ctl(id).disabled = true;
  Touch();
}
void Window::SetText(int id, std::string text) {
  Ctl(id).text = std::move(text);
  Touch();
}

// A control is visible when neither it nor anything it lies in is hidden, and when each tab around
// it is the chosen one. The climb ends at parent 0.
bool Window::IsVisible(int id, bool ignoreTabs) const {
  for (int cur = id; cur != 0;) {
    const Control& c = Ctl(cur);
    if (c.hidden) return false;
    // The tab itself is exempt, as an unchosen tab must still be clickable. For a field on tab 1
    // of a sheet whose selected is 2, the numbers differ and the field is not visible.
    if (c.kind == ControlKind::kTab && cur != id && !ignoreTabs) {
      const Control& sheet = Ctl(c.parent);
      if (TabNumber(cur) != sheet.selected) return false;
    }
    cur = c.parent;
  }
  return true;
}

bool Window::IsEnabled(int id) const {
  for (int cur = id; cur != 0; cur = Ctl(cur).parent) {
    if (Ctl(cur).disabled) return false;
  }
  return true;
}

int Window::TabOf(int id) const {
  // The climb starts at the parent, so a tab is not reported as lying on itself; the nearest
  // enclosing tab is returned.
  for (int cur = Ctl(id).parent; cur != 0; cur = Ctl(cur).parent) {
    if (Ctl(cur).kind == ControlKind::kTab) return cur;
  }
  return 0;
}

// Tabs of a sheet are numbered from 1 in the order of creation. Hidden and destroyed tabs are
// counted too, so the numbers of the others do not shift. A control that is not a tab gives 0.
int Window::TabNumber(int tab) const {
  const Control& t = Ctl(tab);
  int n = 0;
  for (const auto& c : controls_) {
    if (c.parent == t.parent && c.kind == ControlKind::kTab) {
      ++n;
      if (c.id == tab) return n;
    }
  }
  return 0;
}

// Only switches the page: no event is posted and a bound value is not stored, which a user's click
// on the tab does.
void Window::ChooseTab(int sheet, int tabNumber) {
  Control& s = Ctl(sheet);
  if (s.kind != ControlKind::kSheet) throw std::invalid_argument(s.equate + " is not a sheet");
  s.selected = tabNumber;
  Touch();
}

// The number of rows that fit, used as the page size by DefaultListKey. It is at least 1, so a
// page key moves even in a very low list.
int Window::ListRows(int id) const {
  const Control& c = Ctl(id);
  const int h = c.at.height > 0 ? c.at.height : 100;
  // The small addition makes up for floating-point error: a quotient of 8.9999999 counts as 9 rows
  // and is not cut to 8.
  if (c.rowHeight > 0) return std::max(1, static_cast<int>((h - c.listChrome) / c.rowHeight + 1e-6));
  const bool header = std::any_of(c.format.columns.begin(), c.format.columns.end(),
                                  [](const ListColumn& col) { return col.hasHeader; });
  return std::max(1, (h - (header ? kListHeaderHeight : 0)) / kListLineHeight);
}

// The first default button in creation order that was not destroyed. Whether it can be pressed
// right now is left to the caller, as UserPressKey does.
int Window::DefaultButton() const {
  for (const auto& c : controls_) {
    if (c.kind == ControlKind::kButton && c.isDefault && !c.equate.empty()) return c.id;
  }
  return 0;
}

// --- focus ---

bool Window::CanFocus(int id) const {
  const Control& c = Ctl(id);
  if (c.equate.empty()) return false;
  switch (c.kind) {
    case ControlKind::kEntry:
    case ControlKind::kText:
    case ControlKind::kButton:
    case ControlKind::kCheck:
    case ControlKind::kRadio:
    case ControlKind::kDropList:
    case ControlKind::kCombo:
    case ControlKind::kSpin:
    case ControlKind::kList:
      break;
    default:
      return false;
  }
  if (c.skip) return false;
  // Anything inside a toolbar or menu, at whatever depth, can be clicked but does not take the
  // focus.
  for (int cur = c.parent; cur != 0; cur = Ctl(cur).parent) {
    const ControlKind k = Ctl(cur).kind;
    if (k == ControlKind::kToolbar || k == ControlKind::kMenu || k == ControlKind::kMenuBar) return false;
  }
  return IsVisible(id) && IsEnabled(id);
}

// Recognised by its text alone, "..." once the access key mark is gone. Tab passes over such a
// button, though a click can still give it the focus.
bool Window::IsLookupButton(int id) const {
  const Control& c = Ctl(id);
  return c.kind == ControlKind::kButton && core::Clip(StripAccessKey(c.text)) == "...";
}

bool Window::InTabOrder(int id) const {
  if (!CanFocus(id) || IsLookupButton(id)) return false;
  const Control& c = Ctl(id);
  // Of the radio buttons in an option only one is a stop; a radio button without a parent counts
  // by itself.
  return c.kind != ControlKind::kRadio || c.parent == 0 || RadioStop(*this, c.parent) == id;
}

int Window::FirstField() const {
  for (const auto& c : controls_) {
    if (InTabOrder(c.id)) return c.id;
  }
  return 0;
}

// Tab or Shift+Tab: accept, then move. A refused text ends the move before anything changes, and
// the Accepted event enters the queue ahead of the Selected one.
void Window::MoveFocus(bool backwards) {
  const int from = focus_;
  if (!AcceptFocused()) return;
  const int next = NextField(from, backwards);
  if (next && next != from) {
    focus_ = next;
    ++focusGiven_;
    // The mark lets Select withdraw this event if the handling of the accepted value sends the
    // user to another control.
    leaving_ = true;
    Post(EventKind::kSelected, next);
    leaving_ = false;
  }
}

// Walks the controls in a circle. With 5 controls, forward from 5 leads to 1, and backwards from 1
// or 0 leads to 5. At most one full round is made; if nothing can take the focus, from is
// returned, which MoveFocus takes as no move.
int Window::NextField(int from, bool backwards) const {
  const int n = ControlCount();
  if (n == 0) return 0;
  int cur = from;
  for (int i = 0; i < n; ++i) {
    cur = backwards ? (cur <= 1 ? n : cur - 1) : (cur >= n ? 1 : cur + 1);
    if (InTabOrder(cur)) return cur;
  }
  return from;
}

// The way for handling code to send the user to a control. It overrides moves already under way,
// whereas UserFocus stands for the user's own move and accepts typed text first.
void Window::Select(int id) {
  if (id == 0) return;
  // Choosing a control ends a running accept pass: its remaining events go, including the
  // Completed one, so the pass does not finish while the user is sent back to a field.
  if (acceptAll) CancelAcceptAll();
  // A key that left a field moves on only when the field's handling chose no control itself.
  std::erase_if(queue_, [](const Event& e) { return e.leaving; });
  // Show the tabs the control lies on.
  for (int cur = Ctl(id).parent; cur != 0; cur = Ctl(cur).parent) {
    const Control& c = Ctl(cur);
    // With nested sheets each level is switched, since IsVisible requires every tab around the
    // control to be chosen.
    if (c.kind == ControlKind::kTab) Ctl(c.parent).selected = TabNumber(cur);
  }
  focus_ = id;
  ++focusGiven_;
  Post(EventKind::kSelected, id);
}

// --- alerts ---

void Window::Alert(KeyCode key) {
  if (std::find(alerts_.begin(), alerts_.end(), key) == alerts_.end()) alerts_.push_back(key);
}
void Window::Alert(int id, KeyCode key) {
  auto& a = Ctl(id).alerts;
  if (std::find(a.begin(), a.end(), key) == a.end()) a.push_back(key);
}
void Window::Unalert(KeyCode key) {
  std::erase(alerts_, key);
}
void Window::Unalert(int id, KeyCode key) {
  std::erase(Ctl(id).alerts, key);
}

// A key counts when the window or the control has it alerted; with id 0 only the window's list is
// searched.
bool Window::IsAlerted(int id, KeyCode key) const {
  auto alerted = [this, id](KeyCode k) {
    if (std::find(alerts_.begin(), alerts_.end(), k) != alerts_.end()) return true;
    if (id == 0) return false;
    const auto& a = Ctl(id).alerts;
    return std::find(a.begin(), a.end(), k) != a.end();
  };
  // An alert on kAnySymbol covers each symbol key, so the list is searched a second time for it.
  // The first test avoids repeating the same search when that is the key asked about.
  return alerted(key) || (key != key::kAnySymbol && IsSymbolKey(key) && alerted(key::kAnySymbol));
}

void Window::SetTakesKeys(int id, bool takes) {
  // Called for its range check alone: an unknown id throws here before it can index takesKeys_.
  Ctl(id);
  takesKeys_[static_cast<std::size_t>(id)] = takes;
}

bool Window::TakesKeys(int id) const {
  return id > 0 && static_cast<std::size_t>(id) < takesKeys_.size() &&
         takesKeys_[static_cast<std::size_t>(id)];
}

// --- events ---

void Window::Post(const Event& e) {
  queue_.push_back(e);
  // The mark goes on the queued copy, so callers need not set it themselves. It is raised only
  // around the posts that follow from leaving a field.
  if (leaving_) queue_.back().leaving = true;
  Touch();
}

void Window::Post(EventKind kind, int control) {
  Post(FieldEvent(kind, control, 0));
}

Event Window::Take() {
  // The queue must hold an event: front and pop_front are undefined on an empty one. Events come
  // out in the order they were posted.
  Event e = queue_.front();
  queue_.pop_front();
  return e;
}

// Queues an Accepted event for each editable control the user could reach, then one Completed
// event. Tabs are ignored in the visibility test, so fields on pages not currently shown take part
// as well.
void Window::StartAcceptAll() {
  acceptAll = true;
  for (const auto& c : controls_) {
    if (IsEditable(c.kind) && !c.equate.empty() && IsVisible(c.id, true) && IsEnabled(c.id)) {
      queue_.push_back(FieldEvent(EventKind::kAccepted, c.id, -1));  // key -1 marks the events of the pass
    }
  }
  // Being last, it is reached only after the handling of the fields; a Select on the way removes
  // it through CancelAcceptAll.
  queue_.push_back(FieldEvent(EventKind::kCompleted, 0, -1));
  Touch();
}

void Window::CancelAcceptAll() {
  acceptAll = false;
  std::erase_if(queue_, [](const Event& e) {
    // The key tells the pass apart from the user's own actions: an Accepted event from typing or
    // clicking has key 0 and stays in the queue.
    return e.key == -1 && (e.kind == EventKind::kAccepted || e.kind == EventKind::kCompleted);
  });
}

// --- user actions ---

void Window::CheckReachable(int id, const char* action) const {
  const Control& c = Ctl(id);
  // Tested first because a destroyed control is also hidden and has no name left to put in the
  // message.
  if (c.equate.empty()) throw UserActionError(std::string("cannot ") + action + ": control was destroyed");
  if (!IsVisible(id))
    throw UserActionError(std::string("cannot ") + action + " " + c.equate + ": it is hidden");
  if (!IsEnabled(id))
    throw UserActionError(std::string("cannot ") + action + " " + c.equate + ": it is disabled");
}

void Window::ApplyCase(Control& c, std::string& text) const {
  // Upper case wins when both rules are set.
  if (c.upper) {
    text = core::Upper(text);
  } else if (c.capitalise) {
    text = CapitaliseWords(text);
  }
}

void Window::UserFocus(int id) {
  CheckReachable(id, "focus");
  // Focusing the control that already has the focus neither accepts its text nor posts an event.
  if (focus_ == id) return;
  // Leaving a control accepts what was typed into it first; a refused text keeps the focus. A
  // Cancel button takes the focus without: it leaves, it does not keep what was typed.
  if (!Ctl(id).cancels && !AcceptFocused()) return;
  // Any Accepted event for the old field is already queued, so its handling comes first and can
  // still withdraw this Selected event by choosing a control.
  focus_ = id;
  leaving_ = true;
  Post(EventKind::kSelected, id);
  leaving_ = false;
}

// Types and accepts in one action, whereas UserEdit leaves the text pending until something
// accepts it. The checks come before the focus moves, so an impossible action leaves the window
// unchanged.
void Window::UserType(int id, std::string_view text) {
  Control& c = Ctl(id);
  if (!TakesTyping(c.kind)) {
    throw UserActionError("cannot type into " + c.equate + ": it is a " + ControlKindName(c.kind));
  }
  CheckReachable(id, "type into");
  if (c.readOnly) throw UserActionError("cannot type into " + c.equate + ": it is read-only");
  UserFocus(id);
  UserEdit(id, text);
  AcceptTyped(id);
}

void Window::UserEdit(int id, std::string_view text) {
  Control& c = Ctl(id);
  if (!TakesTyping(c.kind)) {
    throw UserActionError("cannot type into " + c.equate + ": it is a " + ControlKindName(c.kind));
  }
  if (!c.edited) {
    // Remembers the text from before the first edit; Display compares against it. Edits to "7" and
    // then "72" over a shown "5" both leave "5" here.
    c.shown = c.screen;
    c.edited = true;
  }
  // The given text replaces the whole content; it is not added to what was there.
  c.screen.assign(text);
}

// Applies the case rule, matches a combo's items, stores the value and posts the outcome. False
// means refused, which callers use to keep the focus where it is.
bool Window::AcceptTyped(int id) {
  Control& c = Ctl(id);
  std::string value = c.screen;
  ApplyCase(c, value);
  c.screen = value;
  if (c.kind == ControlKind::kCombo) {
    c.selected = 0;
    for (std::size_t i = 0; i < c.from.size(); ++i) {
      // The search runs to the end, so of several equal items the last is selected. Text that
      // matches no item is allowed and leaves selected at 0.
      if (core::CompareText(c.from[i].text, value) == 0) c.selected = static_cast<int>(i) + 1;
    }
  }
  if (!Update(id)) {
    // Refused by the picture: the typed text stays for the user to correct, and the event carries it.
    Event rejected = FieldEvent(EventKind::kRejected, id, 0);
    rejected.text = value;
    Post(rejected);
    return false;
  }
  // Update returns early for a control without a binding and leaves the mark set, so it is cleared
  // here for that case.
  c.edited = false;
  if (c.kind == ControlKind::kSpin) Post(EventKind::kNewSelection, id);
  Event accepted = FieldEvent(EventKind::kAccepted, id, 0);
  // The event carries the text as typed, after the case rule. The screen may differ by now: "5" in
  // the event, "5.00" in the control.
  accepted.text = std::move(value);
  Post(accepted);
  return true;
}

// True means that the focus may leave, either because nothing is pending or because the text was
// taken.
bool Window::AcceptFocused() {
  if (focus_ == 0) return true;
  const Control& c = Ctl(focus_);
  if (!c.edited || c.readOnly || !TakesTyping(c.kind)) return true;
  return AcceptTyped(focus_);
}

void Window::UserClick(int id) {
  Control& c = Ctl(id);
  CheckReachable(id, "click");
  switch (c.kind) {
    case ControlKind::kButton:
    case ControlKind::kItem:
    case ControlKind::kRegion:
    case ControlKind::kImage:
      // A clicked button takes the focus only when it is able to, and no Selected event is posted
      // for it.
      if (c.kind == ControlKind::kButton && CanFocus(id)) focus_ = id;
      Post(EventKind::kAccepted, id);
      return;
    case ControlKind::kCheck:
      if (CanFocus(id)) focus_ = id;
      c.screen = c.screen.empty() ? "1" : "";
      Update(id);
      Post(EventKind::kAccepted, id);
      return;
    // The option around the button owns the value and receives the event; the radio button only
    // supplies its radioValue and takes the focus. A radio button without a parent cannot be
    // clicked, as Ctl throws for id 0.
    case ControlKind::kRadio: {
      Control& option = Ctl(c.parent);
      if (!IsEnabled(option.id))
        throw UserActionError("cannot click " + c.equate + ": its option is disabled");
      focus_ = id;
      option.screen = c.radioValue;
      Update(option.id);
      Post(EventKind::kAccepted, option.id);
      return;
    }
    case ControlKind::kTab: {
      Control& sheet = Ctl(c.parent);
      Event changing;
      changing.kind = EventKind::kTabChanging;
      changing.control = sheet.id;
      // The event is queued before the switch but read after it: by the time a handler takes it,
      // the sheet already has the new tab selected.
      Post(changing);
      sheet.selected = TabNumber(id);
      if (sheet.binding) Update(sheet.id);
      Post(EventKind::kNewSelection, sheet.id);
      return;
    }
    default:
      throw UserActionError("cannot click " + c.equate + ": a " + ControlKindName(c.kind) +
                            " is not clicked");
  }
}

void Window::UserChoose(int id, int item) {
  Control& c = Ctl(id);
  if (c.kind != ControlKind::kDropList && c.kind != ControlKind::kCombo) {
    throw UserActionError("cannot choose an item of " + c.equate + ": it is not a drop list or combo");
  }
  CheckReachable(id, "choose in");
  // Items come either from a list of rows or from the control's own entries; both are numbered
  // from 1 here and from 0 in their containers.
  const int count = c.list ? c.list->RowCount() : static_cast<int>(c.from.size());
  if (item < 1 || item > count) {
    throw UserActionError("cannot choose item " + std::to_string(item) + " of " + c.equate + ": it has " +
                          std::to_string(count));
  }
  UserFocus(id);
  c.selected = item;
  c.edited = false;  // the chosen item replaces what was typed
  if (c.list) {
    const ListRow& row = c.list->Row(item - 1);
    c.screen = row.cells.empty() ? std::string() : row.cells[0].text;
  } else {
    c.screen = c.from[static_cast<std::size_t>(item - 1)].text;
  }
  // A drop list filled from rows is not stored here: with no entries of its own, Update would put
  // the row's shown text into the binding. Its owner reacts to the events that follow.
  if (!c.list || c.kind == ControlKind::kCombo) Update(id);
  Post(EventKind::kNewSelection, id);
  Post(EventKind::kAccepted, id);
}

void Window::UserChooseText(int id, std::string_view itemText) {
  Control& c = Ctl(id);
  const int count = c.list ? c.list->RowCount() : static_cast<int>(c.from.size());
  for (int i = 1; i <= count; ++i) {
    // The conditional yields a temporary copy, which the const reference keeps alive until the end
    // of the loop step. The first matching item is chosen, and UserChoose then checks the
    // control's kind and whether it can be reached.
    const std::string& t =
        c.list ? (c.list->Row(i - 1).cells.empty() ? std::string() : c.list->Row(i - 1).cells[0].text)
               : c.from[static_cast<std::size_t>(i - 1)].text;
    if (core::CompareText(t, itemText) == 0) {
      UserChoose(id, i);
      return;
    }
  }
  throw UserActionError("cannot choose \"" + std::string(itemText) + "\" in " + c.equate + ": no such item");
}

void Window::UserSelectRow(int id, int row, KeyCode modifiers, int column) {
  Control& c = Ctl(id);
  if (c.kind != ControlKind::kList)
    throw UserActionError("cannot select a row of " + c.equate + ": not a list");
  CheckReachable(id, "select a row of");
  const int count = c.list ? c.list->RowCount() : 0;
  if (row < 1 || row > count) {
    throw UserActionError("cannot select row " + std::to_string(row) + " of " + c.equate + ": it shows " +
                          std::to_string(count) + " rows");
  }
  // Selected is posted only when the focus really moves, and ahead of the NewSelection event.
  if (focus_ != id) {
    focus_ = id;
    Post(EventKind::kSelected, id);
  }
  c.selected = row;
  // Posted even when the row was already selected, unlike in DefaultListKey. The mask lets only
  // modifier bits of the caller's value into the key.
  Post(FieldEvent(EventKind::kNewSelection, id, key::kMouseLeft | (modifiers & kModMask), row, column));
}

void Window::UserDoubleClickRow(int id, int row) {
  // As with a real mouse, the first click selects the row. Then comes either the alert key or
  // Accepted, not both.
  UserSelectRow(id, row);
  if (IsAlerted(id, key::kMouseLeft2)) {
    Post(FieldEvent(EventKind::kAlertKey, id, key::kMouseLeft2, row));
  } else {
    Post(EventKind::kAccepted, id);
  }
}

// Moves the selection of a list that does not handle its own keys, keeping it between 1 and the
// row count. With 10 rows, a page of 4 and row 8 selected, PgDn asks for 12 and gets 10; Up with
// nothing selected gives row 1.
void Window::DefaultListKey(int id, KeyCode k) {
  Control& c = Ctl(id);
  const int count = c.list ? c.list->RowCount() : 0;
  if (count == 0) return;
  int row = c.selected;
  switch (BaseKey(k)) {
    case key::kUp:
      row = std::max(1, row - 1);
      break;
    case key::kDown:
      row = std::min(count, row + 1);
      break;
    case key::kPgUp:
      row = std::max(1, row - ListRows(id));
      break;
    case key::kPgDn:
      row = std::min(count, row + ListRows(id));
      break;
    case key::kHome:
      row = 1;
      break;
    case key::kEnd:
      row = count;
      break;
    default:
      return;
  }
  // A key that cannot move the selection further, such as Down on the last row, posts nothing.
  if (row != c.selected) {
    c.selected = row;
    Post(FieldEvent(EventKind::kNewSelection, id, 0, row));
  }
}

// Tries the possible takers of a key in a fixed order: alerts, keys owned by a control, the
// focused control, then the window's common keys. The first that takes it ends the search, so an
// alerted Esc, for example, does not close the window.
void Window::UserPressKey(KeyCode k) {
  const int id = focus_;
  // A key alerted for the window or the focused control goes to the procedure.
  if (IsAlerted(id, k)) {
    Post(FieldEvent(EventKind::kAlertKey, id, k));
    return;
  }
  // A key that belongs to a control (KEY attribute) presses or selects it.
  for (const auto& c : controls_) {
    if (c.key == k && !c.equate.empty() && IsVisible(c.id) && IsEnabled(c.id)) {
      if (c.kind == ControlKind::kButton || c.kind == ControlKind::kItem || c.kind == ControlKind::kCheck ||
          c.kind == ControlKind::kRadio || c.kind == ControlKind::kTab) {
        // A button's key presses it without taking the focus from where the user types.
        const int keep = focus_;
        UserClick(c.id);
        // UserClick may have moved the focus to the pressed control, so the earlier focus is put
        // back.
        focus_ = keep;
      } else {
        Select(c.id);
      }
      return;
    }
  }
  const Control* fc = id ? &Ctl(id) : nullptr;
  // Shift+Enter in a multi-line text is a line break, typed by the control itself.
  if (fc && fc->kind == ControlKind::kText && !fc->singleLine && !fc->readOnly &&
      k == (kShiftMod | key::kEnter)) {
    // No event is posted; the key waits in a list of its own together with the id of the control
    // it is meant for.
    editKeys_.push_back({id, k});
    Touch();
    return;
  }
  // Lists of browses take every other key themselves; Tab and Shift+Tab still move the focus and
  // Esc closes the window, as from any other control.
  if (fc && fc->kind == ControlKind::kList) {
    if (TakesKeys(id) && k != key::kTab && k != (kShiftMod | key::kTab) && k != key::kEsc) {
      Post(FieldEvent(EventKind::kAlertKey, id, k));
      return;
    }
    switch (BaseKey(k)) {
      case key::kUp:
      case key::kDown:
      case key::kPgUp:
      case key::kPgDn:
      case key::kHome:
      case key::kEnd:
        DefaultListKey(id, k);
        return;
      default:
        break;
    }
  }
  // The arrow keys move through the radio buttons of an option, choosing each (round from the last
  // to the first), as Tab stops at the option only once.
  if (fc && fc->kind == ControlKind::kRadio && fc->parent != 0) {
    const KeyCode b = BaseKey(k);
    // With Shift, Ctrl or another modifier held, the arrows are not taken here.
    if ((k & kModMask) == 0 && (b == key::kUp || b == key::kDown || b == key::kLeft || b == key::kRight)) {
      std::vector<int> group;
      for (const auto& c : controls_) {
        if (c.parent == fc->parent && c.kind == ControlKind::kRadio && CanFocus(c.id)) group.push_back(c.id);
      }
      const auto here = std::find(group.begin(), group.end(), id);
      if (here == group.end() || group.size() < 2) return;
      const auto n = static_cast<std::ptrdiff_t>(group.size());
      // One step back is written as n - 1 steps forward, which avoids a negative index. In a group
      // of 3, Up on the first button gives (0 + 2) % 3 = 2, the last one.
      const std::ptrdiff_t step = b == key::kUp || b == key::kLeft ? n - 1 : 1;
      UserClick(group[static_cast<std::size_t>(((here - group.begin()) + step) % n)]);
      return;
    }
  }
  switch (k) {
    case key::kTab:
    case kShiftMod | key::kTab:
      MoveFocus(k != key::kTab);
      return;
    case key::kEnter: {
      // A focused button takes Enter for itself, ahead of the window's default button.
      if (fc && fc->kind == ControlKind::kButton) {
        UserClick(id);
        return;
      }
      if (int def = DefaultButton(); def && IsVisible(def) && IsEnabled(def)) {
        // What was typed is accepted first; the button is pressed unless that handling selects a
        // control.
        if (!AcceptFocused()) return;
        // The button's Accepted event is marked as leaving, so a Select made while the typed value
        // is handled removes it and the button has no effect.
        leaving_ = true;
        UserClick(def);
        leaving_ = false;
        return;
      }
      // Without a usable default button Enter works like Tab.
      MoveFocus(false);
      return;
    }
    case key::kSpace:
      if (fc && (fc->kind == ControlKind::kCheck || fc->kind == ControlKind::kButton)) UserClick(id);
      return;
    case key::kEsc:
      UserClose();
      return;
    case key::kF1:
      // F1 presses the first reachable control whose stdAction is "help"; without one the key does
      // nothing.
      for (const auto& c : controls_) {
        if (c.stdAction == "help" && IsVisible(c.id) && IsEnabled(c.id)) {
          UserClick(c.id);
          return;
        }
      }
      return;
    default:
      return;
  }
}

void Window::UserHeaderClick(int id, int column, KeyCode modifiers) {
  Control& c = Ctl(id);
  if (c.kind != ControlKind::kList)
    throw UserActionError("cannot click a header of " + c.equate + ": not a list");
  CheckReachable(id, "click a header of");
  if (column < 1 || column > static_cast<int>(c.format.columns.size())) {
    throw UserActionError(c.equate + " has no column " + std::to_string(column));
  }
  // Only reports the click: the list is left as it is, and row 0 says that no row is concerned.
  // Columns count from 1.
  Post(FieldEvent(EventKind::kHeaderPressed, id, key::kMouseLeft | (modifiers & kModMask), 0, column));
}

void Window::UserHeaderDividerDoubleClick(int id, int column) {
  Control& c = Ctl(id);
  if (c.kind != ControlKind::kList) throw UserActionError(c.equate + " is not a list");
  CheckReachable(id, "double-click a divider of");
  if (column < 1 || column > static_cast<int>(c.format.columns.size())) {
    throw UserActionError(c.equate + " has no column " + std::to_string(column));
  }
  Post(FieldEvent(EventKind::kHeaderDivider, id, key::kMouseLeft2, 0, column));
}

void Window::UserRightClick(int id, int row) {
  CheckReachable(id, "right-click");
  Control& c = Ctl(id);
  // The row is selected first, so a handler of the alert key already finds the clicked row
  // selected.
  if (c.kind == ControlKind::kList && row > 0) UserSelectRow(id, row);
  if (IsAlerted(id, key::kMouseRight)) {
    Post(FieldEvent(EventKind::kAlertKey, id, key::kMouseRight, row));
  }
}

void Window::UserDragDrop(int source, int sourceRow, int target, int targetRow, KeyCode modifiers) {
  Control& s = Ctl(source);
  Control& t = Ctl(target);
  CheckReachable(source, "drag from");
  CheckReachable(target, "drop on");
  std::string id;
  // The source's order decides: if it drags "a" and "b" and the target accepts "b" and "a", the
  // drag runs as "a".
  for (const auto& d : s.dragIds) {
    if (std::find(t.dropIds.begin(), t.dropIds.end(), d) != t.dropIds.end()) {
      id = d;
      break;
    }
  }
  if (id.empty()) throw UserActionError(t.equate + " does not accept what " + s.equate + " drags");
  if (s.kind == ControlKind::kList && sourceRow > 0) UserSelectRow(source, sourceRow);
  Event drag;
  drag.kind = EventKind::kDrag;
  drag.control = source;
  drag.dragId = id;
  drag.row = sourceRow;
  // Drag goes to the source before Drop goes to the target, so the source can act first. Both
  // carry the same dragId, and the drop also names the control it came from.
  Post(drag);
  Event drop;
  drop.kind = EventKind::kDrop;
  drop.control = target;
  drop.sourceControl = source;
  drop.dragId = id;
  drop.row = targetRow;
  drop.key = modifiers & kModMask;
  Post(drop);
}

void Window::UserMouseIn(int id) {
  CheckReachable(id, "move the mouse into");
  Post(EventKind::kMouseIn, id);
}
void Window::UserMouseOut(int id) {
  // There is no reachability check here, so leaving is also reported for a control that was hidden
  // while the mouse was over it.
  Post(EventKind::kMouseOut, id);
}

void Window::UserScroll(int id, EventKind kind, int percent) {
  CheckReachable(id, "scroll");
  // The percentage travels in the row field of the event.
  const Event e = FieldEvent(kind, id, 0, percent);
  // A list that takes its own keys gets the scroll event as it is. Otherwise a scroll that matches
  // a key moves the selection through DefaultListKey, and the rest, such as a drag of the scroll
  // bar, is posted.
  if (TakesKeys(id)) {
    Post(e);
    return;
  }
  if (const KeyCode k = ScrollKey(kind)) {
    DefaultListKey(id, k);
  } else {
    Post(e);
  }
}

void Window::UserClose() {
  // Closing is only requested; whoever takes the event decides what happens next.
  Post(EventKind::kCloseWindow);
}
void Window::CloseDown() {
  Post(EventKind::kCloseDown);
}
void Window::TimerTick() {
  Post(EventKind::kTimer);
}

void Window::UserResize(int width, int height, bool isMaximized) {
  at.width = width;
  at.height = height;
  // Size and state are stored before the event is posted, so a handler reads the new values.
  maximized = isMaximized;
  Post(EventKind::kSized);
}

void Window::UserMove(int x, int y) {
  at.x = x;
  at.y = y;
}

// Gives the key that has the same effect as a scroll event, or 0 when there is none, which
// UserScroll takes as the sign to post the event itself.
KeyCode ScrollKey(EventKind kind) {
  static constexpr std::pair<EventKind, KeyCode> kKeys[] = {
      {EventKind::kScrollUp, key::kUp},    {EventKind::kScrollDown, key::kDown},
      {EventKind::kPageUp, key::kPgUp},    {EventKind::kPageDown, key::kPgDn},
      {EventKind::kScrollTop, key::kHome}, {EventKind::kScrollBottom, key::kEnd}};
  for (const auto& [event, code] : kKeys) {
    if (event == kind) return code;
  }
  return 0;
}

const char* EventName(EventKind kind) {
  // There is no default label, so a compiler that warns about unhandled enum values can point out
  // a kind added without a name. A value outside the enum ends at the question mark below.
  switch (kind) {
    case EventKind::kNone:
      return "None";
    case EventKind::kAccepted:
      return "Accepted";
    case EventKind::kSelected:
      return "Selected";
    case EventKind::kNewSelection:
      return "NewSelection";
    case EventKind::kRejected:
      return "Rejected";
    case EventKind::kAlertKey:
      return "AlertKey";
    case EventKind::kDrag:
      return "Drag";
    case EventKind::kDrop:
      return "Drop";
    case EventKind::kHeaderPressed:
      return "HeaderPressed";
    case EventKind::kHeaderDivider:
      return "HeaderDivider";
    case EventKind::kMouseIn:
      return "MouseIn";
    case EventKind::kMouseOut:
      return "MouseOut";
    case EventKind::kScrollUp:
      return "ScrollUp";
    case EventKind::kScrollDown:
      return "ScrollDown";
    case EventKind::kPageUp:
      return "PageUp";
    case EventKind::kPageDown:
      return "PageDown";
    case EventKind::kScrollTop:
      return "ScrollTop";
    case EventKind::kScrollBottom:
      return "ScrollBottom";
    case EventKind::kScrollDrag:
      return "ScrollDrag";
    case EventKind::kTabChanging:
      return "TabChanging";
    case EventKind::kOpenWindow:
      return "OpenWindow";
    case EventKind::kCloseWindow:
      return "CloseWindow";
    case EventKind::kCloseDown:
      return "CloseDown";
    case EventKind::kGainFocus:
      return "GainFocus";
    case EventKind::kLoseFocus:
      return "LoseFocus";
    case EventKind::kTimer:
      return "Timer";
    case EventKind::kSized:
      return "Sized";
    case EventKind::kMoved:
      return "Moved";
    case EventKind::kCompleted:
      return "Completed";
    case EventKind::kUser:
      return "User";
  }
  return "?";
}

}  // namespace plr::ui
