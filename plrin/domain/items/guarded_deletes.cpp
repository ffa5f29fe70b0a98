/*
 * Counts the rows that still name a location, an area or an item, and deletes such a record with
 * its dependent rows when the count is nothing. One set of check functions serves both uses: the
 * Find functions run them alone, while the Delete functions hand them to Guarded, which puts
 * check, removal and commit in one transaction. The helpers each work in a Scratch of their own,
 * so no position or field value passes between them. What they share is the thread's error state,
 * so a helper stops with false or -1 at the first failed call and the caller passes that up at
 * once.
 */
#include "plrin/domain/items/guarded_deletes.h"

#include <memory>
#include <utility>

#include "platform/data/company.h"
#include "platform/data/file_manager.h"
#include "platform/data/transaction.h"
#include "platform/data/view.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/schemas.h"
#include "suite/siblings/image_data.h"

namespace plr::in {
namespace {

using data::Status;
namespace pd = plr::plrdata;

// A file manager over a private record buffer: reads through it leave the thread's buffers alone.
struct Scratch {
  explicit Scratch(const data::FileSchema& schema)
      : record(schema.makeRecord()), file(schema, record.get()) {}
  // Must stay declared before `file`: members are initialised in declaration order, and `file` is
  // built on the buffer this owns. Destruction runs the other way, so the buffer outlives the file
  // manager.
  std::shared_ptr<void> record;
  data::FileManager file;
};

core::Value Text(std::string_view s) {
  return core::Value(std::string(s));
}

// The key values of a walk: field name and value.
using KeyValues = std::vector<std::pair<std::string, core::Value>>;

// Calls `row` for every row whose leading key components equal `values`. False when the file
// cannot be read (the thread's error state says why).
template <class Row>
bool Walk(Scratch& s, std::string_view key, const KeyValues& values, Row&& row) {
  // The order matters: clear the buffer, set the key fields, then position on them. The number of
  // values is the number of leading key components that must match, so one value on a two-part key
  // takes in all rows that share the first part.
  s.file.Clear();
  for (const auto& [field, value] : values) s.file.Set(field, value);
  const int prefix = static_cast<int>(values.size());
  if (s.file.SetPosition(key, prefix, prefix) != Status::kOk) return false;
  Status st;
  while ((st = s.file.TryNext()) == Status::kOk) row();
  // Running off the end is the normal finish, also when no row matched; another status means the
  // walk broke off, and what `row` gathered so far is incomplete.
  return st == Status::kEndOfFile;
}

bool CountByKey(const data::FileSchema& schema, std::string_view key, const KeyValues& values,
                std::int64_t& count) {
  Scratch s(schema);
  // Starts from zero whatever the caller passed in; after a failed walk it holds only the rows
  // reached.
  count = 0;
  return Walk(s, key, values, [&] { ++count; });
}

// Rows of a view over one file with an expression filter (bound parameters only).
bool CountWhere(const data::FileSchema& schema, const std::string& filter, std::vector<core::Value> params,
                std::int64_t& count) {
  Scratch s(schema);
  data::View view(s.file);
  view.Filter(filter, std::move(params));
  count = 0;
  return view.Count(count) == Status::kOk;
}

// Lines or assemblies (`detail`) of tickets (`header`) that are not posted and satisfy `filter`,
// written with the detail file's prefix as "@".
bool CountUnposted(const data::FileSchema& detail, const data::FileSchema& header, std::string filter,
                   std::vector<core::Value> params, std::int64_t& count) {
  const std::string d = detail.prefix;
  // Replaces each "@" with the detail prefix and searches on from behind the inserted text, so the
  // prefix itself is not scanned again. With a prefix ABC, "@:ItemID = ?" becomes "ABC:ItemID =
  // ?".
  for (std::size_t at = filter.find('@'); at != std::string::npos; at = filter.find('@', at + d.size())) {
    filter.replace(at, 1, d);
  }
  Scratch lines(detail);
  Scratch tickets(header);
  data::View view(lines.file);
  view.Join(tickets.file, {{header.prefix + ":TicketID", d + ":TicketID"}}, data::JoinKind::kInner);
  // The brackets around `filter` are needed because AND binds tighter than OR: without them
  // "Posted = 0 AND a OR b" would also count posted tickets that satisfy b. As the alternatives
  // sit in one filter, a line naming the location as both source and destination counts once.
  view.Filter(header.prefix + ":Posted = 0 AND (" + filter + ")", std::move(params));
  count = 0;
  return view.Count(count) == Status::kOk;
}

// Schemas that belong together: lines and assemblies are each joined to these headers by TicketID,
// so mixing the sets would match details with the wrong tickets.
struct TicketSet {
  const data::FileSchema& lines;
  const data::FileSchema& assemblies;
  const data::FileSchema& headers;
};

// Both LocationOrAreaUse and ItemUse loop over this list, so a set added here enters the location,
// area and item checks alike.
std::vector<TicketSet> TicketSets() {
  return {{pd::INTKDETSchema(), pd::INASHDSchema(), pd::INTICKETSchema()},
          {pd::INTKDETBSchema(), pd::INASHDBSchema(), pd::INTICKBSchema()}};
}

bool StockRowsAt(std::string_view key, const KeyValues& values, std::vector<StockRowUse>& rows) {
  Scratch s(pd::INITEMSchema());
  // A typed view of the buffer the walk reads into, so it shows the current row. The values are
  // copied out in the callback because the next read replaces them.
  auto& rec = *static_cast<pd::INITEMRecord*>(s.record.get());
  return Walk(s, key, values, [&] { rows.push_back({rec.ItemID.str(), rec.Quantity.value()}); });
}

// What names a location (binId == nullptr) or one of its areas.
bool LocationOrAreaUse(std::string_view locationId, const std::string_view* binId, RecordUse& use) {
  use = {};
  // A null `binId` leaves one key value, which walks the location's stock in all areas; with an
  // area the key has two values and only that pair matches.
  KeyValues key{{"LocationID", Text(locationId)}};
  if (binId) key.emplace_back("BinID", Text(*binId));
  if (!StockRowsAt("KeyLocBin", key, use.stockRows)) return false;
  for (const auto& set : TicketSets()) {
    std::int64_t n = 0;
    if (binId) {
      // Parameters bind by position, so the location and area are given twice, in the order of the
      // question marks. Each area is tested together with the location on its own side: a line
      // from (A, 1) to (B, 2) does not name (A, 2).
      if (!CountUnposted(set.lines, set.headers,
                         "(@:LocationFrom = ? AND @:BinFrom = ?) OR (@:LocationTo = ? AND @:BinTo = ?)",
                         {Text(locationId), Text(*binId), Text(locationId), Text(*binId)}, n)) {
        return false;
      }
      // Added before the next count, which sets `n` back to zero. With 3 lines and 2 assemblies in
      // a set, `unpostedLines` grows by 3 here and by 2 at the end of the loop.
      use.unpostedLines += n;
      if (!CountUnposted(set.assemblies, set.headers, "@:Location = ? AND @:Bin = ?",
                         {Text(locationId), Text(*binId)}, n)) {
        return false;
      }
    } else {
      if (!CountUnposted(set.lines, set.headers, "@:LocationFrom = ? OR @:LocationTo = ?",
                         {Text(locationId), Text(locationId)}, n)) {
        return false;
      }
      use.unpostedLines += n;
      if (!CountUnposted(set.assemblies, set.headers, "@:Location = ?", {Text(locationId)}, n)) return false;
    }
    use.unpostedLines += n;
  }
  return true;
}

bool ItemUse(std::string_view itemId, RecordUse& use) {
  use = {};
  const KeyValues item{{"ItemID", Text(itemId)}};
  if (!StockRowsAt("KeyItemID", item, use.stockRows)) return false;
  if (!CountByKey(pd::INPURCHSchema(), "KeyItemID", item, use.costLayers)) return false;
  for (const auto& set : TicketSets()) {
    std::int64_t n = 0;
    if (!CountUnposted(set.lines, set.headers, "@:ItemID = ?", {Text(itemId)}, n)) return false;
    use.unpostedLines += n;
    if (!CountUnposted(set.assemblies, set.headers, "@:ItemID = ?", {Text(itemId)}, n)) return false;
    use.unpostedLines += n;
  }
  // Compares with zero rather than testing for more than zero, so a negative open amount also
  // holds the item.
  if (!CountWhere(pd::PODETAILSchema(), "POD:ItemID = ? AND POD:OpenAmount <> 0", {Text(itemId)},
                  use.openOrderLines)) {
    return false;
  }
  // Rows whose parent is the item itself are left out: they are its own components, which
  // DeleteItem removes with it, so they must not block the delete.
  return CountWhere(pd::INASMBLYSchema(), "INA:MemberItemID = ? AND INA:ItemID <> ?",
                    {Text(itemId), Text(itemId)}, use.componentOf);
}

// Deletes every row whose leading key components equal `values`.
bool DeleteByKey(const data::FileSchema& schema, std::string_view key, const KeyValues& values) {
  Scratch s(schema);
  // Gathers the row ids first and deletes afterwards, since the walk and the deletes use the same
  // file manager and a delete in mid-walk would work on the position being read from. No matching
  // rows counts as success.
  std::vector<std::int64_t> rows;
  if (!Walk(s, key, values, [&] { rows.push_back(s.file.CurrentRowId()); })) return false;
  for (std::int64_t row : rows) {
    if (s.file.Reget(row) != Status::kOk || s.file.TryDelete() != Status::kOk) return false;
  }
  return true;
}

// Also drops partial counts: a check that fails after the stock rows would otherwise hand back a
// list that looks complete.
RecordUse Checked(bool ok, RecordUse use) {
  // A check that cannot read its files cannot clear anything: callers that only look (to word a
  // message) see an empty use and the guarded delete reports the failure itself.
  return ok ? std::move(use) : RecordUse{};
}

// Copies the thread's error state as it stands now, so call it straight after the failing step,
// before another data call can replace it.
DeleteResult Failed() {
  DeleteResult r;
  r.outcome = DeleteOutcome::kFailed;
  r.error = data::LastError();
  return r;
}

// Runs `check` then `remove` in one transaction over `files`.
template <class Check, class Remove>
DeleteResult Guarded(std::vector<data::FileManager*> files, Check&& check, Remove&& remove) {
  data::Transaction tx(std::move(files), data::Company::BusyTimeout());
  if (!tx.Started()) return Failed();
  DeleteResult r;
  // The check fills the result's own `use`, so a refusal returns the rows it found. A failed check
  // is reported as a failure, not as an unused record.
  if (!check(r.use)) return Failed();
  if (!r.use.Empty()) {
    r.outcome = DeleteOutcome::kInUse;
    return r;
  }
  // `remove` answers for the main record: negative is a failure, 0 means it was already gone.
  // Neither reaches Commit, so dependent rows deleted on the way are not kept deleted. If a
  // location has vanished but its notes remain, the answer is kNotFound and the notes stay.
  const int removed = remove();
  if (removed < 0) return Failed();
  if (removed == 0) {
    r.outcome = DeleteOutcome::kNotFound;
    return r;
  }
  if (tx.Commit() != Status::kOk) return Failed();
  r.outcome = DeleteOutcome::kDeleted;
  return r;
}

// Deletes the one row of a unique key: 1 deleted, 0 not there, -1 failure.
int DeleteOne(const data::FileSchema& schema, std::string_view key, const KeyValues& values) {
  Scratch s(schema);
  s.file.Clear();
  for (const auto& [field, value] : values) s.file.Set(field, value);
  const Status st = s.file.TryFetch(key);
  // An absent row is kept apart from a failed read, because Guarded turns 0 into kNotFound and -1
  // into kFailed.
  if (st == Status::kNotFound) return 0;
  if (st != Status::kOk) return -1;
  return s.file.TryDelete() == Status::kOk ? 1 : -1;
}

}  // namespace

bool ForEachRowById(const data::FileSchema& schema, const std::vector<std::uint32_t>& ids,
                    const std::function<bool(data::FileManager&)>& row) {
  Scratch s(schema);
  for (std::uint32_t id : ids) {
    s.file.Clear();
    s.file.Set("RecordID", core::Value(static_cast<std::int64_t>(id)));
    const Status st = s.file.TryFetch("KeyRecordID");
    if (st == Status::kNotFound) continue;
    // Stops at the first failure with the earlier rows already handled; undoing them is up to a
    // transaction of the caller, as in RemoveRowsOf.
    if (st != Status::kOk || !row(s.file)) return false;
  }
  return true;
}

bool DeleteRowsById(const data::FileSchema& schema, const std::vector<std::uint32_t>& ids) {
  return ForEachRowById(schema, ids, [](data::FileManager& file) { return file.TryDelete() == Status::kOk; });
}

RecordUse FindLocationUse(std::string_view locationId) {
  RecordUse use;
  // Kept as a statement of its own: inside the call to Checked, the order of evaluating the
  // arguments is unspecified, and `use` could be moved away before the check filled it.
  const bool ok = LocationOrAreaUse(locationId, nullptr, use);
  return Checked(ok, std::move(use));
}

RecordUse FindAreaUse(std::string_view locationId, std::string_view binId) {
  RecordUse use;
  const bool ok = LocationOrAreaUse(locationId, &binId, use);
  return Checked(ok, std::move(use));
}

RecordUse FindItemUse(std::string_view itemId) {
  RecordUse use;
  const bool ok = ItemUse(itemId, use);
  return Checked(ok, std::move(use));
}

DeleteResult DeleteLocation(std::string_view locationId) {
  auto& a = pd::Access;
  return Guarded(
      {&a.INLOC, &a.INBIN, &a.NOTES, &a.INITEM, &a.INTKDET, &a.INTKDETB},
      [&](RecordUse& use) { return LocationOrAreaUse(locationId, nullptr, use); },
      [&] {
        // Notes are keyed by owner file and id together, so an item with the same id as the
        // location keeps its notes.
        if (!DeleteByKey(pd::NOTESSchema(), "KeyEntityID",
                         {{"Filename", Text(kLocationNotesFile)}, {"EntityID", Text(locationId)}})) {
          return -1;
        }
        if (!DeleteByKey(pd::INBINSchema(), "KeyLocationID", {{"LocationID", Text(locationId)}})) return -1;
        // The location row goes last, as its result decides the outcome of the whole delete.
        return DeleteOne(pd::INLOCSchema(), "KeyLocationID", {{"LocationID", Text(locationId)}});
      });
}

DeleteResult DeleteArea(std::string_view locationId, std::string_view binId) {
  auto& a = pd::Access;
  return Guarded(
      {&a.INBIN, &a.INITEM, &a.INTKDET, &a.INTKDETB},
      [&](RecordUse& use) { return LocationOrAreaUse(locationId, &binId, use); },
      [&] {
        // An area has no dependent rows to remove here, so the result for its own row is the
        // answer for Guarded.
        return DeleteOne(pd::INBINSchema(), "KeyLocBin",
                         {{"LocationID", Text(locationId)}, {"BinID", Text(binId)}});
      });
}

DeleteResult DeleteItem(std::string_view itemId) {
  auto& a = pd::Access;
  return Guarded(
      {&a.INMASTER, &a.INPRICE, &a.INVENDOR, &a.INCNVRT, &a.INASMBLY, &a.NOTES, &a.IMAGES, &a.INITEM,
       &a.INPURCH, &a.INTKDET, &a.INTKDETB, &a.PODETAIL},
      [&](RecordUse& use) { return ItemUse(itemId, use); },
      [&] {
        const KeyValues item{{"ItemID", Text(itemId)}};
        // The chain stops at the first step that fails, and -1 then makes Guarded return without
        // committing. INCNVRT is walked by item alone, the first part of its key, which takes the
        // rows of all units.
        if (!DeleteByKey(pd::INPRICESchema(), "KeyItemID", item) ||
            !DeleteByKey(pd::INVENDORSchema(), "KeyItemID", item) ||
            !DeleteByKey(pd::INCNVRTSchema(), "KeyItemUnit", item) ||
            !DeleteByKey(pd::INASMBLYSchema(), "KeyItemID", item) ||
            !DeleteByKey(pd::NOTESSchema(), "KeyEntityID",
                         {{"Filename", Text(kItemNotesFile)}, {"EntityID", Text(itemId)}}) ||
            !siblings::DeleteOwnerPictures(kItemPhotoType, itemId)) {
          return -1;
        }
        return DeleteOne(pd::INMASTERSchema(), "KeyItemID", item);
      });
}

DeleteResult RemoveRowsOf(const std::vector<std::uint32_t>& noteIds,
                          const std::vector<std::uint32_t>& areaIds) {
  auto& a = pd::Access;
  data::Transaction tx({&a.NOTES, &a.INBIN}, data::Company::BusyTimeout());
  if (!tx.Started()) return Failed();
  // No check for use is made. Ids already gone are skipped, so empty lists or vanished rows still
  // end in kDeleted, never in kNotFound.
  if (!DeleteRowsById(pd::NOTESSchema(), noteIds) || !DeleteRowsById(pd::INBINSchema(), areaIds))
    return Failed();
  if (tx.Commit() != Status::kOk) return Failed();
  DeleteResult r;
  r.outcome = DeleteOutcome::kDeleted;
  return r;
}

bool LocationExists(std::string_view locationId) {
  Scratch s(pd::INLOCSchema());
  s.file.Set("LocationID", Text(locationId));
  // A read that fails answers false just as a missing location does.
  return s.file.TryFetch("KeyLocationID") == Status::kOk;
}

}  // namespace plr::in
