/*
 * Holds the storage and starting values of the library's shared variables, through which
 * procedures receive parameters and give answers. It also implements the sorted id list behind
 * TAGQUE and the wording used when a read-only session refuses a change.
 */
#include "suite/plrdata/globals.h"

namespace plr::plrdata {

// A new thread starts with its own zeros and does not see a request set on another thread.
thread_local std::uint8_t GLOBALREQUEST = 0;
thread_local std::uint8_t GLOBALRESPONSE = 0;
thread_local std::int32_t VCRREQUEST = 0;

core::Text<3000> REPORTFILTER;
core::Text<10> JOBFIELD;
core::Text<10> EQUIPFIELD;
core::Dec<11, 2> DECIMALVARIABLE;
std::int32_t TEST = 0;
std::int32_t GLOBALREPORTLIMIT = 0;
core::Text<14> CODETYPEGROUPFIELD;

core::Text<3> USERID;
core::Text<5> COMPANYID;
core::Text<40> COMPANYNAME;
core::Text<40> GNAME;
std::uint8_t INREADONLY = 0;
std::string COMPANYREADONLY;
core::Text<250> CONTROLPATH;
core::Text<250> APPDATAFOLDER;
core::Text<250> DATAPATH;
core::Text<250> INIPATH;
core::CString HELPNAME;

std::int32_t COSTCODELEN = 0;
std::int32_t JOBIDLEN = 0;

UserOptions GLO;

std::uint8_t PRESERVEWINDOWLOCATIONS = 0;
std::uint8_t STARTX = 0;
std::uint8_t STARTY = 0;
std::uint8_t OPENMAX = 0;
std::uint16_t MAXHEIGHT = 0;

UserFont AnyFont;
CloseDownState WE;

core::Colour REPORTTITLECOLOR = core::kColourBlack;
core::Colour REPORTFOOTERCOLOR = core::kColourBlack;
core::Colour REPORTSHADINGCOLOR = core::kNoColour;
core::Text<100> REPORTFOOTERMESSAGE;
std::uint8_t EXPORTME = 0;
std::uint8_t EMAILME = 0;
core::Text<250> PDFPATH;
core::Text<250> PDFFILENAME;
MailMessage MM;
TextRowQueue RXQUEUE;

std::uint8_t POSTTYPE = 0;

IdQueue TAGQUE;
std::vector<std::int32_t> TAGQUE2;
std::vector<JobSearchRow> JOBSEARCHQ;

// Contains searches by halving, so the ids must stay ascending. With 3, 7, 9, adding 8 stops at 9
// and inserts before it; adding 7 finds it and changes nothing.
bool IdQueue::Add(std::int32_t id) {
  auto at = std::lower_bound(ids_.begin(), ids_.end(), id);
  if (at != ids_.end() && *at == id) return false;
  ids_.insert(at, id);
  return true;
}

// The search returns the first id not below the given one, which may be a larger id, so equality
// is checked before erasing.
bool IdQueue::Remove(std::int32_t id) {
  auto at = std::lower_bound(ids_.begin(), ids_.end(), id);
  if (at == ids_.end() || *at != id) return false;
  ids_.erase(at);
  return true;
}

std::string ReadOnlyRefusalText() {
  if (!COMPANYREADONLY.empty()) return "The company cannot be written: " + COMPANYREADONLY + ".";
  return "User " + USERID.Clip() + " has read only privileges|in the Inventory module.";
}

// Makes the same test as ReadOnlyRefusalText, so title and text always give the same reason;
// change both together.
std::string ReadOnlyRefusalTitle() {
  return COMPANYREADONLY.empty() ? "Insufficient Access" : "Read-Only";
}

}  // namespace plr::plrdata
