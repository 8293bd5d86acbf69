// The first start: a balloon from the tray icon says where the program lives
// and what to do next, once per user (the "FirstRunShown" value of the
// program's registry key), and a click on it takes the user to that step.
// Portable: the texts come from Sys.strings, the value from Sys.registry.
#pragma once

#include <string>

namespace tl {

constexpr char16_t kValueFirstRunShown[] = u"FirstRunShown";  // DWORD; present: the balloon was shown
constexpr unsigned kFirstRunTitleBase = 12080, kFirstRunBridgeBase = 12081, kFirstRunSkypeBase = 12082;

// No "FirstRunShown" value yet (a key that cannot be opened counts as shown:
// nothing is said where nothing could be remembered).
bool FirstRunDue();
// Writes "FirstRunShown" = 1.
void MarkFirstRunShown();

struct FirstRunBalloon {
  std::u16string title, text;  // at most 63 and 255 characters
};
// The texts in `language`: the SIP bridge's next step (the account page) or
// Skype's (start Skype).
FirstRunBalloon ComposeFirstRunBalloon(bool bridge, int language);

// What a click on the balloon opens.
enum class BalloonStep { AccountPage, StartPeer, SettingsSheet };
// The account page with the SIP bridge; with Skype, Skype started when it
// does not run, else the settings sheet.
BalloonStep FirstRunClickStep(bool bridge, bool peerRunning);

}  // namespace tl
