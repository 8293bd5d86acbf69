// The Windows half of the baresip configuration (baresip_config.h).
#pragma once

#include <string>

#include "bridge/settings.h"

namespace bridge {

// TavelinkSipBridge.exe --write-baresip-config FOLDER [--sounds FOLDER]
// [--srtp]: writes FOLDER\config (and empty accounts and contacts files)
// unless they exist, and maps the handset's device, when Windows has it, in
// the bridge's INI at `iniPath`. Returns the exit status (0: done).
int WriteBaresipConfigCommand(int argc, wchar_t** argv, const std::wstring& iniPath);

// MapHandsetDevices over the wave devices Windows has now.
void AddPresentHandset(Settings* settings);

// A settings file's bytes (the first MiB), shared with a writer that has it
// open; false when it cannot be opened.
bool ReadFileText(const std::wstring& path, std::string* out);

}  // namespace bridge
