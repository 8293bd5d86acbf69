/*
 * Writes the text of baresip's configuration, picks the handset out of lists of device names, and
 * adds entries to INI text. The functions work on strings and settings passed in and open no file
 * or device themselves. MapHandsetDevices joins two of them: HandsetDevice proposes a name and
 * UsableDeviceName decides whether it may be used as a key.
 */
#include "bridge/baresip_config.h"

#include "bridge/ascii.h"

namespace bridge {
namespace {

// Without a name only the driver is given, which leaves the choice of device to Windows' default.
std::string Device(const std::string& name) { return name.empty() ? "winwave" : "winwave," + name; }

}  // namespace

std::string BaresipConfigText(const BaresipConfigInputs& in) {
  std::string t;
  t += "# baresip's configuration for the Tavelink SIP bridge, written once at\n"
       "# installation. It is yours now: an upgrade keeps it as it is.\n"
       "# Accounts: Tavelink's \"SIP account...\" page, or the accounts file here.\n"
       "\n"
       "poll_method\t\tselect\n"
       "\n"
       "# Sound: Windows' wave devices. The handset's own device by its name\n"
       "# when it was plugged in at installation, else Windows' default device;\n"
       "# Tavelink moves calls to the handset by name when it appears.\n";
  t += "audio_player\t\t" + Device(in.playerDevice) + "\n";
  t += "audio_source\t\t" + Device(in.sourceDevice) + "\n";
  // Alerts have no device of their own and sound on the playback device.
  t += "audio_alert\t\t" + Device(in.playerDevice) + "\n";
  if (!in.soundsFolder.empty()) t += "audio_path\t\t" + in.soundsFolder + "\n";
  t += "\n"
       "# The modules are built into baresip.exe; these lines choose which load.\n"
       "module\t\t\tg711.so\n"
       "module\t\t\twinwave.so\n"
       "module\t\t\tstun.so\n"
       "module\t\t\tturn.so\n"
       "module\t\t\tice.so\n";
  if (in.srtp) t += "module\t\t\tsrtp.so\n";
  t += "module_app\t\taccount.so\n"
       "module_app\t\tcontact.so\n"
       "module_app\t\tmenu.so\n"
       "module_app\t\tpresence.so\n"
       "module_app\t\tctrl_tcp.so\n"
       "\n"
       "# ctrl_tcp has no authentication: whoever reaches it can place calls.\n"
       "# It listens on this computer's loopback address only.\n";
  t += "ctrl_tcp_listen\t\t127.0.0.1:" + std::to_string(in.ctrlPort) + "\n";
  return t;
}

// The first match in list order wins, and case counts. The lengths 11 and 3 are those of the two
// prefixes and must change with them. Any name that begins with "USB" matches, whatever the device
// is.
std::string HandsetDevice(const std::vector<std::string>& names) {
  for (const auto& n : names)
    if (n.compare(0, 11, "SKYPE PHONE") == 0 || n.compare(0, 3, "USB") == 0) return n;
  return "";
}

bool UsableDeviceName(const std::string& name) {
  // A leading '[' would read as a section and a leading ';' as a comment. Outer white space is
  // refused because trimming the line would change the name.
  if (name.empty() || name != Trim(name) || name[0] == '[' || name[0] == ';') return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '=' || c == '#') return false;
  return true;
}

// Adds the entry only where the key is missing: if the section already has it, with any value, the
// text comes back unchanged.
std::string WithIniEntry(const std::string& iniText, const std::string& section, const std::string& key,
                         const std::string& value) {
  // The file's own line end, CRLF unless it uses LF alone.
  const bool crlf = iniText.find("\r\n") != std::string::npos || iniText.find('\n') == std::string::npos;
  const std::string nl = crlf ? "\r\n" : "\n";
  const std::string line = key + "=" + value + nl;
  std::size_t insertAt = std::string::npos;  // after the section's last entry
  bool inSection = false;
  std::size_t start = 0;
  while (start < iniText.size()) {
    std::size_t end = iniText.find('\n', start);
    end = end == std::string::npos ? iniText.size() : end + 1;
    std::string l = Trim(iniText.substr(start, end - start), "\n");
    // A byte order mark before the first '[' would hide that section's header.
    if (start == 0 && l.compare(0, 3, "\xEF\xBB\xBF") == 0) l = Trim(l.substr(3));
    if (!l.empty() && l.front() == '[' && l.back() == ']') {
      inSection = Lower(Trim(l.substr(1, l.size() - 2))) == Lower(section);
      // An empty section takes the entry right below its header. If the section occurs twice, the
      // later one gets it.
      if (inSection) insertAt = end;
    } else if (inSection && !l.empty()) {
      auto eq = l.find('=');
      // A commented-out entry does not count as present, so ";key=1" still lets the key be added.
      if (l[0] != ';' && l[0] != '#' && eq != std::string::npos && Lower(Trim(l.substr(0, eq))) == Lower(key))
        return iniText;
      // Blank lines do not move the place: adding y=2 to section a of "[a]", "x=1", "", "[b]" puts
      // it below x=1, above the blank line.
      insertAt = end;  // after the section's last line, comments among them
    }
    start = end;
  }
  std::string out = iniText;
  if (insertAt == std::string::npos) {
    if (!out.empty() && out.back() != '\n') out += nl;
    return out + "[" + section + "]" + nl + line;
  }
  // The last line has no line end. One is added and the place moved behind it, or the entry would
  // be glued to that line as "x=1y=2".
  if (insertAt == out.size() && !out.empty() && out.back() != '\n') {
    out += nl;
    insertAt = out.size();
  }
  return out.insert(insertAt, line);
}

void MapHandsetDevices(Settings* s, const std::vector<std::string>& players, const std::vector<std::string>& sources) {
  const std::string out = HandsetDevice(players);
  // No handset among the playback devices gives an empty name, which is refused here, and the
  // settings stay as they are.
  if (!UsableDeviceName(out)) return;
  std::string in = HandsetDevice(sources);
  // With no usable recording name, the playback name stands in, so both directions still get an
  // entry.
  if (!UsableDeviceName(in)) in = out;
  // Tavelink names the handset by its playback device for both directions.
  s->audioOut.emplace(out, "winwave," + out);
  s->audioIn.emplace(out, "winwave," + in);
}

}  // namespace bridge
