// The job search by name on every form with a job entry that offers it (ticket line, serial limits,
// bill of materials limits): a typed text that is no job id is searched among the jobs' ids, then
// their names; one hit is taken, several are offered in one popup list, none leaves the job lookup.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/core/value.h"
#include "platform/data/file_manager.h"
#include "platform/ui/window.h"
#include "plrin/reports/bom.h"
#include "plrin/reports/stock_reports.h"
#include "plrin/reports/tests/reports_fixture.h"
#include "plrin/ticket_frame/set_form.h"
#include "plrin/tickets/ticket_windows.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::reports::testing {
namespace {

namespace pd = plr::plrdata;

struct JobForm {
  const char* name;
  const char* window;
  const char* entry;
  // Steps that open the job entry once the form is up.
  std::function<void(ui::ScriptDriver&)> reach;
  // Expects the form's window (and what opened it) and runs it; `script` is queued before.
  std::function<void(ui::ScriptDriver&, const std::function<void()>& script)> run;
};

class JobSearchTest : public ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    pd::GLO.CONFIRMCANCEL = 0;
    for (auto [id, name] : {std::pair{"J100", "Hospital Wing"}, std::pair{"J200", "School Addition"},
                            std::pair{"J300", "Gym for the school"}}) {
      pd::JCHEADERRecord job;
      data::FileManager f(pd::JCHEADERSchema(), job);
      job.JobID = id;
      job.JobName = name;
      ASSERT_EQ(f.Insert(), data::Status::kOk) << data::LastError().Message();
    }
  }
};

std::function<void(ui::ScriptDriver&, const std::function<void()>&)> ThroughBrowse(const char* form,
                                                                                   void (*browse)()) {
  return [form, browse](ui::ScriptDriver& d, const std::function<void()>& script) {
    d.In("SavedLimitsBrowse").Press("?Insert");
    d.In(form);
    script();
    d.In(form).Press("?Cancel").ExpectClose(2);
    d.In("SavedLimitsBrowse").Press("?Close").ExpectClose(1);
    pd::GLOBALREQUEST = 0;
    browse();
  };
}

const JobForm kForms[] = {
    {"ticket line", "UpdateINTkDet", "?INTD:JobID",
     [](ui::ScriptDriver& d) { d.Choose("?INTD:Type", "Job"); },
     [](ui::ScriptDriver& d, const std::function<void()>& script) {
       d.In("UpdateINTkDet");
       script();
       d.In("UpdateINTkDet").Press("?CANCEL").ExpectClose(2);
       tickets::CallWithRequest(ui::request::kInsert, &UpdateINTkDet);
     }},
    {"serial limits", "UpdateINSerialLimits", "?POL:JobFrom",
     [](ui::ScriptDriver& d) { d.Press("?ReportType:J").Press("?POL:SelectedJobs"); },
     ThroughBrowse("UpdateINSerialLimits", &BrowseINSerialLimits)},
    {"BOM limits", "UpdateBOMLimits", "?POL:JobFrom", [](ui::ScriptDriver& d) { d.Press("?Type:3"); },
     ThroughBrowse("UpdateBOMLimits", &BrowseBOMLimits)},
};

TEST_F(JobSearchTest, ATypedTextIsSearchedAmongJobIdsThenNames) {
  for (const JobForm& form : kForms) {
    SCOPED_TRACE(form.name);
    const std::string entry = form.entry;
    auto shows = [entry](const char* job) {
      return [entry, job](ui::Window& w) { EXPECT_EQ(core::Clip(w.Screen(w.Id(entry))), job); };
    };
    form.run(driver_, [&] {
      form.reach(driver_);
      driver_
          // One job whose id begins with the text: taken.
          .Type(entry, "J2")
          .Do(shows("J200"))
          // One job whose name contains the text (case ignored): taken.
          .Type(entry, "hosp")
          .Do(shows("J100"))
          // Several: offered in name order; the one chosen is taken.
          .Type(entry, "SCHOOL")
          .ChoosePopup(2)
          .Do(shows("J200"))
          // A cancelled choice empties the entry and keeps the focus there.
          .Type(entry, "school")
          .ChoosePopup(0)
          .Do(shows(""))
          .Do([entry](ui::Window& w) { EXPECT_EQ(w.focus(), w.Id(entry)); });
      // None: the text stays and the job lookup opens; cancelled, the focus returns to the entry.
      driver_.In(form.window).Type(entry, "nowhere");
      driver_.In("BrowseJCHeader").Press("?Close").ExpectClose(2);
      driver_.In(form.window).Do([entry](ui::Window& w) { EXPECT_EQ(w.focus(), w.Id(entry)); });
    });
    EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  }
}

// The serial limits' job From emptied searches every job (a blank begins every job id): the pick
// list offers all of them by id. Its job To emptied, and the bill of materials' job emptied, search
// nothing.
TEST_F(JobSearchTest, ABlankSerialJobFromSearchesEveryJob) {
  const JobForm& serial = kForms[1];
  const JobForm& bom = kForms[2];
  auto shows = [](const char* entry, const char* job) {
    return [entry, job](ui::Window& w) { EXPECT_EQ(core::Clip(w.Screen(w.Id(entry))), job); };
  };
  serial.run(driver_, [&] {
    serial.reach(driver_);
    driver_.Type("?POL:JobFrom", "")
        .ChoosePopup(3)
        .Do(shows("?POL:JobFrom", "J300"))
        .Focus("?POL:JobTo")
        .Do(shows("?POL:JobTo", "J300"))  // an empty To takes the From
        .Type("?POL:JobTo", "")
        .Do(shows("?POL:JobTo", ""));
  });
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  ASSERT_EQ(driver_.popups().size(), 1u);
  const ui::PopupMenu& menu = driver_.popups()[0].menu;
  ASSERT_EQ(menu.Count(), 3);
  EXPECT_EQ(menu.Find(1)->text, "J100 - Hospital Wing");
  EXPECT_EQ(menu.Find(3)->text, "J300 - Gym for the school");
  bom.run(driver_, [&] {
    bom.reach(driver_);
    driver_.Type("?POL:JobFrom", "").Do(shows("?POL:JobFrom", ""));
  });
  EXPECT_TRUE(driver_.Finished()) << driver_.Remaining();
  EXPECT_EQ(driver_.popups().size(), 1u);
}

}  // namespace
}  // namespace plr::in::reports::testing
