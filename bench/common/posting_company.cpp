#include "bench/common/posting_company.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/common/bench_common.h"
#include "platform/core/datetime.h"
#include "platform/data/company.h"
#include "platform/data/transaction.h"
#include "plrin/domain/posting/posting.h"
#include "suite/plrdata/access.h"
#include "suite/plrdata/globals.h"
#include "suite/plrdata/schemas.h"

namespace plr::bench {

namespace pd = plr::plrdata;

namespace {

std::string Item(int n) {
  char b[32];
  std::snprintf(b, sizeof b, "ITEM%04d", n);
  return b;
}

}  // namespace

void GeneratePostingCompany(int tickets, int linesPer, int batches) {
  auto& a = pd::Access;
  data::Transaction tx({a.INBATCH}, std::chrono::milliseconds(60000));
  a.SYSTEMS.Clear();
  pd::SYS.CostingMethod = "F";
  a.SYSTEMS.Insert();
  a.GLFISCAL.Clear();
  pd::GLF.FiscalPeriod = 3;
  pd::GLF.PeriodText = "03/25";
  a.GLFISCAL.Insert();
  for (int b = 1; b <= batches; ++b) {
    a.INBATCH.Clear();
    pd::INB.BatchID = static_cast<std::uint16_t>(b);
    pd::INB.UserID = "ADM";
    if (b == 1) pd::INB.InUseUserID = "ADM";  // tagged for posting
    pd::INB.Description = "Batch " + std::to_string(b);
    pd::INB.SortID = static_cast<std::uint32_t>(b);
    a.INBATCH.Insert();
  }
  for (int i = 0; i < 100; ++i) {
    a.INMASTER.Clear();
    pd::INM.ItemID = Item(i);
    a.INMASTER.Insert();
    a.INITEM.Clear();
    pd::INI.ItemID = Item(i);
    pd::INI.LocationID = "WH";
    pd::INI.BinID = "A1";
    pd::INI.Quantity = 100000;
    a.INITEM.Insert();
    for (int l = 0; l < 20; ++l) {
      a.INPURCH.Clear();
      pd::INPU.ItemID = Item(i);
      pd::INPU.Date = core::MakeDate(1, 1 + l, 2025);
      pd::INPU.Quantity = 5000;
      pd::INPU.UnitCost = 2.0 + l;
      pd::INPU.PurchaseCost = core::Decimal::FromDouble(2.0 + l, 4);
      pd::INPU.LocationID = "WH";
      pd::INPU.BinID = "A1";
      a.INPURCH.Insert();
    }
  }
  int line = 0;
  for (int t = 0; t < tickets; ++t) {
    a.INTICKET.Clear();
    pd::INT.BatchID = static_cast<std::uint16_t>(1 + t % batches);
    pd::INT.TicketNumber = std::to_string(1000 + t);
    pd::INT.Description = "Ticket " + std::to_string(t);
    pd::INT.Date = core::MakeDate(3, 10, 2025);
    pd::INT.Type = "T";
    pd::INT.Status = 1;
    a.INTICKET.Insert();
    for (int l = 0; l < linesPer; ++l, ++line) {
      a.INTKDET.Clear();
      pd::INTD.TicketID = pd::INT.TicketID;
      pd::INTD.Type = "Job";
      pd::INTD.ItemID = Item(line % 100);
      pd::INTD.LocationFrom = "WH";
      pd::INTD.BinFrom = "A1";
      pd::INTD.Quantity = 3;
      pd::INTD.ExtQuantity = 3;
      pd::INTD.Source = "TIK";
      a.INTKDET.Insert();
    }
  }
  tx.Commit();
}

Times PostOnce(const std::filesystem::path& folder, int lines) {
  OpenCompany(folder);
  siblings::PostingRequest r;
  r.type = pd::kPostPickTickets;
  r.set = siblings::PostingSet::kFirst;
  r.batches = {1};
  r.date = core::MakeDate(3, 14, 2025);
  const auto t0 = Clock::now();
  const double cpu0 = CpuMs();
  const siblings::PostingResult out = in::posting::Post(r);
  const double cpu1 = CpuMs();
  const auto t1 = Clock::now();
  if (!out.ok || out.lines != lines)
    std::fprintf(stderr, "posting: %s (%d lines)\n", out.message.c_str(), out.lines);
  data::Company::Close();
  return {Ms(t0, t1), cpu1 - cpu0};
}

Times PostingBaselineOnce(const std::filesystem::path& folder) {
  OpenCompany(folder);
  auto& a = pd::Access;
  const auto t0 = Clock::now();
  const double cpu0 = CpuMs();
  {
    data::Transaction tx({a.INTICKET}, std::chrono::milliseconds(60000));
    std::vector<std::uint32_t> tickets;
    std::map<std::string, int> moved;  // quantity taken per item
    a.INTICKET.Clear();
    pd::INT.BatchID = 1;
    a.INTICKET.SetPrefix("KeyBatchID", 1);
    while (a.INTICKET.TryNext() == data::Status::kOk) tickets.push_back(pd::INT.TicketID);
    for (std::uint32_t t : tickets) {
      a.GLTRANS.Clear();
      a.GLTRANS.Insert();
      std::vector<std::uint32_t> lines;
      a.INTKDET.Clear();
      pd::INTD.TicketID = t;
      a.INTKDET.SetPrefix("KeyTicketID", 1);
      while (a.INTKDET.TryNext() == data::Status::kOk) lines.push_back(pd::INTD.DetailID);
      for (std::uint32_t d : lines) {
        a.INTKDET.Clear();
        pd::INTD.DetailID = d;
        a.INTKDET.TryFetch("KeyDetailID");
        const std::string item = pd::INTD.ItemID.str();
        pd::INTD.GLTransID = pd::GLT.RecordID;
        a.INTKDET.TryUpdate();
        moved[item] += 3;
      }
      a.INTICKET.Clear();
      pd::INT.TicketID = t;
      a.INTICKET.TryFetch("KeyTicketID");
      pd::INT.Posted = 1;
      a.INTICKET.TryUpdate();
    }
    // As the posting does: each stock row and each layer taken from written once, after the last
    // ticket, with what the lines moved.
    for (const auto& [item, quantity] : moved) {
      a.INITEM.Clear();
      pd::INI.ItemID = item;
      pd::INI.LocationID = "WH";
      pd::INI.BinID = "A1";
      if (a.INITEM.TryFetch("KeyItemLocBin") == data::Status::kOk) {
        pd::INI.Quantity = pd::INI.Quantity.value() - quantity;
        a.INITEM.TryUpdate();
      }
      a.INPURCH.Clear();
      pd::INPU.ItemID = item;
      if (a.INPURCH.TryFetch("KeyItemID") == data::Status::kOk) {
        pd::INPU.QuantityUsed = pd::INPU.QuantityUsed.value() + quantity;
        a.INPURCH.TryUpdate();
      }
    }
    tx.Commit();
  }
  const double cpu1 = CpuMs();
  const auto t1 = Clock::now();
  data::Company::Close();
  return {Ms(t0, t1), cpu1 - cpu0};
}

void CopyCompanyFiles(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::remove_all(to);
  std::filesystem::create_directories(to);
  for (const auto& e : std::filesystem::directory_iterator(from)) {
    std::filesystem::copy_file(e.path(), to / e.path().filename());
  }
}

}  // namespace plr::bench
