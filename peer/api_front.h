// Skype's window-message API as the peer side sees it: the names of the two
// registered messages, the attach answers and the text of a WM_COPYDATA
// record. Shared by every program that plays the peer (the SIP bridge and
// the Skype simulator), so that each speaks the same front.
#pragma once

#include <cstddef>
#include <string>

namespace peer {

// Attach answers, sent with the attach message (lParam).
enum AttachStatus : long {
  kAttachSuccess = 0,
  kAttachPendingAuthorization = 1,
  kAttachRefused = 2,
  kAttachNotAvailable = 3,
  kAttachApiAvailable = 0x8001,
};

// The longest line the peer takes from a client: a client's own longest
// command is far shorter (1,000 bytes), and nothing past a record's size is
// ever read.
inline constexpr std::size_t kMaxCommandBytes = 64 * 1024;

// A record's text: up to its first zero byte, never past `size` or the
// bound; a null pointer is an empty line.
std::string RecordText(const char* bytes, std::size_t size);

}  // namespace peer
