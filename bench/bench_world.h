// The busy world the screen measurements draw: 200 contacts with long names
// (one in Chinese), two calls, full histories, the microphone muted (so every
// screen also draws the muted icon). Shared by the native benchmarks and the
// Win32 probe (tools/perfprobe), so both time the same pictures.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/shared_state.h"
#include "core/text.h"
#include "handset/canvas.h"
#include "handset/handset_state.h"
#include "handset/protocol.h"
#include "skype/skype_state.h"
#include "ui/ui_loop.h"
#include "ui/ui_state.h"

namespace tl::bench {

inline const std::u16string kWorldFolder = u"C:\\Tavelink";

// The screens measured, in UiState order.
inline const std::vector<int>& WorldStates() {
  static const std::vector<int> states = {1, 2, 3, 4, 5, 6, 8, 9, 11, 14, 16, 17, 18, 21, 30};
  return states;
}

// The 32 bytes of the stand-in icon file of `kind`.
inline std::vector<unsigned char> WorldIcon(int kind) {
  std::vector<unsigned char> icon(32);
  for (int i = 0; i < 32; ++i) icon[i] = static_cast<unsigned char>(kind * 11 + i);
  return icon;
}

// Fills the shared state. `putFile(path, bytes)` stores each icon file where
// the canvas reads it; `now` is the wall clock in seconds.
inline void PopulateWorld(std::int64_t now,
                          const std::function<void(const std::u16string&, std::vector<unsigned char>)>& putFile) {
  TextCopy(App.ProgramFolder, kWorldFolder.c_str());
  for (int kind = 1; kind <= 25; ++kind) putFile(kWorldFolder + u"\\logo\\" + IconFileName(kind), WorldIcon(kind));
  for (int i = 0; i < 200; ++i) {
    Format(Model.ContactHandle[i], "contact.%03d", i);
    Format(Model.ContactName[i], i % 3 ? "Contact number %d with a long name" : "Friend %d", i);
    Model.ContactStatus[i] = i % 10;
  }
  TextCopy(Model.ContactName[7], u"\u5F20\u4E09\u674E\u56DB\u738B\u4E94\u8D75\u516D\u94B1\u4E03");
  Model.ContactCount = 200;
  Model.ContactCursor = 7;
  Model.OnlineCount = 120;
  TextCopy(Model.CallPartnerName[0], u"Alice Example-Partner");
  TextCopy(Model.CallPartnerName[1], u"Bob");
  TextCopy(Model.CallStatusText[0], u"INPROGRESS");
  TextCopy(Model.CallStatusText[1], u"LOCALHOLD");
  Model.CallStart[0] = now - 3907;
  Model.CallCount = 2;
  TextCopy(Model.TargetHandle, u"+4420794600001234567890123456789012345678");
  TextCopy(Model.FocusHandle, u"contact.150");
  TextCopy(Model.ShownName, u"Contact number 150");
  for (int i = 0; i < 20; ++i) {
    Format(Model.DialedList[i].Name, "Dialled %d", i);
    TextCopy(Model.DialedList[i].Time, u"08:15 16/12");
    Format(Model.MissedList[i].Name, "Missed %d", i);
    TextCopy(Model.MissedList[i].Time, u"08:15 16/12");
    Model.MissedList[i].MissedUnseen = i < 2;
    Format(Model.ReceivedList[i].Name, "Received %d", i);
    TextCopy(Model.ReceivedList[i].Time, u"08:15 16/12");
  }
  Model.DialedCount = Model.MissedCount = Model.ReceivedCount = 20;
  Model.UserStatus = 1;
  Ui.VolumeLevel = 9;
  App.ContrastLevel = 44;
  App.ContrastLow = 32;
  App.MicOn = 0;
}

// The UI loop with nothing to do: Skype running and online, the list loaded,
// no restart, start report or contrast pending, `uiState` on the screen and
// no redraw asked for.
inline void QuietLoop(int uiState) {
  App.SkypeRunning = 1;
  App.ResetRequested = 0;
  Model.SkypeOnline = 1;
  Model.ContactsReady = 1;
  Handset.StartRequest = 0;
  Handset.ContrastRequest = 0;
  Ui.UiState = uiState;
  Ui.RedrawRequest = 0;
}

// One pass of the UI loop, each picture it sends acknowledged by the handset.
inline void PassAcknowledged() {
  UiLoopPass();
  while (Handset.ImageAwaitingAck) HandleAck();
}

// The first passes after QuietLoop: the first takes the clock text and,
// unless the logo is up, redraws; after them a pass within the same second
// has nothing to do.
inline void SettleLoop() {
  for (int i = 0; i < 3; ++i) PassAcknowledged();
}

}  // namespace tl::bench
