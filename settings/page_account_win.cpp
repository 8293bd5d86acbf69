// The SIP account page: the account the SIP bridge registers, written into
// the bridge's INI [Account] in one write, the password encrypted for this
// user (CryptProtectData, no UI) and stored as base64; the bridge's state
// shown live.
#include <windows.h>
#include <wincrypt.h>

#include <vector>

#include "app/shared_state.h"
#include "core/text.h"
#include "core/trace.h"
#include "settings/account_logic.h"
#include "settings/page_logic.h"
#include "settings/pages_win.h"
#include "skype/sip_state.h"

namespace tl {
namespace {

// Both helpers convert between the UTF-16 of the window texts and paths and the UTF-8 that
// AccountSettings and the INI hold.
std::string Narrow(const std::u16string& s) { return Utf16ToUtf8(s); }
std::u16string Wide(const std::string& s) { return Utf8ToUtf16(s); }

// The whole file as bytes; empty when it cannot be read (a new file).
std::string ReadWholeFile(const std::u16string& path) {
  // Sharing for reading and writing lets this open succeed while another process has the file open
  // for either.
  HANDLE f = CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return std::string();
  std::string text;
  // The file is gathered in blocks until a read returns 0 bytes: 10000 bytes arrive as 4096, 4096
  // and 1808.
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  CloseHandle(f);
  // A UTF-8 byte order mark is dropped so that the text starts with its first real line. Save
  // writes back what is read here, so a saved file no longer has the mark.
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  return text;
}

// One write: the new text goes to a file beside it, which then replaces the
// old one, so the bridge (which re-reads the file when it changes) never sees
// half an account.
bool ReplaceWholeFile(const std::u16string& path, const std::string& text) {
  // The temporary file lies in the same folder, hence on the same volume: the move below does not
  // allow copying and would fail across volumes.
  const std::u16string temp = path + u".new";
  // CREATE_ALWAYS empties a ".new" file left by an earlier attempt, and share mode 0 keeps others
  // out while it is being written.
  HANDLE f = CreateFileW(reinterpret_cast<LPCWSTR>(temp.c_str()), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  // The handle must be closed before the move, because its share mode of 0 would block the rename.
  CloseHandle(f);
  // A short write counts as a failure even when WriteFile reports success. The old file is touched
  // only by the move, so on an earlier failure it stays as it was.
  if (!ok || written != text.size() ||
      !MoveFileExW(reinterpret_cast<LPCWSTR>(temp.c_str()), reinterpret_cast<LPCWSTR>(path.c_str()),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileW(reinterpret_cast<LPCWSTR>(temp.c_str()));
    return false;
  }
  return true;
}

// The password, UTF-8, encrypted for the current user; empty on failure.
std::string ProtectPassword(const std::u16string& password) {
  // This UTF-8 copy exists only for the encryption call and is wiped straight after it, whether
  // the call succeeded or not.
  std::string utf8 = Narrow(password);
  DATA_BLOB in = {static_cast<DWORD>(utf8.size()), reinterpret_cast<BYTE*>(utf8.data())};
  DATA_BLOB out = {};
  // With UI forbidden the call fails instead of showing a prompt. On success the system allocates
  // out.pbData, which must be released with LocalFree once the bytes are copied.
  const BOOL ok = CryptProtectData(&in, L"Tavelink SIP account", nullptr, nullptr, nullptr,
                                   CRYPTPROTECT_UI_FORBIDDEN, &out);
  SecureZeroMemory(utf8.data(), utf8.size());
  if (!ok) return std::string();
  std::vector<std::uint8_t> bytes(out.pbData, out.pbData + out.cbData);
  LocalFree(out.pbData);
  return Base64Encode(bytes);
}

}  // namespace

// Load must come before Relabel: Relabel reads the controls back into m_stored, so controls not
// yet filled would overwrite the stored account with blanks. A LanguageIndex of -1 leaves the
// labels as the template has them.
BOOL CPageAccount::OnInitDialog() {
  DialogPage::OnInitDialog();
  Load();
  if (App.LanguageIndex != -1) Relabel();
  ShowState();
  return TRUE;
}

void CPageAccount::Load() {
  m_iniPath = BridgeIniPath();
  // Without a bridge the path is empty, the read yields no text and the page shows the defaults.
  // The password blob has no control of its own; it stays in m_stored until Save keeps, replaces
  // or clears it.
  m_stored = ReadAccountSection(ReadWholeFile(m_iniPath));
  UpdateData(false);
}

// Moves the account between m_stored and the controls, with `save` meaning from the controls. The
// password box is left out on purpose: it never shows the stored secret, and Save reads it itself.
void CPageAccount::DoDataExchange(bool save) {
  struct Field {
    int id;
    std::string* value;
  } fields[] = {{IDC_ACCOUNT_ADDRESS, &m_stored.address},
                {IDC_ACCOUNT_AUTH_USER, &m_stored.authUser},
                {IDC_ACCOUNT_PROXY, &m_stored.outboundProxy},
                {IDC_ACCOUNT_STUN, &m_stored.stun},
                {IDC_ACCOUNT_DISPLAY_NAME, &m_stored.displayName}};
  gui::ComboBox transport, encryption;
  transport.Attach(hwnd_, IDC_ACCOUNT_TRANSPORT);
  encryption.Attach(hwnd_, IDC_ACCOUNT_ENCRYPTION);
  if (save) {
    for (const Field& f : fields) {
      gui::Control c;
      c.Attach(hwnd_, f.id);
      *f.value = Narrow(c.Text());
    }
    // The indexes follow the order in which FillChoices adds the entries, so index 3 of the
    // encryption list is RequiredDtls. An index not named here, such as that of an empty
    // selection, gives Udp or Off.
    const int t = transport.CurSel(), e = encryption.CurSel();
    m_stored.transport = t == 1 ? Transport::Tcp : t == 2 ? Transport::Tls : Transport::Udp;
    m_stored.mediaEncryption = e == 1   ? MediaEncryption::Offered
                               : e == 2 ? MediaEncryption::Required
                               : e == 3 ? MediaEncryption::RequiredDtls
                                        : MediaEncryption::Off;
  } else {
    for (const Field& f : fields) {
      gui::Control c;
      c.Attach(hwnd_, f.id);
      c.SetText(Wide(*f.value));
    }
    FillChoices();
  }
}

// The two lists, in the current language, with the stored choice selected.
void CPageAccount::FillChoices() {
  gui::ComboBox transport, encryption;
  transport.Attach(hwnd_, IDC_ACCOUNT_TRANSPORT);
  encryption.Attach(hwnd_, IDC_ACCOUNT_ENCRYPTION);
  // Relabel fills the lists again, so the old entries must go first or each one would appear
  // twice.
  transport.ResetContent();
  for (const char16_t* t : {u"UDP", u"TCP", u"TLS"}) transport.AddString(t);
  // The enum value serves as the list index: Tls is 2 and selects the third entry. The enum, the
  // order of adding and the mapping in DoDataExchange must change together, and the list must not
  // be sorted.
  SendMessageW(transport.Hwnd(), CB_SETCURSEL, static_cast<WPARAM>(m_stored.transport), 0);
  encryption.ResetContent();
  for (unsigned base :
       {IDS_ACCOUNT_ENC_OFF, IDS_ACCOUNT_ENC_OFFERED, IDS_ACCOUNT_ENC_REQUIRED, IDS_ACCOUNT_ENC_REQUIRED_DTLS})
    encryption.AddString(SheetLocalText(base));
  SendMessageW(encryption.Hwnd(), CB_SETCURSEL, static_cast<WPARAM>(m_stored.mediaEncryption), 0);
}

void CPageAccount::Relabel() {
  if (!HasWindow()) return;
  const struct {
    int id;
    unsigned base;
  } labels[] = {{IDC_ACCOUNT_ADDRESS_LABEL, IDS_ACCOUNT_ADDRESS},
                {IDC_ACCOUNT_PASSWORD_LABEL, IDS_ACCOUNT_PASSWORD},
                {IDC_ACCOUNT_PASSWORD_HINT, IDS_ACCOUNT_PASSWORD_KEPT},
                {IDC_ACCOUNT_AUTH_USER_LABEL, IDS_ACCOUNT_AUTH_USER},
                {IDC_ACCOUNT_PROXY_LABEL, IDS_ACCOUNT_PROXY},
                {IDC_ACCOUNT_TRANSPORT_LABEL, IDS_ACCOUNT_TRANSPORT},
                {IDC_ACCOUNT_STUN_LABEL, IDS_ACCOUNT_STUN},
                {IDC_ACCOUNT_DISPLAY_NAME_LABEL, IDS_ACCOUNT_DISPLAY_NAME},
                {IDC_ACCOUNT_ENCRYPTION_LABEL, IDS_ACCOUNT_ENCRYPTION},
                {IDC_ACCOUNT_STATE_LABEL, IDS_ACCOUNT_STATE},
                {IDC_ACCOUNT_SAVE, IDS_ACCOUNT_APPLY}};
  for (const auto& l : labels) {
    gui::Control c;
    c.Attach(hwnd_, l.id);
    c.SetText(SheetLocalText(l.base));
  }
  // The lists' texts follow the language; what is chosen stays.
  UpdateData(true);
  // Refilling loses the selection in the control, so it is restored from m_stored, which the line
  // above has just brought up to date.
  FillChoices();
  ShowState();
  // m_message keeps the string's base id and not its text, so the last message can be shown again
  // in the new language.
  ShowMessage(m_message);
}

void CPageAccount::ShowState() {
  if (!HasWindow()) return;
  std::u16string text;
  {
    // The lock makes Seen, Word and Detail belong to one and the same state. The sentence is built
    // inside it and the window is touched only after its release.
    StateGuard guard(StateLock);
    text = AccountStateText(Sip.Seen != 0, static_cast<int>(Sip.Word), Sip.Detail, App.LanguageIndex);
  }
  gui::Control state;
  state.Attach(hwnd_, IDC_ACCOUNT_STATE);
  // Setting the text only when it differs avoids needless repainting and gives one trace line per
  // change, however often this is called.
  if (state.Text() != text) {
    state.SetText(text);
    Trace("ACCOUNT: state \"%s\"\n", Narrow(text).c_str());
  }
}

// A base of 0 clears the message line.
void CPageAccount::ShowMessage(unsigned base) {
  m_message = base;
  gui::Control message;
  message.Attach(hwnd_, IDC_ACCOUNT_MESSAGE);
  message.SetText(base ? SheetLocalText(base) : std::u16string());
}

// Takes the page's values, checks them, settles which password blob goes with the address, then
// rewrites the INI. Each failure returns early with a message, before the old file is replaced.
void CPageAccount::Save() {
  UpdateData(true);
  gui::Control passwordBox;
  passwordBox.Attach(hwnd_, IDC_ACCOUNT_PASSWORD);
  // An empty box means "keep the stored password", not "no password".
  std::u16string password = passwordBox.Text();
  // A new address never inherits the old one's password.
  const std::string before = ReadAccountSection(ReadWholeFile(m_iniPath)).address;
  // The comparison is with the address in the file, since UpdateData has already overwritten the
  // one in m_stored. The blob must be cleared before CheckAccount, which can then ask for a
  // password for the new address.
  if (m_stored.address != before) m_stored.passwordDpapi.clear();
  const AccountError error = CheckAccount(m_stored, !password.empty());
  if (error != AccountError::None) {
    Trace("ACCOUNT: refused (%d)\n", static_cast<int>(error));
    // The enum value is added to the base id, so Stun, which is 4, shows string 12064 before the
    // language offset.
    ShowMessage(IDS_ACCOUNT_ERROR_BASE + static_cast<unsigned>(error));
    return;
  }
  if (m_stored.address.empty()) {
    m_stored.passwordDpapi.clear();  // no account, no secret
  } else if (!password.empty()) {
    m_stored.passwordDpapi = ProtectPassword(password);
    // An empty blob signals failed encryption. Returning here keeps the INI as it was instead of
    // saving an account without its password.
    if (m_stored.passwordDpapi.empty()) {
      Trace("ACCOUNT: the password could not be encrypted (error %lu)\n", static_cast<unsigned long>(GetLastError()));
      ShowMessage(IDS_ACCOUNT_NOT_SAVED);
      return;
    }
  }
  for (char16_t& c : password) c = 0;
  passwordBox.SetText(u"");
  // The path and the text are read again, so that changes made to either since the page opened are
  // respected and the keys the page does not own are carried over as they are now.
  m_iniPath = BridgeIniPath();
  const std::string text = WriteAccountSection(ReadWholeFile(m_iniPath), m_stored);
  // The empty path is tested first; otherwise a stray ".new" file would be created in the current
  // directory.
  if (m_iniPath.empty() || !ReplaceWholeFile(m_iniPath, text)) {
    Trace("ACCOUNT: %s could not be written (error %lu)\n", Narrow(m_iniPath).c_str(),
          static_cast<unsigned long>(GetLastError()));
    ShowMessage(IDS_ACCOUNT_NOT_SAVED);
    return;
  }
  Trace("ACCOUNT: saved %s address=%s transport=%d encryption=%d\n", Narrow(m_iniPath).c_str(),
        m_stored.address.c_str(), static_cast<int>(m_stored.transport), static_cast<int>(m_stored.mediaEncryption));
  ShowMessage(IDS_ACCOUNT_SAVED);
}

void CPageAccount::OnCommand(int id, int code, HWND) {
  if (id == IDC_ACCOUNT_SAVE && code == BN_CLICKED) Save();
}

}  // namespace tl
