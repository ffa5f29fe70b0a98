// The limit set view form over the POLIMITS buffer.
#pragma once

namespace plr::in {

// The error manager's numbers of the refusals: insert, change and delete are not allowed here.
inline constexpr int kInsertNotAllowed = 25;
inline constexpr int kChangeNotAllowed = 44;
inline constexpr int kDeleteNotAllowed = 14;

// The refusal for a request (0 when the form opens).
int LimitSetViewRefusal(int request);
// Shows a refusal: the records cannot be inserted, changed or deleted from this form.
void ShowLimitSetViewRefusal(int number);

// Shows the limit set in the POLIMITS buffer: request 6 views it ("Viewing a Cash Register Sale",
// entries read-only); 1, 2 and 3 are refused with their message and the form ends at once with
// response 2. Nothing is ever written.
void UpdatePOLimits();

}  // namespace plr::in
