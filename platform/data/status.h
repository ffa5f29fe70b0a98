// Outcomes of file operations and the per-thread error state.
//
// Every file operation answers a Status. Expected outcomes (not found, end of file, duplicate key,
// busy, changed by another user) are ordinary results; the thread's ErrorState keeps the details of
// the last failure so that messages can be built from it: the runtime's text for the code, the
// action and file, and for driver failures (code 90) the driver's own message and code.
#pragma once

#include <string>
#include <string_view>

namespace plr::data {

// The runtime's error codes used by the data layer.
enum class Status : int {
  kOk = 0,
  kFileNotFound = 2,   // "File Not Found": the company database does not exist
  kAccessDenied = 5,   // "Access Denied": the database cannot be opened or written for lack of rights
  kBusy = 32,          // "File Is Already Locked": another user holds the files past the timeout
  kEndOfFile = 33,     // "Record Not Available": read past the end of a key or file; no current record
  kNotFound = 35,      // "Record Not Found": no record with the key value
  kNotOpen = 37,       // "File Not Open": no company database has been opened
  kDuplicateKey = 40,  // "Creates Duplicate Key": the key named in ErrorState::key refuses the record
  kChanged = 89,       // "Record Changed By Another Station"
  kDriverError = 90,   // "File System Error": see ErrorState::driverMessage and driverCode
};

// The runtime's text for an error code ("Record Not Found"); empty for 0, "Unknown Error" for a code
// the data layer does not use.
std::string_view ErrorText(int code);
inline std::string_view ErrorText(Status s) {
  return ErrorText(static_cast<int>(s));
}
// The text of a driver error whose cause is a lost database server (in place of "File System Error").
inline constexpr const char* kServerErrorText = "Database Server Error";

// Details of the last failed operation on this thread.
struct ErrorState {
  int code = 0;               // a Status value
  std::string text;           // ErrorText(code); kServerErrorText for a lost server
  std::string driverMessage;  // for code 90 (and for busy / corrupt / missing files): the driver's message
  int driverCode = 0;         // the driver's own error code
  std::string file;           // file label as messages spell it ("INMaster")
  std::string action;         // "Getting", "Reading", "Inserting", "Saving", "Deleting", "Autoincrementing",
                              // "Opening", "Starting transaction", "Committing"
  std::string key;            // for kDuplicateKey: the key that refused the record ("KeyItemID")

  Status status() const { return static_cast<Status>(code); }
  // The runtime's text followed by a blank, the action and the file: "Record Not Found Getting INMaster";
  // when the cause is known, followed by it: "File System Error Committing INMaster: the disk is full".
  std::string Message() const;
  // What keeps the company from being read or written, in the user's words, from the driver's code:
  // the disk is full, the database is read-only or locked by another program, the disk failed, the
  // database is damaged, the connection to the database server was lost. Empty when the failure has
  // no such cause.
  std::string Cause() const;
  // The cause as a sentence of its own ("The disk is full."); empty when there is no cause.
  std::string CauseSentence() const;
  // The description of a file error: for code 90 the driver's message and code ("disk I/O error (10)"),
  // otherwise the runtime's text and code ("Record Not Found (35)").
  std::string Description() const;
};

// The calling thread's error state (one per thread; starts cleared).
const ErrorState& LastError();
int ErrorCode();  // LastError().code
void ClearError();
// Sets the thread's error state (used by the data layer; tests and adapters may use it too).
void SetError(ErrorState state);

// Receives failures of the reporting (non-Try) operations of file managers, views and transactions.
// The library's frame points it at the host's error manager.
class ErrorHandler {
 public:
  virtual ~ErrorHandler() = default;
  // Called right after the thread's error state was set; `error` is that state.
  virtual void TakeFileError(const ErrorState& error) = 0;
};

// Handler used by file managers that were not given one (SetErrors). nullptr: failures are only
// recorded in the thread's error state. Process-wide; set before threads use files.
void SetDefaultErrorHandler(ErrorHandler* handler);
ErrorHandler* DefaultErrorHandler();

}  // namespace plr::data
