// What the pick ticket windows share: the thread buffers of a set, descriptions of the records a
// line names, lookups and the message for a service outcome.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "plrin/domain/tickets/ticket_files.h"
#include "plrin/domain/tickets/ticket_service.h"

namespace plr::ui {
class WindowManager;
}

namespace plr::in::tickets {

// The calling thread's buffers of a set (header, assembly; the line converted for the second set).
domain::TicketHeader& HeaderBuffer(const domain::TicketFileSet& set);
domain::AssemblyHeader& AssemblyBuffer(const domain::TicketFileSet& set);
domain::TicketLine LineBuffer(const domain::TicketFileSet& set);
void SetLineBuffer(const domain::TicketFileSet& set, const domain::TicketLine& line);

// The ticket the line and assembly forms work under: the set's header buffer (the ticket form leaves
// its header there before it runs them) with, while a new ticket is entered, the number it was
// offered (kept by the ticket form through SetTicketProposal), so the first line or assembly stored
// stores the new ticket's header with it.
domain::TicketInEntry TicketInEntry(const domain::TicketFileSet& set);
void SetTicketProposal(const domain::TicketFileSet& set, std::optional<std::uint32_t> proposed);

// Descriptions ("" when the row is missing).
struct ItemFacts {
  bool found = false;
  std::string description;
  std::string unit;
  std::string location;
  std::string bin;
  bool serialized = false;
  bool bundle = false;
  bool distributeComponents = false;  // a bundle whose components go out as lines of their own
  std::string costCode;               // the item's default cost code on job lines
};
ItemFacts ReadItem(const std::string& item);
std::string LocationDescription(const std::string& location);
std::string AreaDescription(const std::string& location, const std::string& bin);
std::string JobName(const std::string& job);
std::string EquipmentDescription(const std::string& equipment);
std::string CategoryDescription(const std::string& category);
std::string AccountDescription(const std::string& account);
std::string SerialText(std::uint32_t serialId);

// Shows the outcome of a refused or failed service call (nothing for kOk); answers outcome.ok().
bool ShowOutcome(const domain::TicketOutcome& outcome);

// Runs a lookup procedure in select mode; true when a row was chosen (it is in the looked-up
// file's thread buffer).
bool RunLookup(std::string_view procedure);
bool RunLookup(void (*procedure)());

// Whether a value is on file (blank values are not looked up).
bool LocationExists(const std::string& location);
bool AreaExists(const std::string& bin);  // by area id alone, as the forms validate areas
bool JobExists(const std::string& job);
bool EquipmentExists(const std::string& equipment);
bool AccountExists(const std::string& account);
// A cost category of a piece of equipment (EQCOST by equipment and category).
bool CategoryExists(const std::string& equipment, const std::string& category);

}  // namespace plr::in::tickets
