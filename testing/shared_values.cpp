/*
 * Puts the suite's shared variables back to value-initialised objects of their own types; three
 * report colours take named constants instead. The list is kept by hand, so a variable missing
 * from it keeps its value from one test to the next.
 */
#include "testing/shared_values.h"

#include "platform/core/colour.h"
#include "suite/plrdata/globals.h"

namespace plr::testlib {
namespace {

// T is deduced from the variable, so one call form serves them all: a string becomes empty, a
// number 0.
template <class T>
void Reset(T& value) {
  value = T{};
}

}  // namespace

void ResetSharedValues() {
  using namespace plrdata;  // NOLINT(google-build-using-namespace): the list below reads as the header
  Reset(GLOBALREQUEST);
  Reset(GLOBALRESPONSE);
  Reset(VCRREQUEST);
  Reset(REPORTFILTER);
  Reset(JOBFIELD);
  Reset(EQUIPFIELD);
  Reset(DECIMALVARIABLE);
  Reset(TEST);
  Reset(GLOBALREPORTLIMIT);
  Reset(CODETYPEGROUPFIELD);
  Reset(USERID);
  Reset(COMPANYID);
  Reset(COMPANYNAME);
  Reset(GNAME);
  Reset(INREADONLY);
  Reset(CONTROLPATH);
  Reset(APPDATAFOLDER);
  Reset(DATAPATH);
  Reset(INIPATH);
  Reset(HELPNAME);
  Reset(COSTCODELEN);
  Reset(JOBIDLEN);
  Reset(GLO);
  Reset(PRESERVEWINDOWLOCATIONS);
  Reset(STARTX);
  Reset(STARTY);
  Reset(OPENMAX);
  Reset(MAXHEIGHT);
  Reset(AnyFont);
  Reset(WE);
  // Assigned by name, so the result does not depend on what T{} means for a colour.
  REPORTTITLECOLOR = core::kColourBlack;
  REPORTFOOTERCOLOR = core::kColourBlack;
  REPORTSHADINGCOLOR = core::kNoColour;
  Reset(REPORTFOOTERMESSAGE);
  Reset(EXPORTME);
  Reset(EMAILME);
  Reset(PDFPATH);
  Reset(PDFFILENAME);
  Reset(MM);
  Reset(RXQUEUE);
  Reset(POSTTYPE);
  Reset(TAGQUE);
  Reset(TAGQUE2);
  Reset(JOBSEARCHQ);
}

}  // namespace plr::testlib
