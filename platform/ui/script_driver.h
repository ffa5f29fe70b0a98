// The scripted driver: plays a test's script against the windows a procedure opens, answers the
// questions the program asks, and logs what it was asked.
//
//   ui::ScriptDriver driver;
//   ui::ScopedServices use({&env, &driver, &driver});
//   driver.In("BrowseThings").SelectRow("?Browse:1", 2).Press("?Change");
//   driver.In("UpdateThing").Type("?THG:Name", "Bolt").Press("?OK").ExpectClose(1);
//   driver.In("BrowseThings").Press("?Delete").Answer("&Yes");
//   driver.In("BrowseThings").Press("?Close").ExpectClose(1);
//   BrowseThingsProcedure();
//   EXPECT_TRUE(driver.Finished()) << driver.Remaining();
//
// Steps run in the order written. A window step runs when the window named by the last In() waits
// for input; a message, popup, file, calendar or printer answer when the program asks. Anything
// else fails the test at once with a ScriptFailure that says what waited and what the script had
// next: a window waiting with no script left, a step for another window, a question where the
// script expected input, a control that is hidden or disabled. Nothing waits for a person.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/environment.h"
#include "platform/ui/window.h"

namespace plr::ui {

class ScriptFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct AskedMessage {
  std::string window;  // the window waiting when it was asked ("" when none)
  MessageRequest request;
  int answer = 0;
};

struct AskedPopup {
  std::string window;
  PopupMenu menu;
  int answer = 0;
};

struct ClosedWindow {
  std::string window;
  int response = 0;
};

class ScriptDriver : public WindowHost, public Prompter {
 public:
  ScriptDriver() = default;

  // --- window steps (for the window named by the last In) ---
  ScriptDriver& In(std::string windowName);
  ScriptDriver& Type(std::string equate, std::string text);  // set field F
  ScriptDriver& Press(std::string equate);                   // button, check, radio, tab, item, region
  ScriptDriver& Key(std::string keyName);                    // on the focused control
  ScriptDriver& Key(KeyCode key);
  ScriptDriver& KeyOn(std::string equate, std::string keyName);  // focus the control, then the key
  ScriptDriver& Focus(std::string equate);
  ScriptDriver& SelectRow(std::string equate, int row, KeyCode modifiers = 0);
  // A left click on a row in a given column (1-based), as a mouse gives it.
  ScriptDriver& ClickCell(std::string equate, int row, int column, KeyCode modifiers = 0);
  ScriptDriver& DoubleClickRow(std::string equate, int row);
  ScriptDriver& HeaderClick(std::string equate, int column, KeyCode modifiers = 0);
  ScriptDriver& DividerDoubleClick(std::string equate, int column);
  ScriptDriver& RightClick(std::string equate, int row = 0);
  ScriptDriver& Choose(std::string equate, std::string itemText);  // drop list or combo item
  ScriptDriver& Choose(std::string equate, int item);
  ScriptDriver& DragDrop(std::string source, int sourceRow, std::string target, int targetRow,
                         KeyCode modifiers = 0);
  ScriptDriver& MouseIn(std::string equate);
  ScriptDriver& MouseOut(std::string equate);
  ScriptDriver& Scroll(std::string equate, EventKind kind);
  ScriptDriver& Close();      // the window's close box
  ScriptDriver& CloseDown();  // the program asks the window to close
  ScriptDriver& Timer();
  // Windows of this name run unattended: whenever one waits for input and the script's next step
  // is not for it, it gets a timer tick (progress and status windows that work on their timer).
  ScriptDriver& Ticking(std::string windowName);
  // Runs code against the waiting window (checks, or actions the list above lacks). When it posts
  // no event the next step follows at once.
  ScriptDriver& Do(std::function<void(Window&)> action, std::string description = "check");
  // The window of the last In() closes with this response (checked when it closes).
  ScriptDriver& ExpectClose(int response);

  // --- answers to what the program asks ---
  ScriptDriver& Answer(int button);              // next message box: button number (1-based)
  ScriptDriver& Answer(std::string buttonText);  // next message box: button by caption ("&Yes" or "Yes")
  ScriptDriver& ChoosePopup(int item);           // next popup menu: item number, 0 = none
  ScriptDriver& ChoosePopup(std::string itemText);
  ScriptDriver& AnswerFile(std::optional<std::string> path);
  ScriptDriver& AnswerDate(std::optional<core::Date> date);
  ScriptDriver& AnswerPrinter(std::optional<std::string> printer);

  // --- results ---
  bool Finished() const { return next_ >= steps_.size(); }
  std::string Remaining() const;  // the steps not played, one a line
  const std::vector<AskedMessage>& messages() const { return messages_; }
  const std::vector<AskedPopup>& popups() const { return popups_; }
  const std::vector<FileDialogRequest>& fileDialogs() const { return fileDialogs_; }
  const std::vector<ClosedWindow>& closed() const { return closed_; }
  const std::vector<std::string>& opened() const { return opened_; }
  const std::vector<std::string>& log() const { return log_; }
  // Also shows the model through another observer (the Qt renderer, to grab pictures).
  void SetObserver(WindowObserver* observer) { observer_ = observer; }

  // --- WindowHost ---
  void Opened(Window& w) override;
  void Changed(Window& w) override;
  void Closed(Window& w, int response) override;
  void WaitForInput(Window& w) override;
  void Abandoned(Window& w) noexcept override;

  // --- Prompter ---
  int Message(const MessageRequest& request) override;
  int Popup(const PopupMenu& menu) override;
  std::optional<std::string> FileDialog(const FileDialogRequest& request) override;
  std::optional<core::Date> Calendar(const CalendarRequest& request) override;
  std::optional<std::string> ChoosePrinter(const PrinterRequest& request) override;

 private:
  enum class Kind { kWindow, kExpectClose, kMessage, kPopup, kFile, kDate, kPrinter };
  struct Step {
    Kind kind = Kind::kWindow;
    std::string window;
    std::string description;
    std::function<void(Window&)> action;
    int number = 0;
    std::string text;
    std::optional<std::string> textAnswer;
    std::optional<core::Date> dateAnswer;
  };
  ScriptDriver& AddWindowStep(std::string description, std::function<void(Window&)> action);
  ScriptDriver& AddAnswer(Step step);
  Step& NextAnswer(Kind kind, const std::string& asked);
  std::string Describe(std::size_t index) const;
  std::string Waiting() const;
  [[noreturn]] void Fail(const std::string& what);

  std::vector<Step> steps_;
  std::vector<std::string> ticking_;
  std::size_t next_ = 0;
  std::string window_;
  std::vector<Window*> stack_;
  std::vector<AskedMessage> messages_;
  std::vector<AskedPopup> popups_;
  std::vector<FileDialogRequest> fileDialogs_;
  std::vector<ClosedWindow> closed_;
  std::vector<std::string> opened_;
  std::vector<std::string> log_;
  WindowObserver* observer_ = nullptr;
};

}  // namespace plr::ui
