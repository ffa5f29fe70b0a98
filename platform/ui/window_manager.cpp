/*
 * Carries one procedure's window from start to end: takes the caller's request, primes or
 * snapshots the record, opens the window, handles its events and reports a response. Run drives it
 * through Init, Ask and Kill, and Ask feeds queued events one at a time to TakeEvent, which offers
 * them to the attached components before the manager's own handlers. Closing and completing are
 * asynchronous: a handler sets response_ and posts an event, and a later turn of the loop acts on
 * it. Request and response pass between nested procedures through the environment, so their order
 * of setting and reading matters. Components are held as plain pointers and are not owned here.
 */
#include "platform/ui/window_manager.h"

#include <algorithm>
#include <cassert>

#include "platform/core/text.h"
#include "platform/ui/window_resizer.h"

namespace plr::ui {
namespace {

// A one-shot message from the procedure that starts an insert form to that form, on the same
// thread. PrimeUpdate takes it and passes it to the file's Prime.
thread_local bool tCallerPrimed = false;
// The history key's values: procedure name -> control number -> value saved last (per thread).
thread_local std::map<std::string, std::map<int, core::Value>> tHistory;

// Entry names in the settings, under a section named after the procedure. Renaming one makes Place
// miss the positions and sizes stored so far.
constexpr const char* kKeyX = "XPos";
constexpr const char* kKeyY = "YPos";
constexpr const char* kKeyWidth = "Width";
constexpr const char* kKeyHeight = "Height";

}  // namespace

void SetCallerPrimed(bool primed) {
  tCallerPrimed = primed;
}
// Reading clears the flag, so it reaches one form at most.
bool TakeCallerPrimed() {
  bool p = tCallerPrimed;
  tCallerPrimed = false;
  return p;
}

WindowManager::WindowManager(std::string procedureName) : procedureName_(std::move(procedureName)) {}

WindowManager::~WindowManager() {
  resizer_.reset();  // it detaches itself while the window is still there
}

// Throws rather than returning nothing, so code that may run before OpenWindow, or after an open
// that ended in PrimeUpdate, has to test for the window first.
Window& WindowManager::window() {
  if (!window_) throw std::logic_error(procedureName_ + ": the window is not open");
  return *window_;
}

int WindowManager::Id(std::string_view equate) const {
  if (!window_) throw std::logic_error(procedureName_ + ": the window is not open");
  return window_->Id(equate);
}

// --- running ---

int WindowManager::Run() {
  try {
    // Any other level from Init skips the event loop, but Kill still runs, because a record may be
    // primed or components attached by then.
    if (Init() == Level::kBenign) Ask();
    Kill();
  } catch (...) {
    // An exception bypasses Kill, so the host hears Abandoned instead of Closed. killed_ is set
    // first, which makes a later Kill return at once.
    if (window_ && !killed_) {
      killed_ = true;
      window_->closed = true;
      CurrentHost().Abandoned(*window_);
    }
    throw;
  }
  // The response is published last, after Kill, because procedures called meanwhile have used the
  // same environment slot.
  if (response_ == response::kNone) response_ = response::kCancelled;
  env().SetResponse(response_);
  return response_;
}

int WindowManager::Run(int number, int request) {
  // A form that is only viewing starts no update from here; the caller sees a cancel and no
  // procedure runs.
  if (request_ == request::kView) return response::kCancelled;
  // The window's fields and components are updated before the called procedure starts. The request
  // must be set before the call, since the callee's Init reads and clears it, and the response is
  // read back straight after.
  Update();
  env().SetRequest(request);
  env().SetResponse(response::kNone);
  RunProcedure(number);
  return env().Response();
}

void WindowManager::RunProcedure(int number) {
  auto it = procedures_.find(number);
  if (it == procedures_.end() || !it->second) {
    // With no procedure to consume it, the request is cleared here; otherwise the next Init would
    // take it as its own.
    env().SetRequest(request::kNone);
    env().SetResponse(response::kCancelled);
    return;
  }
  it->second();
}

void WindowManager::SetProcedure(int number, std::function<void()> procedure) {
  procedures_[number] = std::move(procedure);
}

Level WindowManager::Init() {
  inited_ = true;
  env().SetProcedureName(procedureName_);
  // The request is copied and then cleared, so a procedure started from this one without a request
  // of its own does not inherit it.
  request_ = env().Request();
  response_ = response::kNone;
  env().SetRequest(request::kNone);
  env().SetResponse(response::kNone);
  return Level::kBenign;
}

Level WindowManager::Kill() {
  // Kill does its work once; a repeated call answers kNotify.
  if (killed_) return Level::kNotify;
  killed_ = true;
  env().WindowClosing(*this);
  // The callback captures this manager, so it is dropped before the components are taken down.
  if (window_) window_->completions = nullptr;
  // Components end in the reverse of their list order, so the lowest priority goes first.
  for (std::size_t i = components_.size(); i-- > 0;) components_[i]->Kill();
  // Applies to an insert that was primed and never saved. A saved one has completed_ set and
  // primed_ cleared by TakeCompleted, so its record is left alone.
  if (primed_ && !completed_ && primary_) primary_->CancelPrime();
  primed_ = false;
  // A window that never got as far as opening has no position worth keeping and was never
  // announced to the host, so neither step is done for it.
  if (window_ && window_->opened) {
    KeepPosition();
    window_->closed = true;
    if (response_ == response::kNone) response_ = response::kCancelled;
    CurrentHost().Closed(*window_, response_);
  }
  if (inited_) env().SetProcedureName("");
  return Level::kBenign;
}

void WindowManager::Ask() {
  if (!window_) return;
  WindowHost& host = CurrentHost();
  while (true) {
    // The host is told of changes only when the queue is empty, so a run of queued events is
    // worked off before the user sees the result and input is awaited.
    if (!window_->HasEvents()) {
      host.Changed(*window_);
      host.WaitForInput(*window_);
      continue;
    }
    event_ = window_->Take();
    const Level level = TakeEvent();
    // Only kFatal ends the loop. kNotify and kBenign both go on to a refresh and the next event.
    if (level == Level::kFatal) break;
    Reset(false);
  }
}

// --- events ---

Level WindowManager::TakeEvent() {
  const std::vector<WindowComponent*>* routed = nullptr;
  // Control 0 stands for no control, so such events skip the routes and go straight to the general
  // pass.
  if (auto it = routes_.find(event_.control); event_.control != 0 && it != routes_.end())
    routed = &it->second;
  if (routed) {
    for (std::size_t i = 0; i < routed->size(); ++i) {
      const Level l = (*routed)[i]->TakeEvent(event_);
      // A component that answers kNotify has used up the event: the remaining components and the
      // manager's handlers do not see it, yet the loop goes on. kFatal is passed up and closes the
      // window.
      if (l != Level::kBenign) return l == Level::kFatal ? l : Level::kBenign;
    }
  }
  for (std::size_t i = 0; i < components_.size(); ++i) {
    // Components routed for this control have had the event already and must not get it twice.
    if (routed && std::find(routed->begin(), routed->end(), components_[i]) != routed->end()) continue;
    const Level l = components_[i]->TakeEvent(event_);
    if (l != Level::kBenign) return l == Level::kFatal ? l : Level::kBenign;
  }
  if (event_.kind == EventKind::kAlertKey) {
    // The spelling and history keys are consumed here, after the components have had their chance
    // at them.
    if (event_.key == key::kF7) {
      SpellCheck(window_->focus());
      return Level::kBenign;
    }
    if (event_.key == key::kHistory &&
        std::find(historyFields_.begin(), historyFields_.end(), event_.control) != historyFields_.end()) {
      RestoreHistory(event_.control);
      return Level::kBenign;
    }
  }
  Level rv = Level::kBenign;
  if (!event_.IsField()) {
    rv = TakeWindowEvent();
    if (rv != Level::kBenign) return rv;
  }
  // With a key of -1 the accepted case below first runs the window's Update for the control, and a
  // failure there is handled as a rejection. With any other key it goes directly to TakeAccepted.
  const bool passEvent = event_.key == -1;
  switch (event_.kind) {
    case EventKind::kAccepted:
      if (passEvent && !window_->Update(event_.control)) {
        rv = TakeRejected();
        if (window_->acceptAll) window_->Select(event_.control);
        return Level::kNotify;
      }
      // The number is checked before Ctl is asked for the control; an accept can also come with
      // control 0.
      if (event_.control > 0 && event_.control <= window_->ControlCount() &&
          window_->Ctl(event_.control).kind == ControlKind::kEntry) {
        env().EntryAccepted(*this, event_.control, window_->Screen(event_.control));
      }
      rv = TakeAccepted();
      if (passEvent && rv == Level::kNotify && window_->acceptAll) window_->Select(event_.control);
      break;
    case EventKind::kRejected:
      rv = TakeRejected();
      break;
    case EventKind::kSelected:
      rv = TakeSelected();
      break;
    case EventKind::kNewSelection:
      rv = TakeNewSelection();
      break;
    case EventKind::kCompleted:
      rv = TakeCompleted();
      break;
    case EventKind::kCloseWindow:
    case EventKind::kCloseDown:
      rv = TakeCloseEvent();
      break;
    default:
      break;
  }
  if (rv != Level::kBenign) return rv;
  // Reached only if the specific handler answered kBenign, so a refused accept or completion does
  // not get this far.
  if (event_.IsField()) rv = TakeFieldEvent();
  return rv;
}

Level WindowManager::TakeWindowEvent() {
  switch (event_.kind) {
    case EventKind::kSized:
      // A new size forces the components to reset, where the ordinary refresh after an event
      // passes false.
      Reset(true);
      break;
    default:
      break;
  }
  return Level::kBenign;
}

Level WindowManager::TakeFieldEvent() {
  return Level::kBenign;
}

Level WindowManager::TakeAccepted() {
  const int c = event_.control;
  if (c == 0) return Level::kBenign;
  if (c == okControl_ && okControl_ != 0) {
    // When viewing there is nothing to save, so OK just closes with a cancelled response.
    // Otherwise the save waits for the kCompleted event, handled in TakeCompleted.
    if (request_ == request::kView) {
      response_ = response::kCancelled;
      PostClose();
    } else {
      PostCompleted();
    }
    return Level::kBenign;
  }
  if (c == cancelControl_ && cancelControl_ != 0) {
    // The question is asked here, and setting response_ before posting the close keeps
    // TakeCloseEvent from asking it a second time.
    if (ConfirmCancel()) {
      response_ = response::kCancelled;
      PostClose();
    }
    return Level::kBenign;
  }
  if (auto it = closeButtons_.find(c); it != closeButtons_.end()) {
    response_ = it->second;
    PostClose();
    return Level::kBenign;
  }
  const Control& ctl = window_->Ctl(c);
  // response_ is left as it is, so when no button has set one, TakeCloseEvent still confirms the
  // cancel and chooses the response.
  if (ctl.stdAction == "close") {
    PostClose();
  } else if (ctl.stdAction == "help") {
    env().ShowHelp(*this, helpTopic_);
  }
  return Level::kBenign;
}

Level WindowManager::TakeSelected() {
  return Level::kBenign;
}
Level WindowManager::TakeNewSelection() {
  return Level::kBenign;
}

// Serves two cases: a kRejected event, which carries the typed text itself, and an accepted event
// whose Update failed, where the text is still on the control's screen.
Level WindowManager::TakeRejected() {
  const Control& c = window_->Ctl(event_.control);
  // The text as typed: by the time the event is taken the field may show its stored value again.
  const std::string& typed = event_.kind == EventKind::kRejected ? event_.text : c.screen;
  Message(InvalidEntryText(c, typed, window_->FieldLabel(event_.control)), "Invalid Entry",
          MessageIcon::kExclamation);
  window_->Select(event_.control);
  return Level::kBenign;
}

Level WindowManager::TakeCompleted() {
  // Accept-all mode ends first, whatever the outcome. A missing required value or a failed save
  // then returns kNotify and leaves completed_ unset, so the user can correct the form and try
  // again.
  window_->acceptAll = false;
  if (int f = IncompleteField()) {
    TellRequired(f);
    return Level::kNotify;
  }
  Update();
  if (primary_ && !SaveRecord()) return Level::kNotify;
  completed_ = true;
  primed_ = false;
  response_ = response::kCompleted;
  // History is kept after a successful save only, so abandoned entries are never offered again.
  SaveHistory();
  PostClose();
  return Level::kBenign;
}

void WindowManager::TellRequired(int control) {
  Message("A value is required for " + window_->FieldLabel(control) + ".", "Required Field",
          MessageIcon::kExclamation);
  window_->Select(control);
}

Level WindowManager::TakeCloseEvent() {
  // A shutdown of the program skips the cancel question. If closing is impossible just now, the
  // environment is told that it must happen later and the window stays open.
  if (event_.kind == EventKind::kCloseDown) {
    if (env().CantCloseNow()) {
      env().SetMustClose();
      return Level::kNotify;
    }
    if (!completed_) response_ = response::kCancelled;
    return Level::kFatal;
  }
  // A response set earlier means a button has already decided, so no question is needed.
  if (response_ == response::kNone) {
    if (!ConfirmCancel()) return Level::kNotify;
    // With exactly one close button, closing the window by other means counts as pressing it: a
    // list whose only button gives kCompleted also answers kCompleted here. With none or several,
    // the answer is kCancelled.
    response_ = closeButtons_.size() == 1 ? closeButtons_.begin()->second : response::kCancelled;
  }
  return Level::kFatal;
}

bool WindowManager::ConfirmCancel() {
  // Only an unsaved insert or change on a file can lose work, so views, deletes and windows
  // without a file close unasked.
  if (!primary_ || completed_) return true;
  if (request_ != request::kInsert && request_ != request::kChange) return true;
  if (!env().Options().confirmCancel) return true;
  return Message("Are you sure you want to cancel?", "Confirm Cancel", MessageIcon::kQuestion, "&Yes|&No",
                 2) == 1;
}

void WindowManager::SetAlerts() {
  if (!window_) return;
  // Covers what was attached before the window opened; AddHistoryField and AddItem set the alerts
  // for later additions themselves.
  for (int c : historyFields_) window_->Alert(c, key::kHistory);
  for (auto* c : components_) c->SetAlerts();
}

void WindowManager::Reset(bool force) {
  if (!window_ || window_->closed) return;
  // Components go first so that the display picks up whatever they changed.
  for (std::size_t i = 0; i < components_.size(); ++i) components_[i]->Reset(force);
  window_->Display();
}

void WindowManager::Update() {
  if (!window_) return;
  // Fields come before components, so a component's Update works with the values just taken from
  // the window.
  window_->UpdateAll();
  for (auto* c : components_) c->Update();
}

void WindowManager::SpellCheck(int control) {
  env().SpellCheck(*this, control);
}

// --- opening ---

Level WindowManager::OpenWindow(std::string_view definitionName) {
  auto definition = ResourceRegistry::Instance().Share(definitionName);
  if (!definition) throw std::out_of_range("no window definition named " + std::string(definitionName));
  const Level level = OpenWindow(*definition);
  // Keeps the definition alive with the window, which still refers to it after opening, even if
  // the registry drops or replaces the module.
  heldDefinition_ = std::move(definition);
  return level;
}

Level WindowManager::OpenWindow(const WindowDef& definition) {
  // The record is dealt with before any window exists. If priming fails, or a delete needs no
  // form, kFatal comes back and window_ stays empty, with response_ already set.
  if (primary_) {
    if (PrimeUpdate() != Level::kBenign) return Level::kFatal;
  }
  window_ = std::make_unique<Window>(definition);
  // The resizer takes the design as the definition gives it, before the procedure or the kept size
  // changes the window.
  if (definition.resizable) resizer_ = std::make_unique<WindowResizer>(*this);
  // A topic set by the procedure beforehand wins over the definition's.
  if (helpTopic_.empty()) helpTopic_ = definition.helpTopic;
  window_->helpTopic = helpTopic_;
  if (primary_) {
    if (!okControl_) okControl_ = window_->Find("?OK");
    if (!cancelControl_) cancelControl_ = window_->Find("?Cancel");
    if (request_ == request::kView && okControl_) window_->Hide(okControl_);
  }
  MarkCancel(window_->Find("?Cancel"));
  BindControls();
  window_->BindRemaining();
  window_->Display();
  Place();
  const UiOptions opts = env().Options();
  if (!opts.userFont.disable) {
    window_->font.name = opts.userFont.name;
    window_->font.size = opts.userFont.size;
    window_->font.colour = opts.userFont.colour;
    window_->font.charset = opts.userFont.charset;
    window_->font.style = opts.userFont.style;
  }
  window_->Alert(key::kF7);
  SetAlerts();
  window_->SetFocus(window_->FirstField());
  // From here on AddItem sets a new component's alerts at once, and Kill stores the position and
  // tells the host of the closing.
  window_->opened = true;
  window_->showAfter = showAfter_;
  window_->completions = [this](int control, std::string_view prefix) {
    return env().Completions(*this, control, prefix);
  };
  CurrentHost().Opened(*window_);
  window_->Post(EventKind::kOpenWindow);
  env().WindowOpened(*this);
  return Level::kBenign;
}

void WindowManager::Place() {
  const UiOptions opts = env().Options();
  // Later steps override earlier ones: the start position, then the full height for lists, then
  // the stored place. Each stored value falls back to the current one, so a window with nothing
  // stored keeps what the earlier steps gave it.
  if (placeAtStart_) {
    window_->at.x = opts.startX;
    window_->at.y = opts.startY;
  }
  bool isList = isListWindow_ == 1;
  // A negative setting means the procedure did not say, and any list control makes it a list
  // window; 0 rules it out and 1 forces it.
  if (isListWindow_ < 0) {
    for (const auto& c : window_->controls()) {
      if (c.kind == ControlKind::kList) isList = true;
    }
  }
  if (opts.openMax && isList && opts.maxHeight > 0) window_->at.height = opts.maxHeight;
  core::IniFile* ini = env().Settings();
  if (opts.preserveWindowLocations && ini && keepsPosition_) {
    window_->at.x = static_cast<int>(ini->GetLong(procedureName_, kKeyX, window_->at.x));
    window_->at.y = static_cast<int>(ini->GetLong(procedureName_, kKeyY, window_->at.y));
    // Only a window the user can resize takes its stored size: a fixed window keeps the size its
    // definition gives it (a size stored before the window was laid out anew would cut it).
    const WindowDef& def = window_->definition();
    if (def.resizable) {
      // Within the sizes the definition allows (a size kept before a maximum was set).
      auto within = [](long kept, int least, int most) {
        // A limit of 0 means none. The minimum is applied last and so wins over a smaller maximum,
        // and the result is at least 1. A kept width of 900 with limits 200 and 640 gives 640.
        if (most > 0) kept = std::min<long>(kept, most);
        if (least > 0) kept = std::max<long>(kept, least);
        return static_cast<int>(std::max<long>(kept, 1));
      };
      window_->at.width =
          within(ini->GetLong(procedureName_, kKeyWidth, window_->at.width), def.minWidth, def.maxWidth);
      window_->at.height =
          within(ini->GetLong(procedureName_, kKeyHeight, window_->at.height), def.minHeight, def.maxHeight);
    }
  }
}

void WindowManager::OpenMaximisedIf(const std::function<bool()>& manyRows) {
  const UiOptions opts = env().Options();
  // manyRows is called last, after the cheap tests, so its work is skipped when the window would
  // not be enlarged anyway.
  if (!opts.openMax || opts.maxHeight <= 0 || !HasWindow() || !manyRows()) return;
  window_->at.height = opts.maxHeight;
  // The posted event makes TakeWindowEvent force a reset, so the components adapt to the new
  // height.
  window_->Post(EventKind::kSized);
}

void WindowManager::KeepPosition() {
  core::IniFile* ini = env().Settings();
  if (!ini || !keepsPosition_) return;
  // Called from Kill for an opened window, so window_ is set. Size is stored for fixed windows
  // too, but Place reads it back only for resizable ones.
  ini->Set(procedureName_, kKeyX, std::to_string(window_->at.x));
  ini->Set(procedureName_, kKeyY, std::to_string(window_->at.y));
  ini->Set(procedureName_, kKeyWidth, std::to_string(window_->at.width));
  ini->Set(procedureName_, kKeyHeight, std::to_string(window_->at.height));
}

Level WindowManager::PrimeUpdate() {
  // Taken whatever the request is, so a flag meant for an insert cannot linger and reach a later
  // form on this thread.
  const bool callerPrimed = TakeCallerPrimed();
  std::string error;
  switch (request_) {
    case request::kInsert:
      if (!primary_->Prime(callerPrimed, &error)) {
        ShowFileError(error, "");
        response_ = response::kCancelled;
        return Level::kFatal;
      }
      primed_ = true;
      PrimeFields();
      return Level::kBenign;
    case request::kChange:
      primary_->TakeSnapshot();
      return Level::kBenign;
    case request::kDelete:
      primary_->TakeSnapshot();
      if (deleteShowsForm_) return Level::kBenign;
      // A delete without a form is finished right here. Returning kFatal keeps the window from
      // opening, and the caller learns the outcome from response_.
      response_ = SaveRecord() ? response::kCompleted : response::kCancelled;
      if (response_ == response::kCompleted) completed_ = true;
      return Level::kFatal;
    default:
      return Level::kBenign;
  }
}

bool WindowManager::SaveRecord() {
  std::string error;
  FormFile::Result r = FormFile::Result::kOk;
  switch (request_) {
    case request::kInsert:
      r = primary_->Insert(&error);
      break;
    case request::kDelete:
      r = primary_->Delete(&error);
      break;
    case request::kView:
      return true;
    // Any request other than insert, delete or view is saved as an update.
    default:
      r = primary_->Update(&error);
      break;
  }
  switch (r) {
    case FormFile::Result::kOk:
      return true;
    case FormFile::Result::kDuplicate:
      Message(error, "Duplicate Key", MessageIcon::kExclamation);
      break;
    case FormFile::Result::kChanged:
      Message(
          "This record was changed by another user after you opened it.|"
          "Your changes have not been saved: the form now shows the record as it is stored.",
          "Record Changed", MessageIcon::kExclamation);
      // The form is reloaded and redrawn so that the user's next attempt starts from the record as
      // it now stands.
      primary_->Reload();
      if (window_) window_->Display();
      break;
    case FormFile::Result::kGone:
      Message(
          "This record was deleted by another user after you opened it.|Your changes have not been saved.",
          "Record Deleted", MessageIcon::kExclamation);
      // Set before the close is posted, so no cancel question follows. The window test matters
      // because a delete without a form gets here before there is a window.
      response_ = response::kCancelled;
      if (window_ && window_->opened) PostClose();
      break;
    case FormFile::Result::kBusy:
    case FormFile::Result::kError:
      ShowFileError(error, "");
      break;
  }
  return false;
}

void WindowManager::ShowFileError(const std::string& text, std::string_view action) {
  std::string t = core::Clip(text);
  if (!action.empty()) t += " " + std::string(action);
  Message(t, "", MessageIcon::kNone, "&OK");
}

int WindowManager::IncompleteField() const {
  if (!window_) return 0;
  for (const auto& c : window_->controls()) {
    // Hidden and disabled controls are passed over, since the user could not fill them and the
    // form could never be completed.
    if (!c.required || c.equate.empty() || !window_->IsVisible(c.id, true) || !window_->IsEnabled(c.id))
      continue;
    // An unbound drop list has no value to test, so its selection counts, with 0 meaning nothing
    // chosen.
    const bool blank = (c.kind == ControlKind::kDropList && !c.binding) ? c.selected == 0
                                                                        : ValueIsBlank(window_->Value(c.id));
    if (blank) return c.id;
  }
  // Control numbers start at 1, so 0 can say that nothing is missing.
  return 0;
}

// --- set-up ---

void WindowManager::AddItem(WindowComponent& component, int priority) {
  // After every component of the same or a higher priority: attachment order among equals.
  std::size_t at = 0;
  while (at < priorities_.size() && priorities_[at] >= priority) ++at;
  // The two lists run in parallel and must change together. With priorities 10, 5, 5, a new 7 goes
  // in at index 1 and a new 5 at index 3.
  components_.insert(components_.begin() + static_cast<std::ptrdiff_t>(at), &component);
  priorities_.insert(priorities_.begin() + static_cast<std::ptrdiff_t>(at), priority);
  if (window_ && window_->opened) component.SetAlerts();
}

void WindowManager::RemoveItem(WindowComponent& component) {
  // Going backwards keeps the indexes still to be visited valid after an erase.
  for (std::size_t i = components_.size(); i-- > 0;) {
    if (components_[i] != &component) continue;
    components_.erase(components_.begin() + static_cast<std::ptrdiff_t>(i));
    priorities_.erase(priorities_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // Routes hold the same plain pointers, so they are cleared too, and a control left without
  // components loses its route entry. Call this before destroying an attached component.
  for (auto it = routes_.begin(); it != routes_.end();) {
    std::erase(it->second, &component);
    it = it->second.empty() ? routes_.erase(it) : std::next(it);
  }
}

void WindowManager::RouteControl(int control, WindowComponent& component) {
  assert(std::find(components_.begin(), components_.end(), &component) != components_.end() &&
         "RouteControl: add the component first");
  auto& routed = routes_[control];
  // Routing the same component twice has no effect. Several components on one control get its
  // events in the order they were routed.
  if (std::find(routed.begin(), routed.end(), &component) == routed.end()) routed.push_back(&component);
}

void WindowManager::AddCloseButton(int control, int response) {
  // Adding the same control again replaces its response.
  closeButtons_[control] = response;
  if (response == response::kCancelled) MarkCancel(control);
}

void WindowManager::SetCancelControl(int control) {
  cancelControl_ = control;
  MarkCancel(control);
}

// A button that cancels never checks the field the user leaves for it (the window's "?Cancel" is
// one whatever the procedure does with it).
void WindowManager::MarkCancel(int control) {
  // Needs the window to exist. Control 0, which Find gives for a missing button, and controls
  // other than buttons are ignored.
  if (window_ && control > 0 && control <= window_->ControlCount() &&
      window_->Ctl(control).kind == ControlKind::kButton) {
    window_->Ctl(control).cancels = true;
  }
}

void WindowManager::AddListClose(int control) {
  // Leaving a list opened for selection without choosing is a cancel; otherwise it is a normal
  // end. request_ is read now, so Init must have run.
  AddCloseButton(control, request_ == request::kSelect ? response::kCancelled : response::kCompleted);
}

void WindowManager::AddHistoryField(int control) {
  if (std::find(historyFields_.begin(), historyFields_.end(), control) == historyFields_.end()) {
    historyFields_.push_back(control);
  }
  if (window_) window_->Alert(control, key::kHistory);
}

void WindowManager::PostClose() {
  // Closing happens when the loop takes this event, so a caller that has decided the response sets
  // it beforehand.
  if (window_) window_->Post(EventKind::kCloseWindow);
}

void WindowManager::PostCompleted() {
  if (window_) window_->StartAcceptAll();
}

void WindowManager::SaveHistory() {
  if (historyFields_.empty() || !window_) return;
  auto& saved = tHistory[procedureName_];
  // Values are filed by control number under the procedure name, and each completed form
  // overwrites those of the one before.
  for (int c : historyFields_) saved[c] = window_->Value(c);
}

void WindowManager::RestoreHistory(int control) {
  auto it = tHistory.find(procedureName_);
  if (it == tHistory.end()) return;
  auto v = it->second.find(control);
  // With nothing saved for this control, the field keeps its present value.
  if (v == it->second.end()) return;
  window_->SetValue(control, v->second);
}

}  // namespace plr::ui
