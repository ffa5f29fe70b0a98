/*
 * Turns a file error into a titled message and shows it with a single OK button. The description
 * of the error is made first, then set into the wording chosen by the message number. Building is
 * kept apart from showing, so the text can be had without a message box.
 */
#include "plrin/frame/file_error_message.h"

#include "platform/core/text.h"
#include "platform/ui/prompter.h"

namespace plr::in {

std::string FileErrorDescription(const data::ErrorState& error) {
  std::string d;
  // For a driver error the driver's own message and code are shown instead of the general ones:
  // "Deadlock" with code 1205 gives "Deadlock (1205)".
  if (error.code == static_cast<int>(data::Status::kDriverError)) {
    d = core::Clip(error.driverMessage) + " (" + std::to_string(error.driverCode) + ")";
  } else {
    // An error that carries no text of its own takes the standard text for its code.
    d = core::Clip(error.text.empty() ? data::ErrorText(error.code) : error.text) + " (" +
        std::to_string(error.code) + ")";
  }
  return std::string(core::Utf8Prefix(d, 150));
}

FileErrorMessage BuildFileErrorMessage(int number, std::string_view fileName, const data::ErrorState& error) {
  const std::string description = FileErrorDescription(error);
  switch (number) {
    case kRecordRetrievalError:
      return {"Record Retrieval Error", "Error: (" + description + ") attempting to access a " +
                                            "record from the " + core::Clip(fileName) +
                                            " file.  Returning to " + "previous window."};
    case kViewOpenError:
      return {"View Open Error", "Error: (" + description + ") attempting to open the " +
                                     "current VIEW. Filter and Range Limits ignored."};
    default:
      // No procedure uses other numbers; should one appear, the error is still shown.
      return {"File Error", "Error: (" + description + ")"};
  }
}

void ShowFileErrorMessage(int number, std::string_view fileName) {
  const FileErrorMessage m = BuildFileErrorMessage(number, fileName, data::LastError());
  ui::Message(m.text, m.title, ui::MessageIcon::kExclamation, "&OK");
}

// Only the record retrieval message quotes the file name, so the other numbers can do without one.
void ShowFileErrorMessage(int number) {
  ShowFileErrorMessage(number, {});
}

}  // namespace plr::in
