// The history of the serial numbers of one item: purchases and returns from payables, adjustments,
// pick tickets to jobs, equipment, ledger accounts and other locations, and receivables sales,
// posted or not.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/datetime.h"
#include "platform/core/decimal.h"

namespace plr::in {

// What a read that fails shows in place of the record's text.
inline constexpr std::string_view kNotFoundText = "(not found)";

struct SerialEvent {
  std::uint32_t serialId = 0;
  std::string item;         // the item id, cut to 15 characters
  std::string kind;         // "Original Purchase", "Adjustment", "Pick Ticket", "A/R Invoice", ...
  std::string description;  // at most 70 characters
  core::Date date;
  core::Decimal value;  // two places
};

struct SerialNumberRow {
  std::string serialNo;  // INS:SerialNo, or kNotFoundText when the serial cannot be read
  std::uint32_t serialId = 0;
};

struct SerialHistory {
  std::vector<SerialEvent> events;       // every event with a serial, newest first
  std::vector<SerialNumberRow> serials;  // every serial with an event, by serial number text
  // The events of one serial, newest first.
  std::vector<SerialEvent> EventsOf(std::uint32_t serialId) const;
};

// Reads the history of an item. Nothing is written; the thread's record buffers are left alone.
SerialHistory BuildSerialHistory(std::string_view itemId);

// The window "Serial Number History for (<item>)<description>" of the item in the INMASTER buffer.
void ViewSerialHistory();

}  // namespace plr::in
