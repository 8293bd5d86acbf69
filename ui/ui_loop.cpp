// The UI loop: the one thread that owns the handset's behaviour over time.
//
// Every 3 ms while anything is due (with nothing due, at the next second or
// at a raiser's wake-up), holding StateLock for the whole pass, it keeps the
// clock and the once-per-second timers, keeps UiState in step with the Skype link,
// rings the buzzer, blinks or times out the backlight, sends at most one
// pending handset command, redraws the screen when asked, paces the loading of
// the contact list and types the handset's search keys into Skype. Nobody else
// draws on or writes to the handset; they raise flags this loop consumes.
#include "ui/ui_loop.h"

#include <string>

#include "app/shared_state.h"
#include "config/ini_reader.h"
#include "config/registry_key.h"
#include "config/settings.h"
#include "core/text.h"
#include "core/trace.h"
#include "handset/canvas.h"
#include "handset/handset_state.h"
#include "handset/protocol.h"
#include "handset/screens.h"
#include "platform/platform.h"
#include "skype/call_recovery.h"
#include "skype/commands.h"
#include "skype/model.h"
#include "skype/skype_state.h"
#include "skype/transport.h"
#include "ui/actions.h"
#include "ui/keys.h"
#include "ui/ui_state.h"

namespace tl {
namespace {

// Reads the handset settings from the program's registry key. A value that
// is missing keeps what the variable held.
void ReadStoredHandsetSettings() {
  CRegistryKey key;
  if (key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY) != 0) return;  // logo path stays relative
  std::u16string icon;
  key.ReadString(cfg::kValueIconPath, &icon);
  if (!icon.empty())
    TextCopy(Display.LogoPath, icon);
  else
    TextCopy(Display.LogoPath, std::u16string(App.ProgramFolder) + cfg::kDefaultLogoFile);

  std::uint32_t v = static_cast<std::uint32_t>(App.ContrastLevel.load());
  key.ReadDword(cfg::kValueContrast, &v);
  App.ContrastLevel = static_cast<std::int32_t>(v);
  v = Handset.Buzz_Freq;
  key.ReadDword(cfg::kValueBuzzFreq, &v);
  Handset.Buzz_Freq = static_cast<std::uint16_t>(v);
  v = Handset.Buzz_Freq1;
  key.ReadDword(cfg::kValueBuzzFreq1, &v);
  Handset.Buzz_Freq1 = static_cast<std::uint16_t>(v);
  v = Handset.Buzz_Time;
  key.ReadDword(cfg::kValueBuzzTime, &v);
  Handset.Buzz_Time = v;
  v = static_cast<std::uint32_t>(Handset.KeyPress_Ring.load());
  key.ReadDword(cfg::kValueKeyPressRing, &v);
  Handset.KeyPress_Ring = static_cast<std::int32_t>(v);
  v = static_cast<std::uint32_t>(Handset.Incoming_Ring.load());
  key.ReadDword(cfg::kValueIncomingRing, &v);
  Handset.Incoming_Ring = static_cast<std::int32_t>(v);
}

// The stored settings, then the contrast: whether or not the key opened, an
// unset contrast becomes 32 and the handset is told it, so that it never
// starts at its clamped minimum.
void ReadHandsetSettings() {
  ReadStoredHandsetSettings();
  if (App.ContrastLevel == 0) App.ContrastLevel = cfg::kContrastWhenZero;
  Handset.ContrastRequest = 1;
  Handset.ContrastAbsolute = 1;
}

// Types one key of the search into Skype's window: digits as themselves,
// "*", "#" and "+" with Shift on the key that carries them.
void TypeSearchKey(std::int32_t c) {
  const bool digit = c >= u'0' && c <= u'9';
  unsigned char vk = digit ? static_cast<unsigned char>(c) : c == u'*' ? '8' : c == u'#' ? '3' : c == u'+' ? VK_ADD_KEY : 0;
  if (!vk || !PeerHasForeground("search")) return;
  if (digit) {
    SynthesiseKey(vk);
    return;
  }
  SynthesiseKeyDown(VK_LSHIFT_KEY);
  SynthesiseKey(vk);
  SynthesiseKeyUp(VK_LSHIFT_KEY);
}

// The once-per-second work of a pass.
void EverySecond() {
  if (Model.SkypeOnline == 0) QueryConnStatus();
  if (Model.UserStatus == STATUS_OFFLINE || Model.UserStatus == STATUS_LOGGEDOUT) QueryUserStatus();
  if (Ui.ActivityTimer > 1) --Ui.ActivityTimer;
  if (Model.ContactLoadTimer > 0) {
    --Model.ContactLoadTimer;
    Ui.RedrawRequest = 1;
  }
  if (Ui.UiState == UI_INCOMING) UiLoop.Blink = !UiLoop.Blink;
  if (Ui.MarqueeDelay > 0) {
    --Ui.MarqueeDelay;
    Ui.RedrawRequest = 1;
  }
  if (Ui.MarqueeTick) {
    Ui.MarqueeTick = 0;
    Ui.RedrawRequest = 1;
  }
  if (Ui.UiState == UI_VOLUME) {
    if (Ui.VolumeTimer > 0) --Ui.VolumeTimer;
    if (Ui.VolumeTimer == 0) {
      Ui.UiState = Ui.ReturnState.load();
      Ui.RedrawRequest = 1;
    }
  } else if (Ui.UiState == UI_CONTRAST) {
    if (Ui.ContrastTimer > 0) --Ui.ContrastTimer;
    if (Ui.ContrastTimer == 0) {
      Ui.UiState = Ui.ReturnState.load();
      Ui.RedrawRequest = 1;
    }
  } else if (Ui.UiState == UI_CALL_ERROR && Ui.FailedCallTimer > 0) {
    if (--Ui.FailedCallTimer == 0) {
      Ui.UiState = UI_IDLE;
      Ui.RedrawRequest = 1;
    }
  }
  const int s = Ui.UiState;
  if (s == UI_TALK || s == UI_TWO_CALLS || s == UI_CONFERENCE) {
    ++Model.CallSeconds;
    Ui.RedrawRequest = 1;
  }
}

// The clock: a redraw when the minute moves, the timers when the second does.
// Both are judged against the previous pass's text, so the minute's first
// second is counted like any other.
void Clock() {
  char16_t now[9];
  LocalTime t = Sys.clock->ToLocal(Sys.clock->Now());
  Format(now, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  const bool minuteMoved = now[4] != UiLoop.PreviousClock[4];
  const bool secondMoved = now[7] != UiLoop.PreviousClock[7];
  if (minuteMoved || secondMoved) TextCopy(UiLoop.PreviousClock, now);
  if (minuteMoved) Ui.RedrawRequest = 1;
  if (secondMoved) EverySecond();
}

void Buzzer() {
  const bool ring = Ui.UiState == UI_INCOMING && Model.UserStatus != STATUS_DND && Handset.Incoming_Ring == 1;
  if (ring) {
    if (!Handset.BuzzerOn) {
      Handset.BuzzerOn = 1;
      SendHandsetCommand(CMD_BUZZER_ON);
    }
  } else if (Handset.BuzzerOn) {
    SendHandsetCommand(CMD_BUZZER_OFF);
    Handset.BuzzerOn = 0;
  }
}

void Backlight() {
  if (Ui.UiState == UI_INCOMING) {
    // Flashes with a period of two seconds while the call rings: a report
    // when the phase changes, not on every pass (the light holds its state).
    Ui.ActivityTimer = 15;
    if (UiLoop.Blink != (Handset.BacklightOn != 0)) {
      Handset.BacklightOn = UiLoop.Blink ? 1 : 0;
      SendHandsetCommand(UiLoop.Blink ? CMD_BACKLIGHT_ON : CMD_BACKLIGHT_OFF);
    }
    return;
  }
  // On with any activity, off eight seconds later.
  if (!Handset.BacklightOn && Ui.ActivityTimer > 7) {
    Handset.BacklightOn = 1;
    SendHandsetCommand(CMD_BACKLIGHT_ON);
  } else if (Handset.BacklightOn && Ui.ActivityTimer == 7) {
    SendHandsetCommand(CMD_BACKLIGHT_OFF);
    Handset.BacklightOn = 0;
  }
}

void StandbyAndLink() {
  if (Ui.UiState == UI_IDLE && CountUnseenMissed() == 0 && Model.SkypeOnline == 1 &&
      Model.UserStatus != STATUS_OFFLINE && Ui.ActivityTimer == 1)
    Ui.UiState = UI_STANDBY;
  if (Model.SkypeOnline == 0 || Model.UserStatus == STATUS_OFFLINE) Ui.UiState = UI_DISCONNECTED;
}

void Logo() {
  if (Ui.UiState == UI_STANDBY) {
    if (!Ui.LogoShown) {
      Ui.LogoShown = 1;
      UploadLogo();
    }
  } else {
    Ui.LogoShown = 0;
  }
}

void Redraw() {
  if (Ui.RedrawNext.exchange(0)) Ui.RedrawRequest = 1;
  // A request made while a picture is still in flight waits for it, so
  // requests made meanwhile coalesce into one.
  if (Ui.RedrawRequest && !Ui.RenderBusy && !Ui.LogoShown && !Handset.ImageBusy) {
    Ui.RedrawRequest = 0;
    Ui.RenderBusy = 1;
    RenderScreen(static_cast<UiStateValue>(Ui.UiState.load()));
    // The handset shows that picture already: nothing is in flight to wait for.
    if (!Handset.ImageBusy) Ui.RenderBusy = 0;
    // Which picture each redraw made (the handset's own check value) and of
    // which screen, so that a reader of the trace can tell the screen it
    // asked for from one drawn before.
    const char* name = UiStateName(Ui.UiState);
    Trace("LCD: %04X %s %s\n", static_cast<unsigned>(ReportCrc16(Display.LcdCanvas, kImageBytes)),
          Handset.ImageBusy ? "sent" : "shown", name ? name : "?");
  }
}

}  // namespace

void ContactLoading() {
  if (Model.ContactsReload) {
    Sys.clock->SleepMs(100);
    Model.ContactLoadTimer = 15;
    Ui.ActivityTimer = 11;
    RunAction(ACT_RELOAD);
    Model.AwaitUsers = 1;
    Model.ContactsReload = 0;
    Model.StatusPassDone = 0;
    Model.NameStepDue = 0;
    Model.StatusStepDue = 0;
  }
  // At most one paced step per pass, the first that is due.
  if (Model.ContactLoadTimer == 0 && !Model.ContactsReady && Model.UserStatus != STATUS_OFFLINE &&
      Model.UserStatus != STATUS_LOGGEDOUT) {
    // The load did not finish in time: start it again on the next pass.
    Model.ContactsReload = 1;
    Ui.ActivityTimer = 11;
  } else if (Model.StatusPassDone) {
    Model.StatusPassDone = 0;
    QueryBuddyStatusAll();
    Ui.RedrawNext = 1;
  } else if (Model.NameStepDue) {
    Model.AwaitFullname = 1;
    SelectContact(Model.ContactCursor);
    QueryFullName();
    Model.AwaitDisplayname = 1;
    QueryDisplayName();
  } else if (CallRecoveryStepDue()) {
    SendCallRecoveryStep();
  } else if (Model.NewCallInfoDue && Model.ContactsReady && NewCallPartnerQueryDue()) {
    // Partner answers are call lines, read only once the list is ready: asked
    // while it loads they would hold back its steps.
    QueryNewCallPartner();
  } else if (Model.MissedInfoDue && Model.ContactsReady && MissedCallPartnerQueryDue()) {
    QueryMissedCallPartner();
  } else if (Model.StatusStepDue) {
    Model.AwaitOnlineStatus = 1;
    Model.StatusStepDue = 0;
    SelectContact(Model.ContactCursor);
    QueryOnlineStatus();
  }
}

namespace {

// The search by typing: "focus" on two passes in a row, then the key typed
// into Skype's window, which the focus has brought forward.
void SearchTyping() {
  if (Model.SearchStep == 0) return;
  FocusSkype();
  if (++Model.SearchStep < 3) return;
  SendCommand(u"BTN_RELEASED NO");
  if (Model.LastKeyChar == 0) {
    SendCommand(u"BTN_RELEASED DOWN");
    Sys.clock->SleepMs(10);
    SendCommand(u"BTN_RELEASED UP");
  } else {
    TypeSearchKey(Model.LastKeyChar);
  }
  Model.SearchStep = 0;
}

}  // namespace

bool NothingDue() {
  // Start, stop and the link to Skype.
  if (App.ResetRequested || App.ExitRequested) return false;
  if (App.SkypeRunning == 0 && App.SkypeLost) return false;
  // The loading gate.
  const int state = Ui.UiState;
  if (!Model.ContactsReady && state == UI_IDLE) return false;
  if (Model.ContactsReady && state == UI_LOADING) return false;

  // The handset. What waits for a handset that is gone (a device wait runs)
  // cannot be delivered: the slots stay raised, and what they hold goes out
  // again once a second until the device-up's link reset starts it over.
  const bool handsetThere = !App.DeviceWaitRunning;
  if (Handset.ImageBusy) {
    // The image is all that goes out, again on every pass until acknowledged.
    if (Handset.ImagePending && handsetThere) return false;
  } else {
    const bool ring = state == UI_INCOMING && Model.UserStatus != STATUS_DND && Handset.Incoming_Ring == 1;
    if (ring != (Handset.BuzzerOn != 0)) return false;
    // The ringing light's next phase (the phase itself flips on the second).
    if (state == UI_INCOMING && UiLoop.Blink != (Handset.BacklightOn != 0)) return false;
    if (!Handset.BacklightOn && Ui.ActivityTimer > 7) return false;
    if (Handset.BacklightOn && Ui.ActivityTimer == 7) return false;
    if (state == UI_IDLE && CountUnseenMissed() == 0 && Model.SkypeOnline == 1 &&
        Model.UserStatus != STATUS_OFFLINE && Ui.ActivityTimer == 1)
      return false;
    if ((Model.SkypeOnline == 0 || Model.UserStatus == STATUS_OFFLINE) && state != UI_DISCONNECTED) return false;
    if ((state == UI_STANDBY) != (Ui.LogoShown != 0)) return false;
    // A command stays requested, and is sent on every pass, until acknowledged.
    const bool commands = Handset.StartRequest || Handset.MuteRequest || Handset.KeyToneRequest ||
                          Handset.SpeakerRequest || Handset.ContrastRequest || Handset.MuteAwaitingAck ||
                          Handset.KeyToneAwaitingAck || Handset.SpeakerAwaitingAck || Handset.ContrastAwaitingAck;
    if (commands && handsetThere) return false;
  }

  // A redraw that the pass can make now (one held back by a picture in
  // flight or by the logo waits for those).
  if (Ui.RedrawNext) return false;
  if (Ui.RedrawRequest && !Ui.RenderBusy && !Ui.LogoShown && !Handset.ImageBusy) return false;

  // The paced steps of the contact list and of the call details.
  if (Model.ContactsReload || Model.StatusPassDone || Model.NameStepDue || Model.StatusStepDue) return false;
  // A partner question waits for its answer; only a question due goes out.
  if ((Model.NewCallInfoDue && NewCallPartnerQueryDue()) || (Model.MissedInfoDue && MissedCallPartnerQueryDue()))
    return false;
  if (Model.ContactLoadTimer == 0 && !Model.ContactsReady && Model.UserStatus != STATUS_OFFLINE &&
      Model.UserStatus != STATUS_LOGGEDOUT)
    return false;
  // The questions that bring back calls the program did not hear of.
  if (CallRecoveryStepDue()) return false;
  // The search typing, counted in passes.
  if (Model.SearchStep != 0) return false;
  return true;
}

namespace {

// The pace. While anything is due the pass comes every 3 ms as it always
// has, so a step counted in passes keeps its timing. With nothing due the
// loop waits for a raiser's wake-up, or for the next second and its timers,
// whichever comes first; the system's 1 ms timer period is held only around
// busy stretches.
void WaitForNextPass() {
  bool idle;
  {
    StateGuard g(StateLock);
    idle = NothingDue();
  }
  Sys.clock->NeedFinePeriod(!idle);
  if (!idle) {
    Sys.clock->SleepMs(3);
    return;
  }
  const std::int64_t intoSecond = Sys.clock->NowMs() % 1000;
  Sys.clock->WaitForWake(static_cast<unsigned>(1000 - intoSecond));
}

}  // namespace

void RequestRedraw() {
  Ui.RedrawRequest = 1;
  WakeUiLoop();
}

void ShowVolume(int level) {
  Ui.VolumeLevel = level;
  const int previous = Ui.UiState;
  if (previous != UI_VOLUME && previous != UI_CONTRAST) Ui.ReturnState = previous;
  Ui.VolumeTimer = previous == UI_OUTGOING ? 6 : 3;
  Ui.UiState = UI_VOLUME;
  Ui.RedrawRequest = 1;
  WakeUiLoop();
}

void ShowContrastScreen(int level) {
  App.ContrastLevel = level;
  const int previous = Ui.UiState;
  if (previous != UI_VOLUME && previous != UI_CONTRAST) Ui.ReturnState = previous;
  Ui.UiState = UI_CONTRAST;
  Ui.ContrastTimer = 3;
  Handset.ContrastRequest = 1;
  Handset.ContrastAbsolute = 1;
  Ui.RedrawRequest = 1;
  WakeUiLoop();
}

void UiReset() {
  SendProtocol();
  RestartModel();  // calls, placed and missed histories, contacts; user logged out
  // A key tone still to go out (the start's, or one the ringing page asked
  // for) keeps its request and value: the handset has not had it.
  const bool keyToneDue = Handset.KeyToneRequest && !Handset.KeyToneAwaitingAck;
  const std::uint8_t keyToneOn = Handset.KeyToneOn;

  Handset.BuzzerOn = 0;
  Handset.BacklightOn = 0;
  Ui.ActivityTimer = 15;
  // Every command slot starts over (the start report, sent once per run,
  // keeps its request).
  Handset.ImagePending = 0;
  Handset.ImageAwaitingAck = 0;
  Handset.ImageBusy = 0;
  Handset.KeyToneRequest = 0;
  Handset.KeyToneAwaitingAck = 0;
  Handset.MuteRequest = 0;
  Handset.MuteAwaitingAck = 0;
  Handset.SpeakerRequest = 0;
  Handset.SpeakerAwaitingAck = 0;
  Handset.ContrastRequest = 0;
  Handset.ContrastAwaitingAck = 0;
  Ui.LogoShown = 0;
  Handset.KeyToneOn = 0;
  Handset.SpeakerOn = 0;
  Handset.ContrastUp = 0;
  Ui.ContrastTimer = 3;
  Handset.ContrastRequest = 1;
  Handset.ContrastAbsolute = 1;
  if (keyToneDue) {
    Handset.KeyToneOn = keyToneOn;
    Handset.KeyToneRequest = 1;
  }

  Ui.RedrawRequest = 1;
  App.ResetRequested = 0;
  Ui.UiState = UI_IDLE;

  RouteAudioToHandset();
  QueryUserStatus();
  // The reset forgot the calls; those Skype still has come back once the
  // list is loaded again.
  RecoverActiveCalls();
}

void UiLoopStart() {
  Trace("!!! LOOP\n");
  {
    StateGuard g(StateLock);
    Ui.UiState = UI_IDLE;
    Model.UserStatus = 0;
    App.MicOn = 1;
    // The first screen goes out at once; its slot stays raised, so it is
    // sent again until the handset acknowledges it, and its answer is
    // awaited, so that it cannot be taken for a later report's.
    RenderScreen(UI_DISCONNECTED);
    ServeImageSlot();
  }
  // Skype answers to the window the broadcast names, so not before
  // SkypeApiThread has made it; a key press broadcasts again later.
  if (WaitForApiWindow()) BroadcastDiscover(0);
  {
    StateGuard g(StateLock);
    ReadHandsetSettings();
    // The key tone as the settings have it goes out through its slot, after
    // the first screen's answer, and is awaited like every other command.
    Handset.KeyToneOn = Handset.KeyPress_Ring == 2 ? 0 : 1;
    Handset.KeyToneRequest = 1;
    App.ContrastLow =
        IniReadInt(App.ProgramFolder, cfg::kSectionPhoneSet, cfg::kKeyContrastLow, cfg::kDefaultContrastLow);
    ClearCalls();
  }
  // Wait for Skype to attach, then to go online. Exit ends the waits, so
  // that the loop can still hand the devices back and say goodbye.
  while (!QueryConnStatus()) {
    if (App.ExitRequested) return;
    Sys.clock->SleepMs(500);
  }
  // Skype says when it goes online, but a peer that has attached again since
  // the question above (a restarted SIP bridge) need not: ask once a second,
  // as the loop does once past this wait.
  for (unsigned waits = 1; Model.SkypeOnline != 1; ++waits) {
    if (App.ExitRequested) return;
    Sys.clock->SleepMs(500);
    if (waits % 2 == 0 && Model.SkypeOnline != 1) QueryConnStatus();
  }
  SendProtocol();
  QuerySkypeVersion();
  QueryUserStatus();
}

bool UiLoopPass() {
  WaitForNextPass();
  StateGuard g(StateLock);
  if (App.ResetRequested) UiReset();
  if (App.ExitRequested) return false;

  if (App.SkypeRunning == 0 && App.SkypeLost) {
    Ui.UiState = UI_DISCONNECTED;
    App.SkypeLost = 0;
    Ui.RedrawRequest = 1;
    Model.SkypeOnline = 0;
    Model.UserStatus = STATUS_OFFLINE;
  }

  Clock();

  // The idle screen waits for the contact list.
  if (!Model.ContactsReady && Ui.UiState == UI_IDLE) {
    Ui.UiState = UI_LOADING;
    Ui.RedrawRequest = 1;
  }
  if (Model.ContactsReady && Ui.UiState == UI_LOADING) {
    Ui.UiState = UI_IDLE;
    Ui.RedrawRequest = 1;
  }

  // While a picture is in flight it is all that goes to the handset.
  if (!ServeImageSlot()) {
    Buzzer();
    Backlight();
    StandbyAndLink();
    Logo();
    ServeCommandSlot();
  }

  Redraw();
  ContactLoading();
  SearchTyping();
  return true;
}

void UiLoopExit() {
  // Skype's devices go back to the Windows defaults before the handset is
  // told goodbye.
  ResetAudioDevices();
  StateGuard g(StateLock);
  SendHandsetCommand(CMD_BACKLIGHT_OFF);
  Handset.BacklightOn = 0;
  SendHandsetCommand(CMD_BUZZER_OFF);
  Handset.BuzzerOn = 0;
  SendHandsetCommand(CMD_SEND_STOP);
}

void UiLoopThread() {
  UiLoopStart();
  while (UiLoopPass()) {
  }
  UiLoopExit();
}

}  // namespace tl
