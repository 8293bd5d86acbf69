// The Windows half of the baresip configuration (baresip_config.h): the
// wave devices Windows has, the files written, and the command line
// TavelinkSipBridge.exe --write-baresip-config FOLDER [--sounds FOLDER] [--srtp]
// [--sip-listen ADDRESS:PORT].
#include "bridge/baresip_config_win.h"

#include <windows.h>
#include <mmsystem.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bridge/baresip_config.h"
#include "peer/api_front_win.h"

namespace bridge {
namespace {

// Writes by length, not as a format, so a '%' in a path or device name comes out as it stands. The
// flush after each line puts it out at once even when stdout is a pipe, which is otherwise
// buffered.
void Say(const std::string& line) {
  std::string l = line + "\n";
  std::fwrite(l.data(), 1, l.size(), stdout);
  std::fflush(stdout);
}

std::vector<std::string> Players() {
  std::vector<std::string> names;
  for (UINT i = 0, n = waveOutGetNumDevs(); i < n; ++i) {
    // A device unplugged between the count and this query fails here and is left out, so a
    // position in the list is not a Windows device number. szPname holds at most 31 characters and
    // a null; longer names arrive cut.
    WAVEOUTCAPSW caps = {};
    if (waveOutGetDevCapsW(i, &caps, sizeof caps) == MMSYSERR_NOERROR) names.push_back(peer::Utf8(caps.szPname));
  }
  return names;
}

std::vector<std::string> Sources() {
  std::vector<std::string> names;
  for (UINT i = 0, n = waveInGetNumDevs(); i < n; ++i) {
    WAVEINCAPSW caps = {};
    if (waveInGetDevCapsW(i, &caps, sizeof caps) == MMSYSERR_NOERROR) names.push_back(peer::Utf8(caps.szPname));
  }
  return names;
}

// Writes a file that does not exist yet; false when it exists or fails.
bool WriteNew(const std::wstring& path, const std::string& text) {
  // CREATE_NEW makes the test for an existing file and its creation one step, so a file that
  // appears just before this call is still not overwritten.
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  // WriteFile can succeed with fewer bytes than asked for, so the count is compared too.
  bool ok = WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &n, nullptr) && n == text.size();
  CloseHandle(f);
  return ok;
}

// Replaces a file by a whole new one (written beside it, then moved).
bool Replace(const std::wstring& path, const std::string& text) {
  const std::wstring tmp = path + L".new";
  // A ".new" file left by an interrupted run would make WriteNew fail, since it refuses any
  // existing file.
  DeleteFileW(tmp.c_str());
  if (!WriteNew(tmp, text)) return false;
  // Until this move the old file stays whole under its name. Both names are in one folder, so the
  // move is a rename, not a copy.
  return MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

// Makes the folder and its missing parents, parents first, because CreateDirectoryW makes only the
// last part of a path. The by-value copy loses its trailing slashes here; the caller's string
// keeps them. False for a path that is empty or only slashes.
bool MakeFolders(std::wstring folder) {
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  if (folder.empty()) return false;
  DWORD attributes = GetFileAttributesW(folder.c_str());
  // A plain file with this name is a failure, not a folder to use.
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  auto slash = folder.find_last_of(L"\\/");
  // Slash positions up to 2 end the recursion, so a drive is not created. "C:\a\b" has its last
  // slash at 4 and goes on to "C:\a", whose slash at 2 stops it.
  if (slash != std::wstring::npos && slash > 2 && !MakeFolders(folder.substr(0, slash))) return false;
  // Another process may have made the folder since the check above; that counts as done.
  return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// CRLF line ends, as Notepad writes them.
std::string Crlf(const std::string& text) {
  // The input must have bare LF ends: a "\r\n" in it would become "\r\r\n".
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string WindowsUser() {
  wchar_t name[257] = {};
  // The size counts wide characters with the closing null, not bytes.
  DWORD n = 257;
  return GetUserNameW(name, &n) ? peer::Utf8(name) : "";
}

std::string ComputerName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD n = MAX_COMPUTERNAME_LENGTH + 1;
  return GetComputerNameW(name, &n) ? peer::Utf8(name) : "";
}

}  // namespace

void AddPresentHandset(Settings* settings) { MapHandsetDevices(settings, Players(), Sources()); }

// Appends to `out` without clearing it, so callers pass an empty string.
bool ReadFileText(const std::wstring& path, std::string* out) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  char chunk[4096];
  DWORD n = 0;
  while (ReadFile(f, chunk, sizeof chunk, &n, nullptr) && n > 0 && out->size() < 1024 * 1024) out->append(chunk, n);
  CloseHandle(f);
  return true;
}

int WriteBaresipConfigCommand(int argc, wchar_t** argv, const std::wstring& iniPath) {
  std::wstring folder, sounds, listen;
  bool srtp = false;
  // An option that needs a value is passed over when it comes last, as unknown words are. A
  // repeated option keeps its last value.
  for (int i = 1; i < argc; ++i) {
    std::wstring a = argv[i];
    if (a == L"--write-baresip-config" && i + 1 < argc) folder = argv[++i];
    else if (a == L"--sounds" && i + 1 < argc) sounds = argv[++i];
    else if (a == L"--srtp") srtp = true;
    else if (a == L"--sip-listen" && i + 1 < argc) listen = argv[++i];
  }
  BaresipConfigInputs in;
  if (!listen.empty()) in.sipListen = peer::Utf8(listen);
  // Checked before anything touches the disk, so a bad address leaves no folder or file behind.
  // Without --sip-listen the default is checked.
  if (!UsableSipListen(in.sipListen)) {
    Say("BARESIP-CONFIG: not an address:port for SIP: \"" + in.sipListen + "\"");
    return 1;
  }
  // Success also means that the path holds more than slashes, so the trimming below cannot empty
  // it.
  if (folder.empty() || !MakeFolders(folder)) {
    Say("BARESIP-CONFIG: cannot make the folder \"" + peer::Utf8(folder) + "\"");
    return 1;
  }
  while (folder.back() == L'\\' || folder.back() == L'/') folder.pop_back();
  std::string ini;
  ReadFileText(iniPath, &ini);
  Settings settings = ParseSettings(ini);

  // baresip must listen on the port the bridge connects to, so it comes from the bridge's INI.
  in.ctrlPort = settings.port;
  in.soundsFolder = peer::Utf8(sounds);
  in.srtp = srtp;
  std::string player = HandsetDevice(Players()), source = HandsetDevice(Sources());
  if (!UsableDeviceName(player)) player.clear();
  // Without a usable microphone name the playback name stands in; when that is empty too, both
  // stay empty, meaning Windows' default device.
  if (!UsableDeviceName(source)) source = player;
  in.playerDevice = player;
  in.sourceDevice = source;

  const std::wstring config = folder + L"\\config";
  // WriteNew returns false both for an existing file and for a failure, so existence is tested
  // first to tell "kept" from "cannot write".
  if (GetFileAttributesW(config.c_str()) != INVALID_FILE_ATTRIBUTES) {
    Say("BARESIP-CONFIG: kept " + peer::Utf8(config));
  } else if (WriteNew(config, Crlf(BaresipConfigText(in)))) {
    Say("BARESIP-CONFIG: wrote " + peer::Utf8(config) + ", player \"" + player + "\", source \"" + source + "\"");
  } else {
    Say("BARESIP-CONFIG: cannot write " + peer::Utf8(config));
    return 1;
  }
  // baresip makes these itself when they are missing, with examples of its
  // own; the bridge's say where an account belongs. A new accounts file
  // holds a peer-to-peer agent, without which baresip can neither place nor
  // take a call; one that exists is the user's.
  if (WriteNew(folder + L"\\accounts", Crlf(BaresipAccountsText(WindowsUser(), ComputerName()))))
    Say("BARESIP-CONFIG: wrote the accounts file, a peer-to-peer agent sip:" + PeerUser(WindowsUser()));
  // The result is ignored: an existing contacts file stays, and a failure here does not change the
  // exit status.
  WriteNew(folder + L"\\contacts", Crlf("# baresip's contacts, one a line: \"Name\" <sip:user@domain>\n"));

  if (!player.empty()) {
    std::string updated = WithIniEntry(ini, "AudioOut", player, "winwave," + player);
    // The key is the playback name in this table too, while the value names the microphone: player
    // "USB A" and source "USB B" give "USB A=winwave,USB B".
    updated = WithIniEntry(updated, "AudioIn", player, "winwave," + source);
    // When both entries already exist the text comes back unchanged, and the INI is not rewritten.
    if (updated != ini) {
      if (!Replace(iniPath, updated)) {
        Say("BARESIP-CONFIG: cannot write " + peer::Utf8(iniPath));
        return 1;
      }
      Say("BARESIP-CONFIG: the handset \"" + player + "\" mapped in " + peer::Utf8(iniPath));
    }
  }
  return 0;
}

}  // namespace bridge
