// Where the program looks for its files: TavelinkPath, else the current
// directory, else (a portable copy started elsewhere) its own folder.
#include <gtest/gtest.h>

#include "config/program_folder.h"
#include "tests/native/doubles.h"

namespace tl {
namespace {

TEST(ProgramFolderTest, Choices) {
  struct Case {
    const char* what;
    const char16_t* tavelinkPath;
    const char16_t* current;
    const char16_t* iniIn;  // the folder holding TavelinkCFG.ini, or nullptr
    const char16_t* want;
    bool fromExecutable;
  } cases[] = {
      {"installed: TavelinkPath, whatever the INI", u"C:\\Inst", u"C:\\Work", u"C:\\Work", u"C:\\Inst", false},
      {"portable, started in its folder", u"", u"D:\\Tav", u"D:\\Tav", u"D:\\Tav", false},
      {"portable, started elsewhere", u"", u"C:\\Work", u"D:\\Tav", u"D:\\Tav", true},
      {"the current folder has an INI of its own", u"", u"C:\\Work", u"C:\\Work", u"C:\\Work", false},
      {"no INI anywhere: the current folder, as always", u"", u"C:\\Work", nullptr, u"C:\\Work", false},
  };
  for (const Case& c : cases) {
    test::TestPlatform p;
    p.files.currentDirectory = c.current;
    p.files.modulePath = u"D:\\Tav\\Tavelink.exe";
    if (c.iniIn) p.files.Put(std::u16string(c.iniIn) + u"\\TavelinkCFG.ini", "[PageSet]\r\n");
    ProgramFolderChoice got = ChooseProgramFolder(c.tavelinkPath);
    EXPECT_EQ(got.folder, c.want) << c.what;
    EXPECT_EQ(got.fromExecutable, c.fromExecutable) << c.what;
  }
}

}  // namespace
}  // namespace tl
