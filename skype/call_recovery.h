// Bringing back the calls Skype has that the program has not heard of.
//
// Call lines are dropped while the contact list loads, and a UI reset empties
// the call table; a re-attach may have missed lines too. So after each of
// these the program asks Skype for its active calls ("search activecalls"),
// then about each one ("get call N type", "partner_handle",
// "partner_dispname", "duration", "conf_id", "status"), and handles each as
// if its status lines had just come. All of it runs with StateLock held.
#pragma once

namespace tl {

// Starts the recovery of the calls Skype has: asks for them once the contact
// list is ready (at once when it is). Run when the list becomes ready, by the
// UI reset and on every new attach; requests made before it is served count
// once.
void RecoverActiveCalls();

// Ends a recovery under way, without applying anything: the list is loading
// again, and its answers would be dropped. The next ready list asks again.
void CancelCallRecovery();

// ---- the UI loop's paced step
// Something is due: the search (once the list is ready) or the questions
// about the listed calls.
bool CallRecoveryStepDue();
// Sends what is due: "search activecalls", or the questions about every
// listed call at once.
void SendCallRecoveryStep();

// ---- Skype's answers (ParseNotification)
// "CALLS" + ids separated by ", " (nothing after "CALLS " when there are
// none): the answer to the search. Ignored unless it was asked for.
void OnActiveCalls(const char16_t* line);
// A "CALL" line (after the keyword and its space) about a listed call while
// the recovery asks about it: taken into the recovery, and true. False for
// every other line, which the call handler takes.
bool TakeRecoveryAnswer(const char16_t* rest);
// An "ERROR" line while the recovery asks: one of its questions may have
// failed, so the calls whose status has come are handled as they stand.
void OnRecoveryError();

}  // namespace tl
