/*
 * Runs windows from a prepared list of steps instead of a person. The builder calls only append
 * steps; nothing happens until a window asks for input or a message, menu or dialog asks for an
 * answer. Both kinds of request consume the same list through one shared index, so the steps must
 * stand in the exact order in which the program will ask. Window openings and closings keep a
 * stack used to say who is waiting, and a request that does not fit the next step ends the run
 * with an exception carrying the latest log entries.
 */
#include "platform/ui/script_driver.h"

#include <algorithm>
#include <cctype>

namespace plr::ui {
namespace {

// Compares without regard to case, and a "*" on either side matches any name, so a step recorded
// for "*" goes to whichever window waits next.
bool SameName(const std::string& a, const std::string& b) {
  if (a == "*" || b == "*") return true;
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts matter: tolower is undefined for negative values, which a plain char above 127 can
    // be.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Called while the script is being built, so a misspelled key name throws at the line that wrote
// it and not when the step is played.
KeyCode ParseKeyOrThrow(const std::string& name) {
  auto k = ParseKey(name);
  if (!k) throw std::invalid_argument("unknown key name \"" + name + "\" in a script");
  return *k;
}

}  // namespace

// --- building the script ---

ScriptDriver& ScriptDriver::In(std::string windowName) {
  // The name stays in force for the steps added after it until the next call replaces it.
  window_ = std::move(windowName);
  return *this;
}

// Common path of the steps that act on a window. Actions run much later, when the window may have
// only just been opened, so they capture their arguments by value and look up control ids from the
// window they are handed.
ScriptDriver& ScriptDriver::AddWindowStep(std::string description, std::function<void(Window&)> action) {
  if (window_.empty()) throw std::logic_error("script step \"" + description + "\" before any In(window)");
  Step s;
  s.kind = Kind::kWindow;
  s.window = window_;
  s.description = std::move(description);
  s.action = std::move(action);
  steps_.push_back(std::move(s));
  return *this;
}

ScriptDriver& ScriptDriver::Type(std::string equate, std::string text) {
  return AddWindowStep("type \"" + text + "\" into " + equate,
                       [equate, text](Window& w) { w.UserType(w.Id(equate), text); });
}

ScriptDriver& ScriptDriver::Press(std::string equate) {
  return AddWindowStep("press " + equate, [equate](Window& w) { w.UserClick(w.Id(equate)); });
}

ScriptDriver& ScriptDriver::Key(std::string keyName) {
  const KeyCode k = ParseKeyOrThrow(keyName);
  return AddWindowStep("key " + keyName, [k](Window& w) { w.UserPressKey(k); });
}

ScriptDriver& ScriptDriver::Key(KeyCode k) {
  return AddWindowStep("key " + KeyName(k), [k](Window& w) { w.UserPressKey(k); });
}

// The key press itself names no control, so the focus has to be moved first.
ScriptDriver& ScriptDriver::KeyOn(std::string equate, std::string keyName) {
  const KeyCode k = ParseKeyOrThrow(keyName);
  return AddWindowStep("key " + keyName + " on " + equate, [equate, k](Window& w) {
    w.UserFocus(w.Id(equate));
    w.UserPressKey(k);
  });
}

ScriptDriver& ScriptDriver::Focus(std::string equate) {
  return AddWindowStep("focus " + equate, [equate](Window& w) {
    const int id = w.Id(equate);
    w.UserFocus(id);
    // A focus change that produced no event would let WaitForInput go straight on to the next
    // step. Posting a selected event makes it return, so the window gets a turn to react first.
    if (!w.HasEvents()) w.Post(EventKind::kSelected, id);
  });
}

ScriptDriver& ScriptDriver::SelectRow(std::string equate, int row, KeyCode modifiers) {
  return AddWindowStep(
      "select row " + std::to_string(row) + " of " + equate,
      [equate, row, modifiers](Window& w) { w.UserSelectRow(w.Id(equate), row, modifiers); });
}

ScriptDriver& ScriptDriver::ClickCell(std::string equate, int row, int column, KeyCode modifiers) {
  return AddWindowStep(
      "click row " + std::to_string(row) + " column " + std::to_string(column) + " of " + equate,
      [equate, row, column, modifiers](Window& w) { w.UserSelectRow(w.Id(equate), row, modifiers, column); });
}

ScriptDriver& ScriptDriver::DoubleClickRow(std::string equate, int row) {
  return AddWindowStep("double-click row " + std::to_string(row) + " of " + equate,
                       [equate, row](Window& w) { w.UserDoubleClickRow(w.Id(equate), row); });
}

ScriptDriver& ScriptDriver::HeaderClick(std::string equate, int column, KeyCode modifiers) {
  return AddWindowStep(
      "click header " + std::to_string(column) + " of " + equate,
      [equate, column, modifiers](Window& w) { w.UserHeaderClick(w.Id(equate), column, modifiers); });
}

ScriptDriver& ScriptDriver::DividerDoubleClick(std::string equate, int column) {
  return AddWindowStep("double-click the divider after column " + std::to_string(column) + " of " + equate,
                       [equate, column](Window& w) { w.UserHeaderDividerDoubleClick(w.Id(equate), column); });
}

ScriptDriver& ScriptDriver::RightClick(std::string equate, int row) {
  return AddWindowStep("right-click " + equate,
                       [equate, row](Window& w) { w.UserRightClick(w.Id(equate), row); });
}

ScriptDriver& ScriptDriver::Choose(std::string equate, std::string itemText) {
  return AddWindowStep("choose \"" + itemText + "\" in " + equate,
                       [equate, itemText](Window& w) { w.UserChooseText(w.Id(equate), itemText); });
}

ScriptDriver& ScriptDriver::Choose(std::string equate, int item) {
  return AddWindowStep("choose item " + std::to_string(item) + " in " + equate,
                       [equate, item](Window& w) { w.UserChoose(w.Id(equate), item); });
}

ScriptDriver& ScriptDriver::DragDrop(std::string source, int sourceRow, std::string target, int targetRow,
                                     KeyCode modifiers) {
  return AddWindowStep(
      "drag row " + std::to_string(sourceRow) + " of " + source + " to row " + std::to_string(targetRow) +
          " of " + target,
      [=](Window& w) { w.UserDragDrop(w.Id(source), sourceRow, w.Id(target), targetRow, modifiers); });
}

ScriptDriver& ScriptDriver::MouseIn(std::string equate) {
  return AddWindowStep("mouse into " + equate, [equate](Window& w) { w.UserMouseIn(w.Id(equate)); });
}

ScriptDriver& ScriptDriver::MouseOut(std::string equate) {
  return AddWindowStep("mouse out of " + equate, [equate](Window& w) { w.UserMouseOut(w.Id(equate)); });
}

ScriptDriver& ScriptDriver::Scroll(std::string equate, EventKind kind) {
  return AddWindowStep(std::string("scroll ") + EventName(kind) + " on " + equate,
                       [equate, kind](Window& w) { w.UserScroll(w.Id(equate), kind); });
}

ScriptDriver& ScriptDriver::Close() {
  return AddWindowStep("close the window", [](Window& w) { w.UserClose(); });
}

ScriptDriver& ScriptDriver::CloseDown() {
  return AddWindowStep("close-down request", [](Window& w) { w.CloseDown(); });
}

// Adds no step and consumes none: the name is kept in a separate list, which WaitForInput consults
// on each pass for as long as the driver lives.
ScriptDriver& ScriptDriver::Ticking(std::string windowName) {
  ticking_.push_back(std::move(windowName));
  return *this;
}

ScriptDriver& ScriptDriver::Timer() {
  return AddWindowStep("timer", [](Window& w) { w.TimerTick(); });
}

ScriptDriver& ScriptDriver::Do(std::function<void(Window&)> action, std::string description) {
  return AddWindowStep(std::move(description), std::move(action));
}

// Has no action to run. The step is consumed by Closed, and reaching it in WaitForInput means the
// window stayed open, which is a failure.
ScriptDriver& ScriptDriver::ExpectClose(int response) {
  if (window_.empty()) throw std::logic_error("ExpectClose before any In(window)");
  Step s;
  s.kind = Kind::kExpectClose;
  s.window = window_;
  s.number = response;
  s.description = "expect " + window_ + " to close with response " + std::to_string(response);
  steps_.push_back(std::move(s));
  return *this;
}

// Answers carry no window name, so unlike window steps they may be added before any In call and
// fit whichever window is open when the question comes.
ScriptDriver& ScriptDriver::AddAnswer(Step step) {
  steps_.push_back(std::move(step));
  return *this;
}

ScriptDriver& ScriptDriver::Answer(int button) {
  Step s;
  s.kind = Kind::kMessage;
  s.number = button;
  s.description = "answer the next message with button " + std::to_string(button);
  return AddAnswer(std::move(s));
}

// Only the text is set here; a non-empty text makes Message look the button up by caption and
// ignore the number.
ScriptDriver& ScriptDriver::Answer(std::string buttonText) {
  Step s;
  s.kind = Kind::kMessage;
  s.text = buttonText;
  s.description = "answer the next message with \"" + buttonText + "\"";
  return AddAnswer(std::move(s));
}

ScriptDriver& ScriptDriver::ChoosePopup(int item) {
  Step s;
  s.kind = Kind::kPopup;
  s.number = item;
  s.description = "choose item " + std::to_string(item) + " of the next popup menu";
  return AddAnswer(std::move(s));
}

ScriptDriver& ScriptDriver::ChoosePopup(std::string itemText) {
  Step s;
  s.kind = Kind::kPopup;
  s.text = itemText;
  s.description = "choose \"" + itemText + "\" in the next popup menu";
  return AddAnswer(std::move(s));
}

// An empty optional is a valid answer and is handed to the asking code unchanged.
ScriptDriver& ScriptDriver::AnswerFile(std::optional<std::string> path) {
  Step s;
  s.kind = Kind::kFile;
  s.textAnswer = std::move(path);
  s.description = "answer the next file dialog";
  return AddAnswer(std::move(s));
}

ScriptDriver& ScriptDriver::AnswerDate(std::optional<core::Date> date) {
  Step s;
  s.kind = Kind::kDate;
  s.dateAnswer = date;
  s.description = "answer the next calendar";
  return AddAnswer(std::move(s));
}

ScriptDriver& ScriptDriver::AnswerPrinter(std::optional<std::string> printer) {
  Step s;
  s.kind = Kind::kPrinter;
  s.textAnswer = std::move(printer);
  s.description = "answer the next printer choice";
  return AddAnswer(std::move(s));
}

// --- reporting ---

std::string ScriptDriver::Describe(std::size_t index) const {
  if (index >= steps_.size()) return "(no steps left)";
  const Step& s = steps_[index];
  std::string d = "step " + std::to_string(index + 1) + ": " + s.description;
  if (s.kind == Kind::kWindow) d += " in " + s.window;
  return d;
}

std::string ScriptDriver::Remaining() const {
  std::string out;
  for (std::size_t i = next_; i < steps_.size(); ++i) out += Describe(i) + "\n";
  return out;
}

// Describes the window opened last among those still open, which need not be the one a failing
// step was meant for.
std::string ScriptDriver::Waiting() const {
  if (stack_.empty()) return "no window";
  const Window& w = *stack_.back();
  std::string d = "window " + w.name() + " (\"" + w.title + "\")";
  if (w.focus()) d += ", focus on " + w.Ctl(w.focus()).equate;
  return d;
}

// Does not return: it throws ScriptFailure. Callers rely on that, using pointers and leaving
// switch cases without a break after it.
void ScriptDriver::Fail(const std::string& what) {
  // The last events before the failure go with it: a step answered by the wrong message or window
  // shows there, where the failure itself only names the step that came too late.
  std::string recent;
  // Keeps the last 12 entries: with 15 in the log, from is 3 and entries 3 to 14 are shown. The
  // text is gathered before the failure itself is logged, so the failure is not repeated in it.
  const std::size_t from = log_.size() > 12 ? log_.size() - 12 : 0;
  for (std::size_t i = from; i < log_.size(); ++i) recent += "\n  " + log_[i];
  log_.push_back("FAILED: " + what);
  throw ScriptFailure(recent.empty() ? what : what + "\nlast events:" + recent);
}

// --- host ---

void ScriptDriver::Opened(Window& w) {
  // The stack holds plain pointers and owns nothing, so each window must be taken out again
  // through Closed or Abandoned before it is destroyed.
  stack_.push_back(&w);
  opened_.push_back(w.name());
  log_.push_back("open " + w.name());
  if (observer_) observer_->Opened(w);
}

void ScriptDriver::Changed(Window& w) {
  if (observer_) observer_->Changed(w);
}

void ScriptDriver::Closed(Window& w, int response) {
  // Removes the window wherever it is in the stack, not just from the top.
  std::erase(stack_, &w);
  closed_.push_back({w.name(), response});
  log_.push_back("close " + w.name() + " response " + std::to_string(response));
  if (observer_) observer_->Closed(w, response);
  // An expectation is consumed only when it is the very next step and names this window. Otherwise
  // the close is just recorded, and an expectation further down waits for its turn. With response
  // 1 expected and 2 received, the step is consumed and the run fails.
  if (next_ < steps_.size() && steps_[next_].kind == Kind::kExpectClose &&
      SameName(steps_[next_].window, w.name())) {
    const Step& s = steps_[next_++];
    if (s.number != response) {
      Fail("window " + w.name() + " closed with response " + std::to_string(response) + ", expected " +
           std::to_string(s.number));
    }
  }
}

// For a window that goes away without a regular close. It is not added to the closed list and does
// not meet an expected close; the observer is told response 0. Being noexcept, it must swallow
// whatever logging or the observer throws, or the program would terminate.
void ScriptDriver::Abandoned(Window& w) noexcept {
  std::erase(stack_, &w);
  try {
    log_.push_back("abandon " + w.name());
    if (observer_) observer_->Closed(w, 0);
  } catch (...) {
  }
}

// Plays steps until the window has an event to process or is closed, so one call may consume
// several steps when the earlier ones produce no event.
void ScriptDriver::WaitForInput(Window& w) {
  while (true) {
    // Shown as it is now; keys typed ahead of the window (the observer's) may give it events.
    if (observer_) observer_->Changed(w);
    if (w.HasEvents() || w.closed) return;
    const bool ticking = std::any_of(ticking_.begin(), ticking_.end(),
                                     [&](const std::string& name) { return SameName(name, w.name()); });
    // A ticking window gets a timer tick when the next step is not an action for it. If "Clock"
    // ticks and the next step belongs to "Main", Clock is ticked and the step stays in place; a
    // step for Clock is played normally.
    if (ticking && (next_ >= steps_.size() || steps_[next_].kind != Kind::kWindow ||
                    !SameName(steps_[next_].window, w.name()))) {
      w.TimerTick();
      if (w.HasEvents() || w.closed) return;
      // A tick without effect has to fail here, because repeating it could loop forever.
      Fail(Waiting() + " runs unattended, but a timer tick gave it nothing to do");
    }
    if (next_ >= steps_.size()) {
      Fail(Waiting() + " waits for input, and the script has no steps left");
    }
    Step& s = steps_[next_];
    switch (s.kind) {
      case Kind::kExpectClose:
        Fail("expected " + s.window + " to close with response " + std::to_string(s.number) + ", but " +
             Waiting() + " waits for input");
      case Kind::kWindow:
        break;
      default:
        // The next step answers a message, menu or dialog that has not appeared, while the window
        // wants input instead.
        Fail(Waiting() + " waits for input, but the next " + Describe(next_));
    }
    if (!SameName(s.window, w.name())) {
      Fail(Waiting() + " waits for input, but the next " + Describe(next_));
    }
    // The index moves on before the action runs, because the action may open another window or ask
    // a question, and those nested requests must find the following step. Steps are only ever
    // appended, so the index still describes this step afterwards.
    const std::size_t index = next_++;
    log_.push_back(Describe(index));
    // The action may add steps (a Do() step scripting a window it is about to open), which can move
    // the step list: run a copy, not the element.
    const auto action = s.action;
    try {
      action(w);
    } catch (const ScriptFailure&) {
      // A failure from a nested request already has its full text, so it passes through without
      // being wrapped a second time.
      throw;
    } catch (const UserActionError& e) {
      Fail(Describe(index) + " in " + w.name() + " failed: " + e.what());
    } catch (const std::out_of_range& e) {
      Fail(Describe(index) + " failed: " + e.what());
    }
    if (w.HasEvents() || w.closed) return;
  }
}

// --- prompter ---

ScriptDriver::Step& ScriptDriver::NextAnswer(Kind kind, const std::string& asked) {
  if (next_ >= steps_.size())
    Fail(asked + " while " + Waiting() + " is open, and the script has no steps left");
  Step& s = steps_[next_];
  if (s.kind != kind) Fail(asked + " while " + Waiting() + " is open, but the next " + Describe(next_));
  ++next_;
  return s;
}

int ScriptDriver::Message(const MessageRequest& request) {
  std::vector<std::string> buttons =
      request.buttons.empty() ? std::vector<std::string>{"&OK"} : request.buttons;
  std::string asked = "message \"" + request.text + "\" (title \"" + request.title + "\")";
  if (request.beep) log_.push_back("beep");
  // Logged before the step is matched, so an unexpected message appears among the last events of
  // the failure it causes.
  log_.push_back(asked);
  Step& s = NextAnswer(Kind::kMessage, asked);
  int answer = s.number;
  if (!s.text.empty()) {
    answer = 0;
    // Button numbers are one-based. With buttons "&Yes" and "&No", the text "&No" matches at i = 1
    // and gives 2. The loop does not stop at a match, so of two equal captions the last one
    // counts.
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      if (buttons[i] == s.text || StripAccessKey(buttons[i]) == StripAccessKey(s.text))
        answer = static_cast<int>(i) + 1;
    }
    if (answer == 0) Fail(asked + " has no button \"" + s.text + "\"");
  }
  // Zero is let through as a number; with the single default button, 2 is refused.
  if (answer < 0 || answer > static_cast<int>(buttons.size())) {
    Fail(asked + " has " + std::to_string(buttons.size()) + " buttons; the script pressed " +
         std::to_string(answer));
  }
  messages_.push_back({stack_.empty() ? std::string() : stack_.back()->name(), request, answer});
  return answer;
}

int ScriptDriver::Popup(const PopupMenu& menu) {
  std::string asked = "popup menu";
  log_.push_back(asked);
  Step& s = NextAnswer(Kind::kPopup, asked);
  int answer = s.number;
  if (!s.text.empty()) {
    answer = menu.NumberOf(s.text);
    if (answer == 0) Fail("the popup menu has no item \"" + s.text + "\"");
  }
  // Zero means that no item was chosen, so there is nothing to look up. Any other number must
  // belong to an existing item that is enabled, as a user could not pick it otherwise.
  if (answer != 0) {
    const PopupItem* item = menu.Find(answer);
    if (!item) Fail("the popup menu has no item " + std::to_string(answer));
    if (item->disabled) Fail("popup item \"" + item->text + "\" is disabled");
  }
  // Recorded only once the choice has passed the checks, with an empty window name when no window
  // is open.
  popups_.push_back({stack_.empty() ? std::string() : stack_.back()->name(), menu, answer});
  return answer;
}

std::optional<std::string> ScriptDriver::FileDialog(const FileDialogRequest& request) {
  log_.push_back("file dialog \"" + request.title + "\"");
  Step& s = NextAnswer(Kind::kFile, "file dialog \"" + request.title + "\"");
  fileDialogs_.push_back(request);
  return s.textAnswer;
}

std::optional<core::Date> ScriptDriver::Calendar(const CalendarRequest& request) {
  log_.push_back("calendar \"" + request.title + "\"");
  return NextAnswer(Kind::kDate, "calendar \"" + request.title + "\"").dateAnswer;
}

std::optional<std::string> ScriptDriver::ChoosePrinter(const PrinterRequest& request) {
  log_.push_back("printer choice");
  return NextAnswer(Kind::kPrinter, "printer choice \"" + request.title + "\"").textAnswer;
}

}  // namespace plr::ui
