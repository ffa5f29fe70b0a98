// The numbered file-error messages of the reports.
//
//   35 "Record Retrieval Error": a record of a file could not be read while a report walked its view
//      (ShowFileErrorMessage(35, "POLimits"));
//   36 "View Open Error": a report's view could not be opened or positioned (ShowFileErrorMessage(36)).
//
// The message describes the thread's current error state, so it must be shown right after the
// failing operation. It shows one OK button with the exclamation icon and returns; neither message
// ends the program.
#pragma once

#include <string>
#include <string_view>

#include "platform/data/status.h"

namespace plr::in {

inline constexpr int kRecordRetrievalError = 35;
inline constexpr int kViewOpenError = 36;

// The description of an error state, at most 150 characters: for code 90 the driver's message and
// code ("disk I/O error (10)"), otherwise the runtime's error text and code ("Record Not Found (35)").
std::string FileErrorDescription(const data::ErrorState& error);
// Title and text of a numbered message for an error state.
struct FileErrorMessage {
  std::string title;
  std::string text;
};
FileErrorMessage BuildFileErrorMessage(int number, std::string_view fileName, const data::ErrorState& error);

// Shows the numbered message for the thread's current error state.
void ShowFileErrorMessage(int number, std::string_view fileName);
void ShowFileErrorMessage(int number);

}  // namespace plr::in
