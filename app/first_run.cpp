/*
 * Decides from a registry value whether the first-start balloon is still due, composes its texts
 * and picks the step a click leads to.
 */
#include "app/first_run.h"

#include "config/registry_key.h"
#include "config/settings.h"
#include "platform/platform.h"

namespace tl {

bool FirstRunDue() {
  CRegistryKey key;
  if (key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY) != 0) return false;
  // Any value of that name counts, whatever its type.
  std::uint32_t shown = 0;
  std::u16string text;
  // Due only when both reads fail: a text too long for a number fails the first but is found by
  // the second.
  return key.ReadDword(kValueFirstRunShown, &shown) != 0 && key.ReadString(kValueFirstRunShown, &text) != 0;
}

void MarkFirstRunShown() {
  CRegistryKey key;
  if (key.Open(RegRoot::CurrentUser, IDS_REGISTRY_KEY) == 0) key.WriteDword(kValueFirstRunShown, 1);
}

FirstRunBalloon ComposeFirstRunBalloon(bool bridge, int language) {
  // Language 2 gives offset 200, so its title is string 12280.
  const unsigned offset = static_cast<unsigned>(language) * 100;
  FirstRunBalloon b;
  // One character short of the tray record's 64, leaving room for the terminator.
  b.title = Sys.strings->Load(offset + kFirstRunTitleBase).substr(0, 63);
  b.text = Sys.strings->Load(offset + (bridge ? kFirstRunBridgeBase : kFirstRunSkypeBase)).substr(0, 255);
  return b;
}

BalloonStep FirstRunClickStep(bool bridge, bool peerRunning) {
  if (bridge) return BalloonStep::AccountPage;
  return peerRunning ? BalloonStep::SettingsSheet : BalloonStep::StartPeer;
}

}  // namespace tl
