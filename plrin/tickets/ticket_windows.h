// Pick ticket windows: the ticket form, the ticket line form, the assembly form and the assembly
// component line form, each built once over a ticket file set and registered under the names of
// both sets.
//
// The procedures follow the request handshake: the caller leaves the ticket header in the thread's
// header buffer of its set (INT / INTB), a line to change in the line buffer (INTD / INTDB), an
// assembly in the assembly buffer (INAH / INAHB), sets GLOBALREQUEST and calls; GLOBALRESPONSE is 1
// when the form completed. Every write goes through the domain's ticket service.
#pragma once

#include <utility>

#include "plrin/domain/tickets/file_set.h"

namespace plr::in {

void UpdateINTicket();
void UpdateINTickB();
void UpdateINTkDet();
void UpdateINTkDetB();
void UpdateINTkDetA();
void UpdateINTkDetBA();
void UpdateINAsHd();
void UpdateINAsHdB();

// The forms over a set (the procedures above call these).
void RunTicketForm(const domain::TicketFileSet& set);
void RunLineForm(const domain::TicketFileSet& set, bool component);
void RunAssemblyForm(const domain::TicketFileSet& set);

}  // namespace plr::in

namespace plr::in::tickets {

// Registers the window definitions of the pick ticket forms (once per process).
void RegisterTicketWindows();

// Runs form `Form` built from `args`, the ticket windows registered first.
template <class Form, class... A>
void RunForm(A&&... args) {
  RegisterTicketWindows();
  Form(std::forward<A>(args)...).Run();
}

}  // namespace plr::in::tickets
