#include "platform/data/status.h"

#include <atomic>
#include <cctype>

#include "platform/data/db.h"

namespace plr::data {

namespace {

thread_local ErrorState threadError;
std::atomic<ErrorHandler*> defaultHandler{nullptr};

constexpr const char* kDamaged = "the company database is damaged. Restore it from a backup";

// The data layer's own notice of damage (it names what failed and says what to do).
bool DamageNotice(const std::string& message) {
  return message.find("nothing more is written to it") != std::string::npos ||
         message.find("plr_company restamp") != std::string::npos;
}

}  // namespace

std::string_view ErrorText(int code) {
  switch (code) {
    case 0:
      return {};
    case 2:
      return "File Not Found";
    case 5:
      return "Access Denied";
    case 32:
      return "File Is Already Locked";
    case 33:
      return "Record Not Available";
    case 35:
      return "Record Not Found";
    case 37:
      return "File Not Open";
    case 40:
      return "Creates Duplicate Key";
    case 89:
      return "Record Changed By Another Station";
    case 90:
      return "File System Error";
    default:
      return "Unknown Error";
  }
}

std::string ErrorState::Message() const {
  std::string out = text;
  if (!action.empty()) out += " " + action;
  if (!file.empty()) out += " " + file;
  if (const std::string cause = Cause(); !cause.empty()) out += ": " + cause;
  return out;
}

std::string ErrorState::Cause() const {
  // The session with a database server ended, or the server stopped answering.
  if (driverCode == db::kServerLost) {
    const bool reading = action == "Getting" || action == "Reading";
    return reading ? "the connection to the database server was lost"
                   : "the connection to the database server was lost; nothing was saved";
  }
  if (driverCode == db::kServerLostUnsure) {
    return "the connection to the database server was lost before the server confirmed the change; it may "
           "have been saved, so look before doing it again";
  }
  // A write of a server transaction refused after its caller went on: the message names the row.
  if (driverCode == db::kWriteRefused) return driverMessage;
  // No company where one was looked for: the data layer's message says where and why.
  if (driverCode == db::kNotFound) return driverMessage;
  // A file planted beside the company, or server settings that cannot be used: the message names it.
  if (driverCode == db::kCantOpenPlanted) return driverMessage;
  switch (driverCode & 0xFF) {
    case db::kFull:
      return "the disk is full";
    case db::kReadOnly:
      return "the company database is read-only";
    case db::kPerm:
    case db::kAuth:
      return "there is no permission to write the company database";
    case db::kBusy:
    case db::kLocked:
      return "another user or program has the company database locked";
    case db::kIoErr:
      // A page that does not match its checksum is damage, told as such.
      if (driverCode == db::kIoErrData)
        return DamageNotice(driverMessage) ? driverMessage : std::string(kDamaged);
      return "the disk could not be read or written";
    case db::kCantOpen:
      return "the company database cannot be opened";
    case db::kCorrupt:
    case db::kNotADb:
      // The data layer's own notice says what follows; the driver's words do not.
      if (DamageNotice(driverMessage)) return driverMessage;
      return kDamaged;
    case db::kMismatch:
      // A stored value out of its field's range: the data layer's message names the field and the row.
      return driverMessage;
    default:
      return {};
  }
}

std::string ErrorState::CauseSentence() const {
  std::string line = Cause();
  if (line.empty()) return line;
  line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
  return line + ".";
}

std::string ErrorState::Description() const {
  // The data layer's notice of damage says what it is and what to do; the driver's code adds nothing.
  if (code == static_cast<int>(Status::kDriverError) && DamageNotice(driverMessage)) return driverMessage;
  if (code == static_cast<int>(Status::kDriverError)) {
    return driverMessage + " (" + std::to_string(driverCode) + ")";
  }
  return text + " (" + std::to_string(code) + ")";
}

const ErrorState& LastError() {
  return threadError;
}
int ErrorCode() {
  return threadError.code;
}
void ClearError() {
  threadError = ErrorState{};
}

void SetError(ErrorState state) {
  // A lost server is the server's failure, not the file system's: the message names it.
  if (state.text.empty())
    state.text =
        db::ServerLost(state.driverCode) ? std::string(kServerErrorText) : std::string(ErrorText(state.code));
  threadError = std::move(state);
}

void SetDefaultErrorHandler(ErrorHandler* handler) {
  defaultHandler.store(handler);
}
ErrorHandler* DefaultErrorHandler() {
  return defaultHandler.load();
}

}  // namespace plr::data
