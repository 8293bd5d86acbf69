/*
 * Gives fuzz targets a shared test platform and a check of the global Model. Platform() empties
 * the recorders on every call, so it belongs at the start of an input; CheckModelInvariants()
 * traps at the first broken rule.
 */
#include "fuzz/fuzz_common.h"

#include "skype/skype_state.h"
#include "ui/ui_state.h"

namespace tl::fuzz {

test::TestPlatform& Platform() {
  // Built on the first call and never deleted, so the same object serves every later input.
  static test::TestPlatform* platform = [] {
    auto* p = new test::TestPlatform();
    p->trace.echo = false;
    return p;
  }();
  // The recorders would otherwise grow with every input of a long run.
  platform->trace.text.clear();
  platform->glyphs.calls.clear();
  platform->handset.reports.clear();
  platform->skype.sent.clear();
  platform->keys.events.clear();
  platform->events.phoneEvents.clear();
  platform->events.broadcasts.clear();
  platform->processes.started.clear();
  platform->threads.started.clear();
  return *platform;
}

// N comes from the array's type, so the scan stays inside the field even when no zero is there.
template <std::size_t N>
static bool Terminated(const char16_t (&s)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    if (!s[i]) return true;
  return false;
}

static void Require(bool ok) {
  // The trap ends the process at once, which the fuzzer records as a crash for the current input.
  if (!ok) __builtin_trap();
}

void CheckModelInvariants() {
  // A count may equal its capacity when the list is full, whereas CallIndex selects a slot and
  // must stay below kMaxCalls.
  Require(Model.ContactCount >= 0 && Model.ContactCount <= kMaxContacts);
  Require(Model.CallCount >= 0 && Model.CallCount <= 2);
  Require(Model.CallIndex >= 0 && Model.CallIndex < kMaxCalls);
  Require(Model.DialedCount >= 0 && Model.DialedCount <= kHistoryEntries);
  Require(Model.ReceivedCount >= 0 && Model.ReceivedCount <= kHistoryEntries);
  Require(Model.MissedCount >= 0 && Model.MissedCount <= kHistoryEntries);
  Require(Model.TargetLength >= 0 && Model.TargetLength < 64);
  // Every slot is checked, not just the first ContactCount, so unused entries must hold terminated
  // text too.
  for (int i = 0; i < kMaxContacts; ++i) Require(Terminated(Model.ContactHandle[i]) && Terminated(Model.ContactName[i]));
  for (int i = 0; i < kMaxCalls; ++i)
    Require(Terminated(Model.CallId[i]) && Terminated(Model.CallPartnerName[i]) &&
            Terminated(Model.CallPartnerHandle[i]) && Terminated(Model.CallStatusText[i]));
  Require(Terminated(Model.TargetHandle) && Terminated(Model.TargetName) && Terminated(Model.FocusHandle) &&
          Terminated(Model.ShownName) && Terminated(Model.LoadingBanner) && Terminated(Model.NotifiedCallId) &&
          Terminated(Model.PrevNotifiedCallId) && Terminated(Model.NewCallId) && Terminated(Model.MissedCallId));
  for (const auto& e : Model.MissedList) Require(Terminated(e.Name) && Terminated(e.Handle) && Terminated(e.Time));
  for (const auto& e : Model.DialedList) Require(Terminated(e.Name) && Terminated(e.Handle) && Terminated(e.Time));
  for (const auto& e : Model.ReceivedList) Require(Terminated(e.Name) && Terminated(e.Handle) && Terminated(e.Time));
  // RecoveredCount is only range-checked; the loop after it covers the whole array, including
  // entries beyond that count.
  Require(Model.RecoveredCount >= 0 && Model.RecoveredCount <= kRecoveredCalls);
  for (const auto& r : Model.Recovered)
    Require(Terminated(r.Id) && Terminated(r.Type) && Terminated(r.Status) && Terminated(r.PartnerHandle) &&
            Terminated(r.PartnerName) && r.Duration >= 0);
}

}  // namespace tl::fuzz
