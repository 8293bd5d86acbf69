#include "config/registry_key.h"

#include <cstring>
#include <vector>

namespace tl {

namespace {
constexpr std::uint32_t kStringBytes = 400;  // 199 characters and a terminator
}

CRegistryKey::~CRegistryKey() { Close(); }

long CRegistryKey::Open(RegRoot root, const std::u16string& path) {
  Close();
  m_strPath = path;
  std::uintptr_t handle = 0;
  long rc = Sys.registry->CreateKey(root, path, &handle);
  if (rc == 0) m_hKey = handle;
  return rc;
}

long CRegistryKey::Open(RegRoot root, unsigned resourceId) {
  std::u16string path = Sys.strings->Load(resourceId);
  if (path.empty()) return 2;  // ERROR_FILE_NOT_FOUND: the key path is missing
  return Open(root, path);
}

void CRegistryKey::Close() {
  if (m_hKey != 0) {
    Sys.registry->CloseKey(m_hKey);
    m_hKey = 0;
  }
}

long CRegistryKey::ReadDword(const std::u16string& name, std::uint32_t* value) {
  if (m_hKey == 0) return 6;  // ERROR_INVALID_HANDLE
  unsigned char bytes[4] = {};
  std::uint32_t type = 0, size = sizeof bytes;
  long rc = Sys.registry->QueryValue(m_hKey, name, &type, bytes, &size);
  if (rc != 0) return rc;
  // Whatever the stored type, the 4-byte buffer is taken as it stands; a
  // shorter value keeps zeros in the bytes it did not fill.
  *value = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  return 0;
}

long CRegistryKey::ReadDword(const std::u16string& name, std::int32_t* value) {
  std::uint32_t v = static_cast<std::uint32_t>(*value);
  long rc = ReadDword(name, &v);
  if (rc == 0) *value = static_cast<std::int32_t>(v);
  return rc;
}

long CRegistryKey::ReadString(const std::u16string& name, std::u16string* value) {
  if (m_hKey == 0) return 6;
  unsigned char bytes[kStringBytes] = {};
  std::uint32_t type = 0, size = kStringBytes;
  long rc = Sys.registry->QueryValue(m_hKey, name, &type, bytes, &size);
  if (rc != 0) return rc;
  // A stored value of exactly 400 bytes fits but may lack its terminator; the
  // text ends at the first NUL or at the end of what was stored, never past
  // the buffer.
  std::size_t units = (size < kStringBytes ? size : kStringBytes) / 2;
  std::u16string text;
  for (std::size_t i = 0; i < units; ++i) {
    char16_t c = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    if (c == 0) break;
    text.push_back(c);
  }
  if (text.size() > 199) text.resize(199);
  *value = text;
  return 0;
}

long CRegistryKey::WriteDword(const std::u16string& name, std::uint32_t value) {
  if (m_hKey == 0) return 6;
  unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                            static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
  return Sys.registry->SetValue(m_hKey, name, REG_TYPE_DWORD, bytes, 4);
}

long CRegistryKey::WriteString(const std::u16string& name, const std::u16string& value) {
  if (m_hKey == 0) return 6;
  std::u16string text = value.substr(0, value.find(u'\0'));
  std::vector<unsigned char> bytes;
  bytes.reserve(2 * (text.size() + 1));
  for (char16_t c : text) {
    bytes.push_back(static_cast<unsigned char>(c));
    bytes.push_back(static_cast<unsigned char>(c >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return Sys.registry->SetValue(m_hKey, name, REG_TYPE_SZ, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

}  // namespace tl
