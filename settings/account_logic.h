// The SIP account page's logic, apart from its window: which peer is the SIP
// bridge, where its INI lies, reading and writing its [Account] section,
// checking what the user typed, and the page's texts. The password is
// encrypted by the Win32 page (CryptProtectData, per user); here it is only
// ever a base64 blob. Portable, tested natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tl {

constexpr char16_t kBridgeImage[] = u"TavelinkSipBridge.exe";
constexpr char16_t kBridgeIniName[] = u"TavelinkSipBridge.ini";

// [Peer] in TavelinkCFG.ini names the SIP bridge: its ProcessName, or the
// last component of its Path, is TavelinkSipBridge.exe (case ignored).
bool PeerIsBridge(const std::u16string& processName, const std::u16string& path);
bool PeerIsBridge();  // from TavelinkCFG.ini of ProgramFolder
// The bridge's INI beside the file [Peer] Path names (a relative Path taken
// under ProgramFolder); empty when the peer is not the bridge.
std::u16string BridgeIniPath();

enum class Transport { Udp, Tcp, Tls };
// In the order of the page's list. RequiredDtls: DTLS-SRTP (keys agreed over
// the media path), required like Required's SDES-SRTP.
enum class MediaEncryption { Off, Offered, Required, RequiredDtls };

// The [Account] keys the page owns. `passwordDpapi` is the stored blob
// (base64), never the password.
struct AccountSettings {
  std::string address, authUser, outboundProxy, stun, displayName, passwordDpapi;
  Transport transport = Transport::Udp;
  MediaEncryption mediaEncryption = MediaEncryption::Off;
};

// [Account] of the INI text (UTF-8, any line ending). Unknown or bad
// Transport / MediaEncryption values read as their defaults.
AccountSettings ReadAccountSection(const std::string& iniText);

// `iniText` with its [Account] section rewritten: the page's keys in a fixed
// order with `a`'s values, a plain "Password" key dropped (the bridge refuses
// it, and it must not stay on disk), every other key (Domain, RegisterSeconds
// ...) and comment kept. A missing section is added at the end. The file's
// line ending (CRLF or LF) is kept.
std::string WriteAccountSection(const std::string& iniText, const AccountSettings& a);

// What the user typed, checked. The address is empty (no account: peer to
// peer) or sip:user@host[:port]; the optional fields hold no spaces or
// control characters, the display name no quote.
enum class AccountError {
  None,
  Address,        // not sip:user@host
  AuthUser,
  OutboundProxy,
  Stun,
  DisplayName,
  NoPassword,     // a new address and no password typed nor stored
};
AccountError CheckAccount(const AccountSettings& a, bool passwordTyped);

// The "user@domain" of a sip: address ("" when it is not one).
std::string AddressAor(const std::string& address);

// base64 (RFC 4648, with padding), for the encrypted password blob.
std::string Base64Encode(const std::vector<std::uint8_t>& bytes);
// False on anything but base64 (blanks are not allowed either).
bool Base64Decode(const std::string& text, std::vector<std::uint8_t>* bytes);

// String base ids of the page (LanguageIndex * 100 + base).
enum : unsigned {
  IDS_TAB_ACCOUNT = 12040,
  IDS_ACCOUNT_ADDRESS = 12041,
  IDS_ACCOUNT_PASSWORD = 12042,
  IDS_ACCOUNT_AUTH_USER = 12043,
  IDS_ACCOUNT_PROXY = 12044,
  IDS_ACCOUNT_TRANSPORT = 12045,
  IDS_ACCOUNT_STUN = 12046,
  IDS_ACCOUNT_DISPLAY_NAME = 12047,
  IDS_ACCOUNT_ENCRYPTION = 12048,
  IDS_ACCOUNT_ENC_OFF = 12049,
  IDS_ACCOUNT_ENC_OFFERED = 12050,
  IDS_ACCOUNT_ENC_REQUIRED = 12051,
  IDS_ACCOUNT_STATE = 12052,
  IDS_ACCOUNT_APPLY = 12053,
  IDS_ACCOUNT_NO_STATE = 12054,      // no SIPSTATE yet
  IDS_ACCOUNT_SAVED = 12055,
  IDS_ACCOUNT_NOT_SAVED = 12056,     // the INI could not be written
  IDS_ACCOUNT_PASSWORD_KEPT = 12057, // the hint beside an empty password field
  IDS_ACCOUNT_ENC_REQUIRED_DTLS = 12058,
  IDS_ACCOUNT_ERROR_BASE = 12060,    // + AccountError (1..6)
};

// The page's line for the bridge's state: its sentence (the tooltip's), or
// "no state yet" before the first SIPSTATE line.
std::u16string AccountStateText(bool seen, int word, const char16_t* detail, int language);
std::u16string AccountErrorText(AccountError e, int language);

}  // namespace tl
