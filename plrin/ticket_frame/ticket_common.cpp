/*
 * Gives the ticket forms one way to reach the buffers of either file set, to read facts about the
 * records a line names, and to run lookups and report outcomes. Set 0 uses its buffers as they
 * are, while lines of the second set are converted on the way in and out, so forms handle a single
 * line type. Descriptions and existence checks share the same domain lookups, so a value counts as
 * on file exactly when such a lookup returns a result, even a blank one. Lookups run through
 * CallWithRequest, which clears request and response afterwards.
 */
#include "plrin/ticket_frame/ticket_common.h"

#include "plrin/domain/items/lookups.h"

#include "platform/data/file_manager.h"
#include "platform/ui/environment.h"
#include "platform/ui/event.h"
#include "platform/ui/prompter.h"
#include "platform/ui/window_def.h"
#include "plrin/frame/frame.h"
#include "plrin/frame/procedures.h"
#include "plrin/ticket_frame/set_form.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/schemas.h"

namespace plr::in::tickets {

namespace pd = plr::plrdata;
using data::Status;

domain::TicketHeader& HeaderBuffer(const domain::TicketFileSet& set) {
  return set.index == 0 ? pd::INT : pd::INTB;
}
domain::AssemblyHeader& AssemblyBuffer(const domain::TicketFileSet& set) {
  return set.index == 0 ? pd::INAH : pd::INAHB;
}
// Unlike the header and assembly buffers, the line comes back as a copy; changes reach the buffer
// only through SetLineBuffer.
domain::TicketLine LineBuffer(const domain::TicketFileSet& set) {
  return set.index == 0 ? pd::INTD : domain::FromSecondSet(pd::INTDB);
}
void SetLineBuffer(const domain::TicketFileSet& set, const domain::TicketLine& line) {
  if (set.index == 0) {
    pd::INTD = line;
  } else {
    pd::INTDB = domain::ToSecondSet(line);
  }
}

namespace {
// One proposal for each set and thread, empty until set. It stays until SetTicketProposal replaces
// it, so a finished entry has to pass an empty value or its number would be offered again.
thread_local std::optional<std::uint32_t> proposals[domain::kTicketSetCount];
}  // namespace

domain::TicketInEntry TicketInEntry(const domain::TicketFileSet& set) {
  return {HeaderBuffer(set), proposals[set.index]};
}
void SetTicketProposal(const domain::TicketFileSet& set, std::optional<std::uint32_t> proposed) {
  proposals[set.index] = proposed;
}

namespace {

// Reads one record by a unique key into a record of its own. The setup step must fill the key
// fields before the fetch, and a failed fetch of whatever cause gives "".
template <class R, class Setup, class Take>
std::string Describe(const data::FileSchema& schema, const char* key, Setup setup, Take take) {
  R rec;
  data::FileManager file(schema, rec);
  setup(rec);
  if (file.TryFetch(key) != Status::kOk) return {};
  return take(rec);
}

}  // namespace

// An empty id or a failed fetch returns the defaults with found false, so callers can tell a
// missing item from one whose fields are blank.
ItemFacts ReadItem(const std::string& item) {
  ItemFacts f;
  if (item.empty()) return f;
  pd::INMASTERRecord rec;
  data::FileManager file(pd::INMASTERSchema(), rec);
  rec.ItemID = item;
  if (file.TryFetch("KeyItemID") != Status::kOk) return f;
  f.found = true;
  f.description = rec.Description.str();
  f.unit = rec.Unit.str();
  f.location = rec.Location.str();
  f.bin = rec.Bin.str();
  f.serialized = rec.Serialized != 0;
  f.bundle = rec.AssemblyType == "B";
  f.distributeComponents = rec.DistributeComponents != 0;
  f.costCode = rec.CostCode.str();
  return f;
}

// The descriptions come from the domain's one set of lookups; a record not on file shows blank.
std::string LocationDescription(const std::string& location) {
  return domain::LocationDescription(location).value_or("");
}

std::string AreaDescription(const std::string& location, const std::string& bin) {
  return domain::AreaDescription(location, bin).value_or("");
}

std::string JobName(const std::string& job) {
  return domain::JobDescription(job).value_or("");
}

std::string EquipmentDescription(const std::string& equipment) {
  return domain::EquipmentDescription(equipment).value_or("");
}

std::string CategoryDescription(const std::string& category) {
  if (category.empty()) return {};
  const std::string d = domain::CostCategoryDescription(category).value_or("");
  // A category that is missing and one with a blank description both end here; only an empty
  // category gives "".
  return d.empty() ? "Code Not In Dictionary" : d;
}

std::string AccountDescription(const std::string& account) {
  return domain::AccountDescription(account).value_or("");
}

std::string SerialText(std::uint32_t serialId) {
  if (serialId == 0) return {};
  return Describe<pd::INSERIALRecord>(
      pd::INSERIALSchema(), "KeySerialID", [&](auto& r) { r.SerialID = serialId; },
      [](auto& r) { return r.SerialNo.str(); });
}

// The icon for a refusal depends on the exact title text, so rewording "Insufficient Access"
// elsewhere changes the icon. Busy and failed outcomes fall back to the error's own message when
// they carry none.
bool ShowOutcome(const domain::TicketOutcome& outcome) {
  switch (outcome.kind) {
    case domain::TicketOutcome::kOk:
      return true;
    case domain::TicketOutcome::kRefused:
    case domain::TicketOutcome::kStale:
      ui::Message(outcome.message, outcome.title,
                  outcome.title == "Insufficient Access" ? ui::MessageIcon::kInformation
                                                         : ui::MessageIcon::kExclamation);
      return false;
    case domain::TicketOutcome::kBusy:
    case domain::TicketOutcome::kFailed:
      ui::Message(outcome.message.empty() ? outcome.error.Message() : outcome.message);
      return false;
  }
  return false;
}

bool LocationExists(const std::string& location) {
  return domain::LocationDescription(location).has_value();
}
bool AreaExists(const std::string& bin) {
  return domain::AreaIdExists(bin);
}
bool JobExists(const std::string& job) {
  return domain::JobDescription(job).has_value();
}
bool EquipmentExists(const std::string& equipment) {
  return domain::EquipmentDescription(equipment).has_value();
}
bool AccountExists(const std::string& account) {
  return domain::AccountDescription(account).has_value();
}
bool CategoryExists(const std::string& equipment, const std::string& category) {
  pd::EQCOSTRecord rec;
  data::FileManager file(pd::EQCOSTSchema(), rec);
  // The key is the equipment id padded to ten characters, then the category: TRK1, six blanks,
  // FUEL. Without the padding, AB with C1 and ABC with 1 would give the same key.
  rec.RecordID = core::Text<10>(equipment).Padded() + category;
  return file.TryFetch("KeyRecordID") == data::Status::kOk;
}

bool RunLookup(void (*procedure)()) {
  return CallWithRequest(ui::request::kSelect, procedure) == ui::response::kCompleted;
}

// CallWithRequest answers only the response, so the result of CallProcedure is caught through the
// lambda; both must be good for a row to count as chosen.
bool RunLookup(std::string_view procedure) {
  bool found = false;
  const int response = CallWithRequest(ui::request::kSelect, [&] { found = CallProcedure(procedure); });
  return found && response == ui::response::kCompleted;
}

}  // namespace plr::in::tickets
