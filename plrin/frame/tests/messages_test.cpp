// The numbered file-error messages, the error manager's file error notice and the shared notice.

#include <gtest/gtest.h>

#include "plrin/frame/file_error_message.h"
#include "plrin/frame/frame.h"
#include "plrin/frame/tests/frame_fixture.h"
#include "suite/plrdata/classlib/error_class.h"

namespace plr::in {
namespace {

// Feeds made-up file errors to the numbered messages, the error manager and the shared notice, and
// compares the request the scripted driver recorded. The numbered messages and the notice work
// from the stored last error, so data::SetError has to come before them; the manager is handed its
// error directly. The answer is queued before the call that shows a message. File and action are
// the same in each error built here, which is where "Getting POLimits" in the manager's text comes
// from.
data::ErrorState Error(int code, std::string text, std::string driverMessage = {}, int driverCode = 0) {
  data::ErrorState e;
  e.code = code;
  e.text = std::move(text);
  e.driverMessage = std::move(driverMessage);
  e.driverCode = driverCode;
  e.file = "POLimits";
  e.action = "Getting";
  return e;
}

class MessagesTest : public test::DriverTest {
 protected:
  void TearDown() override { data::ClearError(); }
  // Needs at least one message already shown, since back() on an empty list is undefined.
  const ui::MessageRequest& Shown() { return driver_.messages().back().request; }
};

TEST_F(MessagesTest, RecordRetrievalErrorNamesTheRuntimeErrorAndTheFile) {
  data::SetError(Error(35, "Record Not Found"));
  driver_.Answer("&OK");
  // The blanks that pad the file name must not reach the sentence.
  ShowFileErrorMessage(kRecordRetrievalError, "POLimits   ");
  EXPECT_EQ(Shown().title, "Record Retrieval Error");
  EXPECT_EQ(
      Shown().text,
      "Error: (Record Not Found (35)) attempting to access a record from the POLimits file.  Returning to "
      "previous window.");
  EXPECT_EQ(Shown().icon, ui::MessageIcon::kExclamation);
  EXPECT_EQ(Shown().buttons, std::vector<std::string>{"&OK"});
}

TEST_F(MessagesTest, ViewOpenErrorWithADriverErrorShowsTheDriversMessage) {
  // The driver's message and code, 11, take the place of the runtime text and 90.
  data::SetError(Error(90, "File System Error", "database disk image is malformed  ", 11));
  driver_.Answer("&OK");
  ShowFileErrorMessage(kViewOpenError);
  EXPECT_EQ(Shown().title, "View Open Error");
  EXPECT_EQ(
      Shown().text,
      "Error: (database disk image is malformed (11)) attempting to open the current VIEW. Filter and Range "
      "Limits ignored.");
}

TEST_F(MessagesTest, ALongDescriptionIsCutAt150Characters) {
  const std::string longMessage(200, 'x');
  data::SetError(Error(90, "File System Error", longMessage, 7));
  // The cut comes after the code is added: 200 characters and " (7)" make 204, so the code is
  // lost.
  EXPECT_EQ(FileErrorDescription(data::LastError()), std::string(150, 'x'));
  driver_.Answer("&OK");
  ShowFileErrorMessage(kRecordRetrievalError, "INMaster");
  EXPECT_EQ(Shown().text,
            "Error: (" + std::string(150, 'x') +
                ") attempting to access a record from the INMaster file.  Returning to previous window.");
  // Without a driver message the runtime text is cut the same way.
  data::SetError(Error(33, std::string(160, 'r')));
  EXPECT_EQ(FileErrorDescription(data::LastError()).size(), 150u);
}

TEST_F(MessagesTest, ErrorManagerShowsRuntimeTextActionAndFile) {
  plrdata::ErrorClass errors;
  errors.Init();
  driver_.Answer("&OK");
  errors.TakeFileError(Error(35, "Record Not Found"));
  EXPECT_EQ(Shown().text, "Record Not Found Getting POLimits");
  EXPECT_EQ(Shown().title, "");
  EXPECT_EQ(errors.ShownCount(), 1);
  // What keeps the company from being written is named on a line of its own.
  driver_.Answer("&OK");
  errors.TakeFileError(Error(90, "File System Error", "database or disk is full", 13));
  // Driver code 13 adds the second line, in the manager's own wording and not the driver's.
  EXPECT_EQ(Shown().text, "File System Error Getting POLimits|The disk is full.");
  errors.SetProcedureName("BrowseINMaster");
  EXPECT_EQ(errors.ProcedureName(), "BrowseINMaster");
  errors.SetProcedureName();
  EXPECT_EQ(errors.ProcedureName(), "");
}

TEST_F(MessagesTest, FileErrorNoticeOfAProcedure) {
  data::SetError(Error(40, "Creates Duplicate Key   "));
  driver_.Answer("&OK");
  ShowFileErrorNotice("Saving INMaster");
  EXPECT_EQ(Shown().text, "Creates Duplicate Key Saving INMaster");
}

}  // namespace
}  // namespace plr::in
