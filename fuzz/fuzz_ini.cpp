// TavelinkCFG.ini: any text, read with the private-profile semantics.
//
// The reader is IniReader, the one the core reads the file with in its
// native builds (tests, tools). The Windows product reads it through
// Sys.ini with the system's GetPrivateProfileIntW / GetPrivateProfileStringW,
// which no native fuzzer can reach; IniReader's tests hold it to their
// semantics.
#include <iterator>

#include "config/ini_reader.h"
#include "config/settings.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& platform = tl::fuzz::Platform();
  platform.files.Put(u"C:\\T\\TavelinkCFG.ini", std::vector<unsigned char>(data, data + size));
  namespace cfg = tl::cfg;
  tl::IniReader reader;
  char16_t out[cfg::kSoundDeviceChars + 1];
  reader.ReadInt(cfg::kSectionPhoneSet, cfg::kKeyVid, cfg::kDefaultVid, u"C:\\T\\TavelinkCFG.ini");
  reader.ReadInt(cfg::kSectionPageSet, cfg::kKeyAudioSet, cfg::kDefaultPageSet, u"C:\\T\\TavelinkCFG.ini");
  reader.ReadString(cfg::kSectionMultiMedia, cfg::kKeyAudioOut, cfg::kDefaultSoundDevice, out, std::size(out),
                    u"C:\\T\\TavelinkCFG.ini");
  reader.ReadString(cfg::kSectionMultiMedia, cfg::kKeyRinger, u"", out, 2, u"C:\\T\\TavelinkCFG.ini");
  return 0;
}
