// The baresip configuration the bridge writes for a user of the baresip
// shipped beside it (TavelinkSipBridge.exe --write-baresip-config FOLDER,
// which the installer runs): ctrl_tcp on the loopback address only,
// Windows sound through winwave on the handset's device when it is there,
// the ring tones' folder and the modules the bridge needs. A configuration
// that exists is the user's and is never written over.
#pragma once

#include <string>
#include <vector>

#include "bridge/settings.h"

namespace bridge {

struct BaresipConfigInputs {
  int ctrlPort = 4444;
  // Windows device names for winwave; empty: Windows' default device.
  std::string playerDevice, sourceDevice;
  // The folder of baresip's sounds (ring.wav, ringback.wav, ...).
  std::string soundsFolder;
  // Whether the build holds the srtp module (an OpenSSL build).
  bool srtp = false;
  // baresip's SIP address and port (sip_listen). An address 0.0.0.0 is
  // baresip's choice: the address of the network Windows reaches others
  // through, so that other phones can call this one; port 5060 is where
  // they look first.
  std::string sipListen = "0.0.0.0:5060";
};

// The text of baresip's `config` file (LF line ends).
std::string BaresipConfigText(const BaresipConfigInputs& in);

// Whether `listen` can be written as baresip's sip_listen: an IPv4 address
// and a port 1..65535 ("0.0.0.0:5060", "127.0.0.1:5070").
bool UsableSipListen(const std::string& listen);

// The text of a new `accounts` file: one peer-to-peer agent,
// "<sip:USER@HOST>;regint=0" (it registers nowhere), so that calls can be
// placed and taken before any account is set up. USER and HOST are the
// Windows user's and computer's names, cut to what a SIP address can hold
// (lower case); "tavelink" and "localhost" when nothing is left.
std::string BaresipAccountsText(const std::string& windowsUser, const std::string& computer);

// The user part of the peer-to-peer agent BaresipAccountsText writes.
std::string PeerUser(const std::string& windowsUser);

// The handset's sound device among Windows' device names, by the rule
// Tavelink's own device search uses: the first name beginning with
// "SKYPE PHONE" or "USB" (case as written). "" when there is none.
std::string HandsetDevice(const std::vector<std::string>& names);

// `iniText` with "key=value" added to [section] when that section has no
// entry for `key` (compared without case, as the bridge's reader does);
// the section is appended when missing. Every other byte stays.
std::string WithIniEntry(const std::string& iniText, const std::string& section, const std::string& key,
                         const std::string& value);

// Whether the name can stand in an INI key and a baresip device argument:
// not empty, printable, no '=', ',', ';' at its start or '[' at its start.
bool UsableDeviceName(const std::string& name);

// Adds the handset's devices, when Windows has them, to the bridge's
// [AudioOut] and [AudioIn] tables under the name Tavelink gives the handset
// (its playback device's): "winwave,<device>". Entries the user wrote for
// that name stay.
void MapHandsetDevices(Settings* s, const std::vector<std::string>& players, const std::vector<std::string>& sources);

}  // namespace bridge
