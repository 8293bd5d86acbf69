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
};

// The text of baresip's `config` file (LF line ends).
std::string BaresipConfigText(const BaresipConfigInputs& in);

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
