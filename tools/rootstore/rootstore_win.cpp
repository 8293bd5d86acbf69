// RootStore.exe: the current user's Windows root store, for the TLS tests.
//
//   RootStore.exe add FILE     adds the certificate in FILE (DER, or PEM
//                              with one certificate) as a trusted root
//   RootStore.exe list         one line per root: its subject
//
// Prints "ADDED <subject>" or "ROOT <subject>" lines and exits 0, or one
// "ERROR ..." line and exits 1. A console program, so that its output
// reaches the test through Wine. On Windows itself adding a root asks the
// user first; under Wine it does not.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

int Fail(const char* what) {
  std::printf("ERROR %s (%lu)\n", what, static_cast<unsigned long>(GetLastError()));
  return 1;
}

bool ReadFile(const wchar_t* path, std::vector<BYTE>* bytes) {
  FILE* f = _wfopen(path, L"rb");
  if (!f) return false;
  BYTE buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes->insert(bytes->end(), buffer, buffer + n);
  std::fclose(f);
  return true;
}

// PEM text is base64 between its header lines; anything else is taken as DER.
std::vector<BYTE> Der(const std::vector<BYTE>& file) {
  DWORD size = 0;
  if (CryptStringToBinaryA(reinterpret_cast<const char*>(file.data()), static_cast<DWORD>(file.size()),
                           CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
    std::vector<BYTE> der(size);
    if (CryptStringToBinaryA(reinterpret_cast<const char*>(file.data()), static_cast<DWORD>(file.size()),
                             CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr)) {
      der.resize(size);
      return der;
    }
  }
  return file;
}

std::string Subject(PCCERT_CONTEXT cert) {
  char name[512] = "";
  CertGetNameStringA(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, sizeof name);
  return name;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  const std::wstring verb = argc > 1 ? argv[1] : L"";
  if (!(verb == L"list" && argc == 2) && !(verb == L"add" && argc == 3)) {
    std::printf("ERROR usage: RootStore.exe add FILE | list\n");
    return 1;
  }
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
  if (!store) return Fail("cannot open the root store");
  int status = 0;
  if (verb == L"list") {
    for (PCCERT_CONTEXT c = nullptr; (c = CertEnumCertificatesInStore(store, c)) != nullptr;)
      std::printf("ROOT %s\n", Subject(c).c_str());
  } else {
    std::vector<BYTE> file;
    if (!ReadFile(argv[2], &file)) {
      status = Fail("cannot read the certificate file");
    } else {
      const std::vector<BYTE> der = Der(file);
      PCCERT_CONTEXT added = nullptr;
      if (!CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()),
                                            CERT_STORE_ADD_REPLACE_EXISTING, &added)) {
        status = Fail("the certificate was not added");
      } else {
        std::printf("ADDED %s\n", Subject(added).c_str());
        CertFreeCertificateContext(added);
      }
    }
  }
  CertCloseStore(store, 0);
  return status;
}
