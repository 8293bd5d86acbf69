// The settings sheet as the tray frame sees it.
//
// The sheet (CPageParent) is a modeless property sheet with up to four pages:
// audio, phone, ringing, version, each present when its "PageSet" key in
// TavelinkCFG.ini reads 1 (an absent key counts as 1). The frame builds it
// once at construction; its window stays hidden until the user opens it from
// the tray, and every way of closing it only hides it again.
//
// All functions run on the main thread. When the sheet window cannot be
// created they leave a trace line and do nothing else; the next call that
// needs the window tries again.
#pragma once

#include <cstdint>

#include "app/frame_services.h"

namespace tl {

struct PageSet {
  bool audio = true, phone = true, ringing = true, version = true;
};
// Reads section "PageSet" ("AudioSet", "PhoneSet", "RingSet", "VersionSet").
PageSet ReadPageSet();

// Frame construction: builds the sheet with the pages PageSet chooses, in
// their order, and creates its window hidden. `frameSyn` is the frame's
// m_nSyn, which the phone page's "Synchronous" box sets at once (the frame
// keeps choosing the key handler by it and stores it as "Syn" at Exit).
void SettingsCreate(int* frameSyn);

// Prepare the sheet: create the window (hidden) when it does not exist;
// leave its visibility alone when it does. False when it cannot be created.
bool SettingsPrepare();
// Tray "Setting" command and double click: create when needed, then show.
// The active page and the controls stay as they were left.
void SettingsShow();
// Language switch, after LanguageIndex has been changed and stored: prepare,
// relabel every page that has a window (in tab order), then the tab titles.
void SettingsRelabel();
// Handset arrival (full = true: device lists refilled, the handset's device
// selected in the three Skype lists) and removal (full = false: the stored
// choices selected again). Arrival prepares the sheet first.
void SettingsAudioRefresh(bool full);
// A firmware version report: prepare, make the version page active, show
// `firmware` (the frame's m_szFirmware, narrow, NUL-terminated), make the
// audio page active again. The sheet's visibility does not change.
void SettingsSetFirmware(const char* firmware);

// The SIP account page, a page of the sheet only when [Peer] in
// TavelinkCFG.ini names the SIP bridge (decided at SettingsCreate).
bool SettingsHasAccountPage();
// The tray's "SIP account..." command and the first-run balloon: the sheet
// shown with the account page active (nothing without the page).
void SettingsShowAccount();
// A new SIPSTATE: the account page, if its window exists, shows it.
void SettingsSipStateChanged();

// The product's frame services (volume keys, contrast and mute mirrored into
// the sheet). The frame sets tl::FrameServices to this at creation.
IFrameServices* SettingsFrameServices();

// Window of the sheet, 0 when it has none (tests, diagnostics).
std::uintptr_t SettingsWindow();

}  // namespace tl
