// The API peer: the program that answers Skype's window-message API, Skype
// itself or a program that plays its part. Its process image name and the
// file that starts it come from one place, the [Peer] section of
// TavelinkCFG.ini; each falls back on Skype's own when absent or empty.
#pragma once

#include <string>

namespace tl {

// [Peer] ProcessName, else "Skype.exe".
std::u16string PeerImageName();

// What the launcher starts: [Peer] Path (a relative one taken under
// ProgramFolder), else Skype's "SkypePath" from Skype's own key, which is
// opened only then. Empty when neither names a file.
std::u16string PeerPath();

// True when `image` (a path or a file name) names the peer's image, letter
// case ignored, judged on its last path component.
bool IsPeerImage(const std::u16string& image);

}  // namespace tl
