// CRegistryKey: the small registry wrapper through which every registry access
// goes (except the removal of the Run entry). Every reader and writer makes
// one on its own stack, opens, reads or writes, and closes; no handle survives
// between operations.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace tl {

// String resources naming the program's key and Run entry.
constexpr unsigned IDS_REGISTRY_KEY = 10001;  // "software\Tavelink\"
constexpr unsigned IDS_SHORTCUT_FILE = 10002;  // "Tavelink.lnk"
constexpr unsigned IDS_RUN_VALUE = 10003;     // "Tavelink"

class CRegistryKey {
 public:
  CRegistryKey() = default;
  ~CRegistryKey();
  CRegistryKey(const CRegistryKey&) = delete;
  CRegistryKey& operator=(const CRegistryKey&) = delete;

  // Opens `path` under `root`, creating it when missing, with full access.
  long Open(RegRoot root, const std::u16string& path);
  // Opens the key whose path is string resource `resourceId` (always 10001).
  long Open(RegRoot root, unsigned resourceId);
  void Close();

  // Reads into a 4-byte buffer whatever the value's type; on success stores
  // the 4 bytes, otherwise leaves `*value` unchanged.
  long ReadDword(const std::u16string& name, std::uint32_t* value);
  long ReadDword(const std::u16string& name, std::int32_t* value);
  // Reads into a 400-byte buffer (199 characters and a terminator); on success
  // assigns the text up to its first NUL, otherwise leaves `*value` unchanged.
  long ReadString(const std::u16string& name, std::u16string* value);
  long WriteDword(const std::u16string& name, std::uint32_t value);
  // REG_SZ of 2 x (characters + 1) bytes, the terminator included.
  long WriteString(const std::u16string& name, const std::u16string& value);

  bool IsOpen() const { return m_hKey != 0; }
  const std::u16string& Path() const { return m_strPath; }

 private:
  std::uintptr_t m_hKey = 0;
  std::u16string m_strPath;
};

}  // namespace tl
