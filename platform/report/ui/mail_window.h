// The e-mailer's questions before a report's PDF is sent: when the caller names no recipient, the
// user gives the recipients (one or more addresses separated by ';' or ','), the name shown for a
// single recipient and the subject, offered as the report's title. A window of the window model, so
// the Qt renderer shows it and a test's script answers it.
#pragma once

#include "platform/report/output.h"

namespace plr::report {

// Shows the job's recipients, name and subject (an empty subject as the job's title) for the user
// to complete; OK needs at least one recipient. True with the job holding what the user gave; false
// when the user cancelled (the job is left as it was, and nothing is to be sent).
bool AskMailRecipients(MailJob& job);

}  // namespace plr::report
