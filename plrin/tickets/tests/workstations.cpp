#include "plrin/tickets/tests/workstations.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/data/company.h"
#include "plrin/domain/batches/batch_rules.h"
#include "plrin/domain/batches/claims.h"
#include "plrin/domain/items/item_save.h"
#include "plrin/domain/tickets/purchase_orders.h"
#include "plrin/domain/tickets/ticket_service.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"
#include "testing/run_tool.h"
#include "testing/test_server.h"

namespace plr::in::testing {
namespace {

namespace pd = plr::plrdata;
using core::Decimal;
using domain::TicketOutcome;
using Clock = std::chrono::steady_clock;

// Where the two processes meet: a small file both map, counting the arrivals at each meeting. The
// first station calls the race off when its time is up; a station that waits past a hard limit (the
// other one died) gives up too.
class Rendezvous {
 public:
  explicit Rendezvous(const std::filesystem::path& file) {
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);
    // Its blocks reserved before it is written through the mapping: a full disk is met here, never
    // as SIGBUS at a write.
    if (fd_ < 0 || ::posix_fallocate(fd_, 0, kSize) != 0) return;
    void* p = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (p != MAP_FAILED) words_ = static_cast<std::int64_t*>(p);
  }
  ~Rendezvous() {
    if (words_ != nullptr) ::munmap(words_, kSize);
    if (fd_ >= 0) ::close(fd_);
  }
  Rendezvous(const Rendezvous&) = delete;
  Rendezvous& operator=(const Rendezvous&) = delete;
  bool Ok() const { return words_ != nullptr; }

  // Waits until both stations reached their `n`th meeting (0, 1, ...); false when the race is off.
  bool Meet(int role, std::int64_t n, Clock::time_point stopAfter) {
    std::atomic_ref<std::int64_t> arrived(words_[0]);
    std::atomic_ref<std::int64_t> stop(words_[1]);
    if (role == 0 && Clock::now() >= stopAfter) stop.store(1);
    if (stop.load() != 0) return false;
    arrived.fetch_add(1);
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(30);
    for (int polls = 0; arrived.load() < 2 * (n + 1); ++polls) {
      if (stop.load() != 0 || Clock::now() > limit) return false;
      if (polls < 2000) {
        std::this_thread::yield();
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
    }
    return stop.load() == 0;
  }

 private:
  static constexpr std::size_t kSize = 4096;
  int fd_ = -1;
  std::int64_t* words_ = nullptr;
};

domain::TicketLine Line(std::uint32_t ticket, const std::string& item, const std::string& qty) {
  domain::TicketLine l;
  l.TicketID = ticket;
  l.Type = "Job";
  l.ItemID = item;
  l.LocationFrom = "MAIN";
  l.BinFrom = "A1";
  l.Quantity = Decimal::FromString(qty);
  l.ExtQuantity = l.Quantity;
  l.Source = "TIK";
  return l;
}

std::string KindText(const TicketOutcome& o) {
  return "kind" + std::to_string(static_cast<int>(o.kind)) + " " + o.title + ": " + o.message;
}

// "won", "refused" when the save was refused as changed by another user (`what`: "ticket",
// "line"), else "other" with the outcome.
std::string ChangeAnswer(const TicketOutcome& o, const std::string& what) {
  if (o.ok()) return "won";
  if (o.kind == TicketOutcome::kStale && o.title == "Record Changed" &&
      o.message == "This " + what + " was changed by another user after you opened it; nothing was saved.") {
    return "refused";
  }
  return "other " + KindText(o);
}

// Claims: round r races for batch r + 1, both by the ticket form's claim, both by a tag, one of
// each, or both by a tag over the claim a user who is no longer logged in left (the batches of
// rounds 3, 7, 11, ...; taken over without asking). A tag that finds the other station's claim asks
// "Batch In Use" and is cancelled.
std::string ClaimRound(int role, int round) {
  const auto batch = static_cast<std::uint16_t>(round + 1);
  const std::string user = kStationUsers[role];
  const int mode = round % 4;
  const bool tag = mode == 1 || mode == 3 || (mode == 2 && role == 0);
  if (!tag) {
    switch (batches::ClaimBatch(batch, user)) {
      case batches::ClaimResult::kDone:
        return "won";
      case batches::ClaimResult::kHeldByOther:
        return "refused";
      default:
        return "failed " + data::LastError().Message();
    }
  }
  batches::BatchTags tags(user, "PAL", false);
  std::string asked;
  const batches::TagPrompts cancel{[&](const std::string& holder) {
    asked = holder;
    return false;
  }};
  switch (tags.Toggle(batch, cancel)) {
    case batches::TagResult::kTagged:
      return "won";
    case batches::TagResult::kCancelled:
      return "asked " + asked;
    case batches::TagResult::kHeldByOther:
      return "refused";
    default:
      return "failed " + data::LastError().Message();
  }
}

// Serials: round r races a new line of each station's own ticket (plan[role]) for the serial of
// plan[2 + r] ("SN-r").
std::string SerialRound(const Probe& p, int role, int round) {
  domain::TicketFiles files(*domain::AllTicketSets()[static_cast<std::size_t>(p.set)]);
  domain::TicketLine line = Line(p.plan[static_cast<std::size_t>(role)], "SAW", "1");
  line.SerialID = p.plan[static_cast<std::size_t>(2 + round)];
  const std::string serial = "SN-" + std::to_string(round);
  const TicketOutcome o = domain::SaveLine(files, line, serial);
  if (o.ok()) return "won " + std::to_string(line.DetailID);
  if (o.kind == TicketOutcome::kRefused &&
      o.message == "Serial number " + serial + " is already reserved by another line.") {
    return "refused";
  }
  return "other " + KindText(o);
}

// Numbering: one new ticket as the ticket form enters it (its id primed when the form opens, its
// number offered then and taken with its first line, a second line, the form's OK), the purchase
// order generated from it, then a new batch with an id of the station's own range (its place in the manual
// order taken on insert).
std::string NumberRound(const Probe& p, int role, int round) {
  const domain::TicketFileSet& set = *domain::AllTicketSets()[static_cast<std::size_t>(p.set)];
  domain::TicketFiles files(set);
  if (files.Headers().TryPrimeRecord() != data::Status::kOk)
    return "failed prime " + data::LastError().Message();
  domain::TicketInEntry entry;
  entry.header.TicketID = files.header().TicketID;
  entry.header.BatchID = 1;
  entry.header.Type = "T";
  entry.proposedNumber = domain::ProposedTicketNumber();
  if (!entry.proposedNumber) return "failed no proposal";
  entry.header.TicketNumber = std::to_string(*entry.proposedNumber);
  entry.header.Description = std::string(kStationUsers[role]) + " " + std::to_string(round);
  domain::LineContext context;
  context.ticket = &entry;
  domain::TicketLine first = Line(entry.header.TicketID, "BOLT", "1");
  if (TicketOutcome o = domain::SaveLine(files, first, context); !o.ok()) return "other first " + KindText(o);
  domain::TicketLine second = Line(entry.header.TicketID, "BOLT", "2");
  if (TicketOutcome o = domain::SaveLine(files, second); !o.ok()) return "other second " + KindText(o);
  if (files.FetchHeader(entry.header.TicketID) != data::Status::kOk) return "failed no header";
  domain::TicketSave save;
  save.header = files.header();
  save.isNew = true;
  save.asRead = files.header();
  const domain::TicketSaved saved = domain::SaveTicket(files, save);
  if (!saved.outcome.ok()) return "other save " + KindText(saved.outcome);
  // The form's purchase order button: one order for the ticket's BOLT, numbered by the counter.
  const domain::OrderPlan plan = domain::PlanPurchaseOrders(files, entry.header.TicketID);
  const domain::OrdersOutcome orders = domain::CreatePurchaseOrders(plan);
  if (!orders.outcome.ok()) return "other orders " + KindText(orders.outcome);
  if (orders.orderIds.size() != 1) return "failed " + std::to_string(orders.orderIds.size()) + " orders";
  pd::INBATCHRecord batch;
  batch.BatchID = static_cast<std::uint16_t>(1000 * (role + 1) + round);
  batch.UserID = kStationUsers[role];
  batch.Description = "Station batch";
  if (const batches::Outcome o = batches::InsertBatch(batch); !o.ok) return "other batch " + o.message;
  std::ostringstream out;
  out << "ticket " << entry.header.TicketID << " " << saved.number << " lines " << first.DetailID << " "
      << second.DetailID << " order " << orders.orderIds[0] << " batch " << batch.BatchID << " "
      << batch.SortID;
  return out.str();
}

// Lost updates: both stations read the ticket header (plan[0]), its line (plan[1]), the batch
// (plan[2]) and item BOLT as their forms do, meet, and save from that read, by turns: the header's
// description, the line's quantity (one unit more for the first station, two for the second), the
// batch's description, the item's description, and the item's description on the first station
// while the second changes its category (different fields of one item, both kept). After another
// meeting each writes down what is stored: "<won|refused> | <header description> | <quantity as
// read> <quantity stored> | <batch description> | <item description> | <item category>".
std::string EditRound(const Probe& p, int role, int round, Rendezvous& meet, std::int64_t& meeting) {
  // Only the meeting before a round calls the race off: a round once begun is run to its end.
  const Clock::time_point stopAfter = Clock::time_point::max();
  domain::TicketFiles files(*domain::AllTicketSets()[static_cast<std::size_t>(p.set)]);
  if (files.FetchHeader(p.plan[0]) != data::Status::kOk) return "failed header";
  const domain::TicketHeader header = files.header();
  const std::optional<domain::TicketLine> line = files.FetchLine(p.plan[1]);
  if (!line) return "failed line";
  pd::INBATCHRecord batch;
  data::FileManager batchFile(pd::INBATCHSchema(), batch, "INBatch");
  batch.BatchID = static_cast<std::uint16_t>(p.plan[2]);
  if (batchFile.TryFetch("KeyBatchID") != data::Status::kOk) return "failed batch";
  const data::RecordImage batchAsRead = batchFile.Snapshot();
  pd::INMASTERRecord item;
  data::FileManager itemFile(pd::INMASTERSchema(), item, "INMaster");
  item.ItemID = "BOLT";
  if (itemFile.TryFetch("KeyItemID") != data::Status::kOk) return "failed item";
  domain::ItemSaveInput itemSave;
  itemSave.item = item;
  itemSave.asRead = item;
  itemSave.salesBefore = domain::StoredSalesPrices("BOLT");
  itemSave.vendorsBefore = domain::StoredVendorPrices("BOLT");
  const std::string mine = std::string(kStationUsers[role]) + " " + std::to_string(round);
  if (!meet.Meet(role, meeting++, stopAfter)) return "";
  std::string result;
  const int kind = round % 5;
  if (kind == 0) {
    domain::TicketSave save;
    save.header = header;
    save.header.Description = mine;
    save.asRead = header;
    result = ChangeAnswer(domain::SaveTicket(files, save).outcome, "ticket");
  } else if (kind == 1) {
    domain::TicketLine edited = *line;
    edited.Quantity = static_cast<const Decimal&>(line->Quantity) + Decimal(role + 1);
    edited.ExtQuantity = edited.Quantity;
    domain::LineContext context;
    context.asRead = *line;
    result = ChangeAnswer(domain::SaveLine(files, edited, context), "line");
  } else if (kind == 2) {
    pd::INBATCHRecord edited = batch;
    edited.Description = mine;
    const batches::Outcome o = batches::ChangeBatch(edited, edited.BatchID, batchAsRead);
    result = o.ok ? "won" : o.message == "Record Changed" ? "refused" : "other " + o.message;
  } else {
    if (kind == 4 && role == 1) {
      itemSave.item.Category = mine;
    } else {
      itemSave.item.Description = mine;
    }
    const domain::ItemSaveResult saved = domain::SaveItem(itemSave);
    result = saved.outcome == domain::ItemSaveOutcome::kSaved     ? "won"
             : saved.outcome == domain::ItemSaveOutcome::kChanged ? "refused"
                                                                  : "other " + saved.text + saved.suffix;
  }
  if (!meet.Meet(role, meeting++, stopAfter)) return "";
  if (files.FetchHeader(p.plan[0]) != data::Status::kOk) return "failed header";
  const std::optional<domain::TicketLine> stored = files.FetchLine(p.plan[1]);
  if (!stored) return "failed line";
  if (batchFile.TryFetch("KeyBatchID") != data::Status::kOk) return "failed batch";
  if (itemFile.TryFetch("KeyItemID") != data::Status::kOk) return "failed item";
  return result + " | " + files.header().Description.str() + " | " +
         static_cast<const Decimal&>(line->Quantity).ToString() + " " +
         static_cast<const Decimal&>(stored->Quantity).ToString() + " | " + batch.Description.str() + " | " +
         item.Description.str() + " | " + item.Category.str();
}

// Runs one station's part of a probe: answers one line per round ("<round> <answer>").
std::vector<std::string> RunStation(const Probe& p, int role, Rendezvous& meet) {
  std::vector<std::string> out;
  // The time runs from when both stations are there (starting the second process takes a while).
  std::int64_t meeting = 0;
  if (!meet.Meet(role, meeting++, Clock::time_point::max())) return out;
  const Clock::time_point stopAfter = Clock::now() + p.time;
  for (int round = 0; round < p.rounds; ++round) {
    if (!meet.Meet(role, meeting++, stopAfter)) break;
    std::string answer;
    if (p.name == "claims") {
      answer = ClaimRound(role, round);
    } else if (p.name == "serials") {
      answer = SerialRound(p, role, round);
    } else if (p.name == "numbers") {
      answer = NumberRound(p, role, round);
    } else {
      answer = EditRound(p, role, round, meet, meeting);
      if (answer.empty()) break;
    }
    out.push_back(std::to_string(round) + " " + answer);
  }
  return out;
}

std::vector<std::uint32_t> ReadPlan(const std::filesystem::path& file) {
  std::vector<std::uint32_t> plan;
  std::ifstream in(file);
  for (std::uint32_t v = 0; in >> v;) plan.push_back(v);
  return plan;
}

// The second workstation: runs the probe its environment names and writes its answers to
// station.txt. Skipped unless a race starts it.
TEST(SecondWorkstation, RunsItsPartOfTheRace) {
  const char* company = std::getenv("PLR_STATION_COMPANY");
  if (company == nullptr) GTEST_SKIP() << "the second workstation of the Workstations races";
  const std::filesystem::path folder(company);
  pd::RegisterAllFiles();
  ASSERT_EQ(data::Company::Open(company, {.create = false}), data::Status::kOk);
  pd::USERID = kStationUsers[1];
  pd::COMPANYID = "PAL";
  pd::INREADONLY = 0;
  Probe p;
  p.name = std::getenv("PLR_STATION_PROBE");
  p.set = std::atoi(std::getenv("PLR_STATION_SET"));
  p.rounds = std::atoi(std::getenv("PLR_STATION_ROUNDS"));
  p.time = std::chrono::seconds(std::atoi(std::getenv("PLR_STATION_SECONDS")));
  p.plan = ReadPlan(folder / "plan.txt");
  Rendezvous meet(folder / "rendezvous");
  ASSERT_TRUE(meet.Ok());
  const std::vector<std::string> answers = RunStation(p, 1, meet);
  std::ofstream out(folder / "station.txt");
  for (const std::string& a : answers) out << a << "\n";
  out.close();
  data::Company::Close();
}

}  // namespace

void WorkstationsBase::SetUp() {
  BatchesTest::SetUp();
  if (HasFatalFailure()) return;
  AddNetUser(kStationUsers[0]);
  AddNetUser(kStationUsers[1]);
  pd::USERID = kStationUsers[0];
}

std::vector<std::pair<std::string, std::string>> WorkstationsBase::Race(const Probe& probe) {
  std::vector<std::pair<std::string, std::string>> rounds;
  Probe p = probe;
  if (backend() == testlib::Backend::kPostgres) {
    p.time = p.time * 3 / 2;
    // The second workstation reaches the server over the loopback address.
    const std::optional<std::string> tcp = testlib::LoopbackTestServer();
    EXPECT_TRUE(tcp.has_value());
    if (!tcp) return rounds;
    EXPECT_TRUE(testlib::WriteServerSettings(folder().string(), *tcp, schema()));
  }
  {
    std::ofstream plan(folder() / "plan.txt");
    for (std::uint32_t v : p.plan) plan << v << "\n";
  }
  Rendezvous meet(folder() / "rendezvous");
  EXPECT_TRUE(meet.Ok());
  if (!meet.Ok()) return rounds;
  const pid_t pid = testlib::StartThisProgram("SecondWorkstation.RunsItsPartOfTheRace",
                                              {{"PLR_STATION_COMPANY", folder().string()},
                                               {"PLR_STATION_PROBE", p.name},
                                               {"PLR_STATION_SET", std::to_string(p.set)},
                                               {"PLR_STATION_ROUNDS", std::to_string(p.rounds)},
                                               {"PLR_STATION_SECONDS", std::to_string(p.time.count())}});
  EXPECT_GT(pid, 0);
  if (pid <= 0) return rounds;
  const std::vector<std::string> mine = RunStation(p, 0, meet);
  const int status = testlib::WaitForProcess(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::vector<std::string> theirs;
  std::ifstream in(folder() / "station.txt");
  for (std::string l; std::getline(in, l);) theirs.push_back(l);
  EXPECT_EQ(mine.size(), theirs.size());
  for (std::size_t i = 0; i < std::min(mine.size(), theirs.size()); ++i) {
    const std::string prefix = std::to_string(i) + " ";
    EXPECT_EQ(mine[i].rfind(prefix, 0), 0u) << mine[i];
    EXPECT_EQ(theirs[i].rfind(prefix, 0), 0u) << theirs[i];
    rounds.emplace_back(mine[i].substr(prefix.size()), theirs[i].substr(prefix.size()));
  }
  EXPECT_FALSE(rounds.empty());
  std::cout << p.name << " on " << testlib::BackendName(backend()) << ": " << rounds.size() << " rounds\n";
  return rounds;
}

std::string WorkstationsBase::OrderNumber(std::uint32_t orderId) {
  pd::POMASTERRecord row;
  data::FileManager file(pd::POMASTERSchema(), row);
  row.POID = orderId;
  return file.TryFetch("KeyPOID") == data::Status::kOk ? row.PONumber.str() : "";
}

}  // namespace plr::in::testing
