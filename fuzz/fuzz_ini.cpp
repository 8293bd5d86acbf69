// TavelinkCFG.ini: any text, read with the private-profile semantics.
//
// The reader is IniTextReader, the one the core reads the file with in its
// native builds (tests, tools). The Windows product reads it through
// Sys.ini with the system's GetPrivateProfileIntW / GetPrivateProfileStringW,
// which no native fuzzer can reach; IniTextReader's tests hold it to their
// semantics.
#include "config/ini_file.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& platform = tl::fuzz::Platform();
  platform.files.Put(u"C:\\T\\TavelinkCFG.ini", std::vector<unsigned char>(data, data + size));
  tl::IniTextReader reader;
  char16_t out[257];
  reader.ReadInt(u"PhoneSet", u"VID", 6408, u"C:\\T\\TavelinkCFG.ini");
  reader.ReadInt(u"PageSet", u"AudioSet", 1, u"C:\\T\\TavelinkCFG.ini");
  reader.ReadString(u"MultiMedia", u"audioout", u"Windows Default Device", out, 257, u"C:\\T\\TavelinkCFG.ini");
  reader.ReadString(u"MultiMedia", u"ringer", u"", out, 2, u"C:\\T\\TavelinkCFG.ini");
  return 0;
}
