// Shared values of the suite's data library.
//
// Procedures take no arguments: a caller puts its parameters into these values, sets GLOBALREQUEST,
// calls, and reads GLOBALRESPONSE. GLOBALREQUEST, GLOBALRESPONSE and VCRREQUEST exist once per
// thread; every other value exists once per process and is read and written without locks, so a
// caller sets a parameter immediately before the call that reads it, on the thread that makes it.
//
// The values the host sets from the user's preferences and the company's settings (user and company
// ids, paths, options, fonts, colours, cost code and job id lengths) start cleared; the host fills
// them before it calls the library.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/colour.h"
#include "platform/core/decimal.h"
#include "platform/core/text.h"

namespace plr::plrdata {

// --- request and response codes (values of GLOBALREQUEST and GLOBALRESPONSE) ---
inline constexpr std::uint8_t kNoRequest = 0;
inline constexpr std::uint8_t kInsertRecord = 1;
inline constexpr std::uint8_t kChangeRecord = 2;
inline constexpr std::uint8_t kDeleteRecord = 3;
inline constexpr std::uint8_t kSelectRecord = 4;
inline constexpr std::uint8_t kViewRecord = 6;
inline constexpr std::uint8_t kRequestCompleted = 1;
inline constexpr std::uint8_t kRequestCancelled = 2;

// --- posting kinds (values of POSTTYPE) ---
inline constexpr std::uint8_t kPostPickTickets = 11;
inline constexpr std::uint8_t kPostAdjustments = 13;
inline constexpr std::uint8_t kPostingDone = 99;

// --- per thread ---
extern thread_local std::uint8_t GLOBALREQUEST;   // request to the procedure about to be called
extern thread_local std::uint8_t GLOBALRESPONSE;  // answer of the procedure just called
extern thread_local std::int32_t VCRREQUEST;      // record-navigation request handed to window managers

// --- parameters between procedures ---
// (TEST is also GoogleTest's function-like macro, which leaves the name alone where no parenthesis
// follows it.)
extern core::Text<3000> REPORTFILTER;      // limit set id as text, item id, list kind, list name, ...
extern core::Text<10> JOBFIELD;            // job, location or change order id, or a file name
extern core::Text<10> EQUIPFIELD;          // equipment id for the cost category lookup
extern core::Dec<11, 2> DECIMALVARIABLE;   // limit set id, ticket id
extern std::int32_t TEST;                  // change-order line id into and out of the change order lookup
extern std::int32_t GLOBALREPORTLIMIT;     // favourite limit set to open; low byte: bundle tree expanded
extern core::Text<14> CODETYPEGROUPFIELD;  // cost code into and out of the cost code lookup

// --- user, company and folders ---
extern core::Text<3> USERID;
extern core::Text<5> COMPANYID;
extern core::Text<40> COMPANYNAME;
extern core::Text<40> GNAME;     // the program's display name
extern std::uint8_t INREADONLY;  // non-zero: read-only rights in the inventory module
// Why the session has the company read-only when the company itself cannot be written (damaged, a
// read-only file, locked by another program), set with INREADONLY; empty: INREADONLY is the user's rights.
extern std::string COMPANYREADONLY;
extern core::Text<250> CONTROLPATH;    // shared control folder
extern core::Text<250> APPDATAFOLDER;  // per-user application data folder
extern core::Text<250> DATAPATH;       // data folder
extern core::Text<250> INIPATH;        // folder of the suite's settings files
extern core::CString HELPNAME;         // help file of every window

// --- company settings ---
extern std::int32_t COSTCODELEN;  // characters of the numeric part of a cost code
extern std::int32_t JOBIDLEN;     // characters of a job id at the start of a job search line

// --- user options ---
struct UserOptions {
  std::uint8_t PRINTPREVIEW = 0;      // 1: reports are previewed before printing
  std::uint8_t PREVIEWZOOM = 0;       // zoom of the report preview
  std::int32_t LISTBOXGREENBAR = -1;  // background of every second list row; -1 = none
  std::uint8_t AUDIBLEBEEPS = 0;      // non-zero: a warning sound precedes refusals
  std::uint8_t CONFIRMCANCEL = 0;     // non-zero: forms ask before cancelling
  std::uint8_t LOGUSERACTIVITY = 0;   // 2: changes write user activity records
  std::uint8_t RECORDCOUNTS = 0;      // 1: lists show their number of records
  double INCREMENT = 0;               // screen position handed to the job search by name
  std::uint8_t EASYAUTOENTRY = 0;     // auto-entry on or off
};
extern UserOptions GLO;

// --- window placement ---
extern std::uint8_t PRESERVEWINDOWLOCATIONS;  // non-zero: windows reopen where they were closed
extern std::uint8_t STARTX;                   // position at which every window opens
extern std::uint8_t STARTY;
extern std::uint8_t OPENMAX;  // 1: lists open with the height MAXHEIGHT
extern std::uint16_t MAXHEIGHT;

// --- user font of windows ---
struct UserFont {
  std::int32_t Disable = 1;  // 0: windows take the font below; on until the host sets a font
  core::Text<31> Fontname;
  std::int32_t FontSize = 0;
  std::int32_t FontColor = 0;
  std::int32_t FontCharset = 0;
  std::int32_t FontStyle = 0;
};
extern UserFont AnyFont;

// --- close-down handshake ---
struct CloseDownState {
  std::int32_t CantCloseNow = 0;  // non-zero: windows must not close on a close-down request
  std::int32_t MustClose = 0;     // set to 1 by a window that refused to close
};
extern CloseDownState WE;

// --- report output ---
extern core::Colour REPORTTITLECOLOR;    // company name and report title in page headers
extern core::Colour REPORTFOOTERCOLOR;   // run date and time, page number, footer message, limit lines
extern core::Colour REPORTSHADINGCOLOR;  // header shading box; -1 hides it
extern core::Text<100> REPORTFOOTERMESSAGE;
extern std::uint8_t EXPORTME;        // 1: the report's rows go to an export file
extern std::uint8_t EMAILME;         // 1: the report is made into a PDF and e-mailed
extern core::Text<250> PDFPATH;      // folder of report PDF files
extern core::Text<250> PDFFILENAME;  // PDF output file; also a picture's extracted temporary file

// Recipient and subject handed to the PDF e-mailer.
struct MailMessage {
  core::CString TOADDRESS;
  core::CString TONAME;
  core::CString SUBJECT;
};
extern MailMessage MM;

// A queue of text rows with its row buffer: the report export rows (TAB-separated), and the
// candidate lines of the job search by name, whose chosen line is left in the buffer.
struct TextRowQueue {
  std::string Buffer;
  std::vector<std::string> Rows;
};
extern TextRowQueue RXQUEUE;

// --- posting ---
extern std::uint8_t POSTTYPE;  // kPostPickTickets, kPostAdjustments; kPostingDone after a posting

// --- process-wide lists ---

// TAGQUE: the ids of the tagged batches, in ascending order, each at most once. The item
// duplication also borrows it as a scratch list of record ids.
class IdQueue {
 public:
  bool Contains(std::int32_t id) const { return std::binary_search(ids_.begin(), ids_.end(), id); }
  // Adds the id in its place; false when it is already there.
  bool Add(std::int32_t id);
  // Removes the id; false when it was not there.
  bool Remove(std::int32_t id);
  void Free() { ids_.clear(); }
  std::size_t Records() const { return ids_.size(); }
  bool Empty() const { return ids_.empty(); }
  const std::vector<std::int32_t>& Ids() const { return ids_; }

 private:
  std::vector<std::int32_t> ids_;
};
extern IdQueue TAGQUE;

// TAGQUE2: the NOTE:RecordID of each tagged note of the item form.
extern std::vector<std::int32_t> TAGQUE2;

// JOBSEARCHQ: every job's id and name, filled once by the job cost library's search.
struct JobSearchRow {
  core::Text<10> JobID;
  core::Text<60> JobName;
};
extern std::vector<JobSearchRow> JOBSEARCHQ;

// The refusal of a change in a read-only session: why the company cannot be written when it cannot
// (COMPANYREADONLY), titled "Read-Only"; else "User <id> has read only privileges|in the Inventory
// module.", titled "Insufficient Access".
std::string ReadOnlyRefusalText();
std::string ReadOnlyRefusalTitle();

}  // namespace plr::plrdata
