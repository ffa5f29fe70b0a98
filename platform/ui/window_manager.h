// WindowManager: runs one window procedure from opening to closing.
//
// A procedure derives from WindowManager, overrides the operations it needs (Init, Kill,
// TakeAccepted, TakeEvent, TakeFieldEvent, TakeWindowEvent, PrimeFields, Run(number, request) ...)
// and is called through Run():
//
//   class BrowseThings : public ui::WindowManager {
//    public:
//     BrowseThings() : WindowManager("BrowseThings") {}
//     ui::Level Init() override {
//       if (auto l = WindowManager::Init(); l != ui::Level::kBenign) return l;
//       if (OpenWindow("BrowseThings") != ui::Level::kBenign) return ui::Level::kFatal;
//       AddListClose(Id("?Close"));
//       ... browses, bindings ...
//       return ui::Level::kBenign;
//     }
//   };
//   void BrowseThingsProcedure() { BrowseThings().Run(); }
//
// The generic frame of every window procedure is built in: Init names the procedure on the error
// manager, takes the request and clears the shared request and response; OpenWindow prepares a
// form's record for its request, places the window at STARTX/STARTY (or where it was, when window
// positions are preserved), applies OPENMAX/MAXHEIGHT to list windows and the user font, alerts F7
// and sets the alerts of its components, and attaches a resizer to a window whose definition says
// `resize` (resizer(): it lays the controls out for the window's size); Kill stores the window's position
// under the procedure name and clears the procedure name; Run hands the response back through the
// environment.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/environment.h"
#include "platform/ui/event.h"
#include "platform/ui/window.h"

namespace plr::ui {

class WindowManager;
class WindowResizer;

// Something a window manager hands every event and reset to: browses, drop lists over files,
// toolbars, resizers, edit-in-place managers.
class WindowComponent {
 public:
  virtual ~WindowComponent() = default;
  // Called first for every event; anything but kBenign ends the event's handling.
  virtual Level TakeEvent(const Event&) { return Level::kBenign; }
  // After each event and on demand: refresh from the record buffers (force: even when nothing changed).
  virtual void Reset(bool /*force*/) {}
  virtual void SetAlerts() {}
  // Before the window writes a record or calls another procedure: store what is being edited.
  virtual void Update() {}
  virtual void Kill() {}
};

// The primary file of a form: what the window manager needs to insert, change or delete its record.
// The adapter over data::FileManager is FileManagerRecord (data_adapter.h).
class FormFile {
 public:
  enum class Result { kOk, kDuplicate, kChanged, kGone, kBusy, kError };
  virtual ~FormFile() = default;
  virtual std::string Label() const = 0;
  // Prepares a new record: clears it (unless the caller primed it), sets initial values and
  // reserves the auto-number. `error` receives a message when it fails.
  virtual bool Prime(bool suppressClear, std::string* error) = 0;
  // Withdraws a primed record that will not be written.
  virtual void CancelPrime() = 0;
  // Remembers the record as read (changes by other users are detected against it).
  virtual void TakeSnapshot() = 0;
  virtual Result Insert(std::string* error) = 0;
  // Writes the changed record unless another user changed or deleted it since the snapshot.
  virtual Result Update(std::string* error) = 0;
  virtual Result Delete(std::string* error) = 0;
  // Reads the record as it is stored now into the buffer (and takes a new snapshot).
  virtual bool Reload() = 0;
};

class WindowManager {
 public:
  explicit WindowManager(std::string procedureName);
  virtual ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  // --- running ---
  // Init, the event loop (Ask) and Kill; sets the shared response and answers it.
  int Run();
  // Calls the procedure registered under `number` with `request` (1 insert, 2 change, 3 delete,
  // 4 select) and answers its response. A window opened to view (request 6) answers 2 at once.
  virtual int Run(int number, int request);
  // Calls the procedure of a number (default: the one given to SetProcedure; none answers 2).
  virtual void RunProcedure(int number);
  void SetProcedure(int number, std::function<void()> procedure);

  virtual Level Init();
  virtual Level Kill();
  virtual void Ask();

  // --- the event handlers (the current event is event()) ---
  virtual Level TakeEvent();
  virtual Level TakeWindowEvent();
  virtual Level TakeFieldEvent();
  virtual Level TakeAccepted();
  virtual Level TakeSelected();
  virtual Level TakeNewSelection();
  virtual Level TakeRejected();
  virtual Level TakeCompleted();
  virtual Level TakeCloseEvent();
  // Initial values of a new record (after the record was primed).
  virtual void PrimeFields() {}
  virtual void SetAlerts();
  // Refreshes the components and shows the bound values.
  virtual void Reset(bool force = false);
  // Stores what the controls show in their values and lets the components store theirs.
  virtual void Update();
  // F7: checks the spelling of a control (default: the environment's hook).
  virtual void SpellCheck(int control);
  // Asks whether to leave a form without saving (when confirm-cancel is on); true = leave.
  virtual bool ConfirmCancel();

  // --- opening ---
  // Opens the window of a definition registered with ResourceRegistry (or given directly).
  // Answers kFatal (the procedure should end) when the record cannot be prepared.
  Level OpenWindow(std::string_view definitionName);
  Level OpenWindow(const WindowDef& definition);
  // The window opened next waits this many hundredths of a second before it is shown
  // (Window::showAfter; 0, the default, shows it as it opens).
  void ShowAfter(int hundredths) { showAfter_ = hundredths; }
  // Called by OpenWindow when the window has been created, before it is shown: a procedure binds
  // its values here (so the window opens showing them).
  virtual void BindControls() {}

  // --- set-up ---
  // Event routing is declared, not left to the order of attachment. Every event goes first to the
  // components routed to its control (RouteControl, in the order routed), then to the other
  // components by priority (higher first; attachment order among equals), then to the procedure.
  // The first component that answers anything but kBenign ends the event's handling.
  static constexpr int kPriorityFirst = 100;  // a window's own commands over the lists they drive
  static constexpr int kPriorityNormal = 0;
  static constexpr int kPriorityLast = -100;  // watchers that must see what the others left
  void AddItem(WindowComponent& component, int priority = kPriorityNormal);
  void RemoveItem(WindowComponent& component);
  // Events of `control` go to `component` before any other component; the component must be added.
  void RouteControl(int control, WindowComponent& component);
  // A button that closes the window with a response.
  void AddCloseButton(int control, int response);
  // The close button of a list: response 2 when the list was opened to select (request 4), else 1.
  void AddListClose(int control);
  void SetOkControl(int control) { okControl_ = control; }
  void SetCancelControl(int control);
  int okControl() const { return okControl_; }
  int cancelControl() const { return cancelControl_; }
  // The form's primary file: the record is prepared for the request when the window opens and
  // written when OK completes.
  void SetPrimary(FormFile& file) { primary_ = &file; }
  FormFile* primary() const { return primary_; }
  // Controls whose value the history key (Ctrl+') fills from the record saved last through this
  // procedure on this thread.
  void AddHistoryField(int control);
  // With request 3, show the form and delete on OK (default: delete at once without showing it).
  void SetDeleteShowsForm(bool shows) { deleteShowsForm_ = shows; }
  void SetHelpTopic(std::string topic) { helpTopic_ = std::move(topic); }
  const std::string& helpTopic() const { return helpTopic_; }
  // Whether the window opens at STARTX/STARTY (a few windows keep their own place).
  void SetPlaceAtStart(bool place) { placeAtStart_ = place; }
  // Whether the window's position is kept under the procedure name and taken back when it opens
  // with positions preserved (default: yes; a few small dialogs keep none).
  void SetKeepsPosition(bool keeps) { keepsPosition_ = keeps; }
  bool keepsPosition() const { return keepsPosition_; }
  // Whether OPENMAX applies (by default: windows with a browse).
  void SetIsListWindow(bool isList) { isListWindow_ = isList; }
  // OPENMAX for a window that decides by its rows once they are read (SetIsListWindow(false) before
  // it opens): with the option on and `manyRows` answering true, the open window takes the height
  // MAXHEIGHT and is laid out for it.
  void OpenMaximisedIf(const std::function<bool()>& manyRows);
  // The resizer of a resizable window (made when the window opens; nullptr for a window of fixed
  // size): a procedure sets the strategies of its controls on it.
  WindowResizer* resizer() const { return resizer_.get(); }

  // --- state ---
  const std::string& procedureName() const { return procedureName_; }
  int request() const { return request_; }
  void SetRequest(int request) { request_ = request; }
  int response() const { return response_; }
  void SetResponse(int response) { response_ = response; }
  Window& window();
  bool HasWindow() const { return window_ != nullptr; }
  const Event& event() const { return event_; }
  int Id(std::string_view equate) const;
  bool killed() const { return killed_; }
  // Closes the window at the next event (after its close event is handled).
  void PostClose();
  // Starts the final accept pass of OK (each field is accepted, then the record is written).
  void PostCompleted();
  Environment& env() const { return CurrentEnvironment(); }

 protected:
  // Prepares the primary record for the request (insert: prime and PrimeFields; change: snapshot;
  // delete: delete at once unless the form is shown). kFatal: the window does not open.
  virtual Level PrimeUpdate();
  // Writes the record for the request at OK; true when done.
  virtual bool SaveRecord();
  // Answers the first required control that is blank (0 when none).
  int IncompleteField() const;
  // Tells the user that a control needs a value ("A value is required for Account.", titled
  // "Required Field", the control named as FieldLabel names it) and puts the focus on it.
  void TellRequired(int control);
  void RestoreHistory(int control);
  void SaveHistory();
  void ShowFileError(const std::string& text, std::string_view action);

  // The definition of a window opened by name, held while the window is open: a module that
  // replaces its definitions meanwhile does not pull it from under the window.
  std::shared_ptr<const WindowDef> heldDefinition_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<WindowResizer> resizer_;

 private:
  void MarkCancel(int control);
  void Place();
  void KeepPosition();

  std::string procedureName_;
  std::string helpTopic_;
  int showAfter_ = 0;
  int request_ = 0;
  int response_ = 0;
  Event event_;
  std::vector<WindowComponent*> components_;             // by priority, higher first
  std::vector<int> priorities_;                          // of components_, index for index
  std::map<int, std::vector<WindowComponent*>> routes_;  // control -> components that see it first
  std::map<int, int> closeButtons_;
  std::map<int, std::function<void()>> procedures_;
  std::vector<int> historyFields_;
  FormFile* primary_ = nullptr;
  int okControl_ = 0;
  int cancelControl_ = 0;
  bool deleteShowsForm_ = false;
  bool placeAtStart_ = true;
  bool keepsPosition_ = true;
  int isListWindow_ = -1;
  bool primed_ = false;  // a record was primed for insert and not yet written
  bool completed_ = false;
  bool killed_ = false;
  bool inited_ = false;
};

// Hand-off between a browse and the form it calls: the browse primed the record (range values)
// so the form's priming must not clear it. Read and cleared by the form.
void SetCallerPrimed(bool primed);
bool TakeCallerPrimed();

}  // namespace plr::ui
