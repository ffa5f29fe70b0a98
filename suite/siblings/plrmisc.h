// Calls of the suite's miscellaneous library (plrmisc) that the inventory library makes: text case
// rules of fields, notes, drop-list values, stored pictures, training videos and maps.
//
// Parameters travel in the data library's shared values, as for every procedure of the suite:
// GLOBALREQUEST and GLOBALRESPONSE, JOBFIELD (an owner file name), REPORTFILTER (an owner id, a list
// name), PDFFILENAME (an extracted picture), and the record buffers of the calling thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/datetime.h"
#include "platform/ui/keys.h"
#include "suite/plrdata/files/limits.h"
#include "suite/siblings/image_data.h"

namespace plr::siblings {

// --- text case of a field ---
// GETCASE("000" + field) answers the stored case of the field: "DEF" (as typed), "CAP"
// (capitalised words) or "UPR" (all capitals), blank when none is stored. GETCASE("DEF" + field),
// ("CAP" + field) or ("UPR" + field) stores that case and answers it. Any other key answers blank
// and stores nothing.
//
// The cases are kept in the suite's settings file CLIP(INIPATH) + "/PLSetup.ini", section
// "Text Case", one entry per field ("INM:Description=CAP"); field names compare without regard to
// case. With INIPATH blank nothing is stored and every read answers blank.
std::string GETCASE(std::string_view key);
// The file GETCASE keeps the cases in (empty when INIPATH is blank).
std::filesystem::path TextCaseFile();

// --- notes (NOTES) ---
// The note form. Request 1 adds a note to the owner JOBFIELD (file name, "INMaster") and
// REPORTFILTER (owner id, as much of it as NOTE:EntityID holds), dated today; 2 changes and 3 deletes the
// note in the NOTES buffer. Answers GLOBALRESPONSE 1 when the note was written or deleted, 2 otherwise. A
// read-only user (INREADONLY) cannot save or delete.
void UPDATENOTES();
// The notes list of an owner: JOBFIELD = file name; REPORTFILTER = the owner id in its first 15
// characters followed by the window's title. Add, Change and Delete through UPDATENOTES; Print
// through LIMITPRINTNOTES. Answers 1.
void BROWSENOTE();
// Prints the notes of an owner (JOBFIELD file name, REPORTFILTER owner id): all of them or only the
// tagged ones (TAGQUE2), within an optional date range, to the preview (GLO.PRINTPREVIEW) or the
// printer. Answers 1 when printed, 2 when cancelled or there was nothing to print.
void LIMITPRINTNOTES();

// --- drop-list values (DROPLIST) ---
// The drop-list value form of the list named in REPORTFILTER (its first 20 characters). Request 1
// adds a value (user USERID, dated today), 2 changes and 3 deletes the value in the DROPLIST buffer.
// A value already in the list is refused. Answers 1 when the value was written or deleted, 2 otherwise;
// after an add the new row is in the DROPLIST buffer.
void UPDATEDROPLIST();

// --- pictures (IMAGES) ---
// Stores the bytes of the file named in IMG:FileName with the IMAGES row in the buffer (it must
// have its record id), replacing what that row held. False, with a message to the user, when the
// file cannot be read or stored; what was stored before is kept then.
bool STOREIMAGEFILE();
// Writes the picture stored with the IMAGES row in the buffer to a new private temporary file
// (readable only by the user, a unique name, the picture file's extension) and leaves its name in
// PDFFILENAME; PDFFILENAME is blank when nothing is stored or it cannot be written. The caller
// deletes the file when done with it; files still there are removed at PLRMISC_KILL and at exit.
void EXTRACTIMAGEFILE();
// Removes the temporary files EXTRACTIMAGEFILE made that still exist.
void RemoveExtractedImages();
// DeleteStoredImage and DeleteOwnerPictures: image_data.h.

// --- desktop ---
// Plays the training video of a topic ("INItem", "INLoc"): the file or http(s) address set in
// CLIP(INIPATH) + "/PLSetup.ini", section "Training Videos", entry = the topic. A relative file
// name is taken in the shared control folder CONTROLPATH. Opened with the desktop's opener.
// Answers blank, or the message shown when the video cannot be played.
std::string PLAYTRAINING(std::string_view topic);
// Shows an address on a map: with JOBFIELD "Vendor" the address of the vendor in the APVENDOR
// buffer. The map address is the entry "Address URL" of section "Maps" of PLSetup.ini (default
// "https://www.openstreetmap.org/search?query=%s"); "%s" takes the address, encoded for a URL.
void DISPLAYMAP();
// The map address DISPLAYMAP opens for an address (empty when the address is blank).
std::string MapAddress(std::string_view address);

// --- date keys (EDITDATE) ---
// The date a date field shows after a date key: `date` is the field's date (0 = none, read as
// today), `keyCode` the pressed key's code as decimal text ("84" for T). The keys:
//   "+", "=" and the keypad "+"   the next day;     "-", "_" and the keypad "-"   the day before
//   "]" the same day a month on;  "[" a month back   "'" the same day a year on;  ";" a year back
//   (the day is clamped to the length of the month)
//   T and D   today
//   W, K      the first (Sunday) and last (Saturday) day of the date's week
//   M, H      the first and last day of the date's month
//   Y         the first day of the date's year
// Any other key, a key text that is not a number, or a result outside the dates the suite keeps
// answers `date` unchanged.
core::Date EDITDATE(core::Date date, std::string_view keyCode);
// The keys EDITDATE changes a date with, for the windows to alert on their date fields.
const std::vector<ui::KeyCode>& EditDateKeys();

// --- list limits of a saved limit set (LIMLIST) ---
// The rows of a set are LIMLIST rows under (LL:LimitFile = JOBFIELD, "POLimits"; LL:LimitID = the
// set's id; LL:LimitType = the kind).
//
// UPDATELIMLIST edits the list of the kind in REPORTFILTER of the set in the POLIMITS buffer
// (POL:LimitID): "ItemID" rows hold an item id in LL:StringValue; "VendorID" and "CustomerID" rows
// the id, a whole number from 1, in LL:NumericValue.
// BROWSELIMLISTUD edits the user-defined field tests of the kind in REPORTFILTER ("INMasterUD",
// "APVendorUD", "ARCustUD") of the set whose id is in DECIMALVARIABLE: the field number (1 to 15)
// in LL:NumericValue, the value the field must hold in LL:StringValue; the field's prompt is shown
// from USERDEF ("INMaster", "APVendor", "ARCust").
//
// Each is a list with entries below it: Add, Change (the selected row) and Delete (the selected
// row); a blank value, an id that is not a whole number and a field number outside 1..15 are
// refused with a message, and so is a row already in the list. OK keeps the list and answers
// GLOBALRESPONSE 1; Cancel drops this visit's changes and answers 2. The list is kept in LIMLIST
// (the kind's rows replaced in one transaction; a failure is said and the window stays open), or,
// while a LimitListStage is installed on the thread, in that stage.
void UPDATELIMLIST();
void BROWSELIMLISTUD();

// The list rows of one set, kept by a caller until it writes the set: a limits form whose new set
// has no id yet, and whose rows must not reach the file when it is cancelled.
class LimitListStage {
 public:
  // The rows of a kind as staged; the first time a kind is asked for, the rows on file under
  // (file, id, kind), none when the id is 0.
  std::vector<plrdata::LIMLISTRecord> Rows(std::string_view file, std::uint32_t id, std::string_view kind);
  // Stages the rows of a kind (their file, id and kind are set when written).
  void Keep(std::string_view file, std::string_view kind, std::vector<plrdata::LIMLISTRecord> rows);
  // Writes every staged kind under the set's id, replacing the rows of those kinds on file, in one
  // transaction. False with the reason when it could not be done (nothing of it is kept then).
  bool Write(std::uint32_t id, std::string* error);
  bool empty() const { return kinds_.empty(); }

 private:
  struct Kind {
    std::string file, kind;
    std::vector<plrdata::LIMLISTRecord> rows;
  };
  std::vector<Kind> kinds_;
};

// Installs a stage for the list editors of the thread while it lives (the previous one after).
class ScopedLimitListStage {
 public:
  explicit ScopedLimitListStage(LimitListStage& stage);
  ~ScopedLimitListStage();
  ScopedLimitListStage(const ScopedLimitListStage&) = delete;
  ScopedLimitListStage& operator=(const ScopedLimitListStage&) = delete;

 private:
  LimitListStage* previous_;
};

// The rows on file under (file, id, kind) in key order.
std::vector<plrdata::LIMLISTRecord> ReadLimitList(std::string_view file, std::uint32_t id,
                                                  std::string_view kind);
// Replaces the rows on file under (file, id, kind) with `rows`, in one transaction (nested in the
// caller's when one is open). False with the reason when it could not be done.
bool WriteLimitList(std::string_view file, std::uint32_t id, std::string_view kind,
                    const std::vector<plrdata::LIMLISTRecord>& rows, std::string* error);

}  // namespace plr::siblings
