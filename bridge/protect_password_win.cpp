// BridgeProtect.exe (a test helper, not shipped): prints the PasswordDpapi
// value for the password given as its argument, protected as
// Tavelink's account page protects it (this Windows user, no UI), so that
// the stories can write the bridge's INI as the page does.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: BridgeProtect <password>\n");
    return 2;
  }
  std::string password = argv[1];
  DATA_BLOB in = {static_cast<DWORD>(password.size()), reinterpret_cast<BYTE*>(password.data())}, out = {};
  if (!CryptProtectData(&in, L"Tavelink SIP account", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    std::fprintf(stderr, "CryptProtectData failed: %lu\n", GetLastError());
    return 1;
  }
  DWORD size = 0;
  CryptBinaryToStringA(out.pbData, out.cbData, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, nullptr, &size);
  std::string text(size, '\0');
  CryptBinaryToStringA(out.pbData, out.cbData, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, text.data(), &size);
  text.resize(size);
  LocalFree(out.pbData);
  std::printf("%s\n", text.c_str());
  return 0;
}
