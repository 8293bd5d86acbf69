// An installed copy's start-up repair of the entries 1.4.1's uninstaller
// deletes by name: "TavelinkPath", the Run value, "Autorun" reset to 0.
#include "app/own_entries.h"

#include <gtest/gtest.h>

#include "app/shared_state.h"
#include "core/text.h"
#include "settings/page_logic.h"
#include "tests/native/doubles.h"

namespace tl::test {
namespace {

// The registry double keeps its map under folded key names, so code that indexes keys directly has
// to pass this through FakeRegistry::Fold first, as OldUninstaller does.
const std::u16string kRun = u"Software\\MicroSoft\\Windows\\CurrentVersion\\Run\\";
const std::u16string kUninstall = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavelink";
const std::u16string kFolder = u"C:\\Users\\ann\\AppData\\Local\\Programs\\Tavelink";
// The quotes are part of the stored value, and the target is the shortcut in the program folder,
// not the exe.
const std::u16string kRunTarget = u"\"" + kFolder + u"\\Tavelink.lnk\"";

// Installed means the uninstall key's InstallLocation names the running exe's folder; Portable has
// no InstallLocation; OtherFolder has one that names a different folder.
enum class Copy { Installed, Portable, OtherFolder };
// The AutorunChoice value: 1, 0 or absent. It is separate from Autorun, which the old uninstaller
// resets, so the user's choice outlives that reset.
enum class Choice { On, Off, Unknown };

class OwnEntriesTest : public ::testing::Test {
 protected:
  OwnEntriesTest() { platform.files.modulePath = kFolder + u"\\Tavelink.exe"; }

  // What the program does at start, in its order.
  void Start() {
    // A missing value becomes an empty path, which RestoreTavelinkPath replaces through the
    // pointer when it restores the entry.
    std::u16string path = platform.registry.Has(kProgramKey, u"TavelinkPath")
                              ? platform.registry.GetString(kProgramKey, u"TavelinkPath")
                              : u"";
    pathRestored = RestoreTavelinkPath(&path);
    // This has to follow the path's repair, or a restored folder would be missed and ProgramFolder
    // would fall back to the current directory. RestoreAutoRun comes after it, when the folder is
    // known.
    TextCopy(App.ProgramFolder, path.empty() ? platform.files.currentDirectory : path);
    runRestored = RestoreAutoRun();
  }
  // 1.4.1's uninstaller, run while this install stays.
  void OldUninstaller() {
    auto& program = platform.registry.keys[FakeRegistry::Fold(kProgramKey)];
    program.erase(u"TavelinkPath");
    // Autorun is reset only where it exists, so the old uninstaller adds no value. AutorunChoice
    // is left alone.
    if (program.count(u"Autorun")) platform.registry.PutDword(kProgramKey, u"Autorun", 0);
    platform.registry.keys[FakeRegistry::Fold(kRun)].erase(u"Tavelink");
  }

  TestPlatform platform;
  // Results of the latest Start; each call overwrites them.
  bool pathRestored = false, runRestored = false;
};

// Runs all 3 * 2 * 3 * 2 = 36 combinations, each on its own platform so that no entry carries
// over. The two repairs are decided separately: an installed copy with no path, no Run value and
// the choice Off gets its path back and nothing else.
TEST(OwnEntries, EachMissingEntryOfAnInstalledCopyComesBack) {
  for (Copy copy : {Copy::Installed, Copy::Portable, Copy::OtherFolder}) {
    for (bool pathThere : {true, false}) {
      for (Choice choice : {Choice::On, Choice::Off, Choice::Unknown}) {
        for (bool runThere : {true, false}) {
          TestPlatform fresh;
          fresh.files.modulePath = kFolder + u"\\Tavelink.exe";
          FakeRegistry& reg = fresh.registry;
          if (copy == Copy::Installed) reg.PutString(kUninstall, u"InstallLocation", kFolder);
          if (copy == Copy::OtherFolder) reg.PutString(kUninstall, u"InstallLocation", u"C:\\Elsewhere\\Tavelink");
          if (pathThere) reg.PutString(kProgramKey, u"TavelinkPath", kFolder);
          if (choice != Choice::Unknown) reg.PutDword(kProgramKey, u"AutorunChoice", choice == Choice::On);
          reg.PutDword(kProgramKey, u"Autorun", 0);  // as the old uninstaller leaves it
          // Names another shortcut on purpose: a Run value that is present counts as there,
          // whatever it points to.
          if (runThere) reg.PutString(kRun, u"Tavelink", u"\"D:\\Mine\\Tavelink.lnk\"");
          // Taken after the set-up writes, so the comparison below catches any later change, even
          // a key created empty.
          const auto before = reg.keys;

          std::u16string path = pathThere ? kFolder : u"";
          const bool pathRestored = RestoreTavelinkPath(&path);
          TextCopy(App.ProgramFolder, path.empty() ? fresh.files.currentDirectory : path);
          const bool runRestored = RestoreAutoRun();

          const bool installed = copy == Copy::Installed;
          const bool wantPath = installed && !pathThere;
          const bool wantRun = installed && choice == Choice::On && !runThere;
          const std::string where = "copy " + std::to_string(static_cast<int>(copy)) + ", path " +
                                    std::to_string(pathThere) + ", choice " +
                                    std::to_string(static_cast<int>(choice)) + ", run " + std::to_string(runThere);
          EXPECT_EQ(pathRestored, wantPath) << where;
          EXPECT_EQ(runRestored, wantRun) << where;
          EXPECT_EQ(fresh.trace.Contains("TavelinkPath was missing"), wantPath) << where;
          EXPECT_EQ(fresh.trace.Contains("Run value was missing"), wantRun) << where;
          if (!wantPath && !wantRun) {
            EXPECT_EQ(reg.keys == before, true) << where << ": nothing may be written";
            continue;
          }
          // Only an installed copy with at least one entry restored gets here, so the path must be
          // right whether it was there before or has just come back.
          EXPECT_EQ(reg.GetString(kProgramKey, u"TavelinkPath"), kFolder) << where;
          EXPECT_EQ(path, kFolder) << where;
          if (wantRun) {
            EXPECT_EQ(reg.GetString(kRun, u"Tavelink"), kRunTarget) << where;
            // Autorun was seeded with 0, so a 1 here shows that the repair sets it along with the
            // Run value.
            EXPECT_EQ(reg.GetDword(kProgramKey, u"Autorun"), 1u) << where;
            EXPECT_EQ(reg.GetDword(kProgramKey, u"AutorunChoice"), 1u) << where;
          } else {
            // Only the path came back: Autorun and the presence of the Run value stay as they were
            // seeded.
            EXPECT_EQ(reg.GetDword(kProgramKey, u"Autorun"), 0u) << where;
            EXPECT_EQ(reg.Has(kRun, u"Tavelink"), runThere) << where;
          }
        }
      }
    }
  }
}

TEST_F(OwnEntriesTest, APortableCopyCreatesNoKey) {
  // Nothing in the registry at all: not even the program's key appears.
  Start();
  EXPECT_FALSE(pathRestored);
  EXPECT_FALSE(runRestored);
  EXPECT_TRUE(platform.registry.keys.empty());
}

// The comparison ignores case and one closing backslash but needs the whole folder: neither a
// longer name (kFolder + "2") nor the parent folder matches. The result keeps the registry's
// spelling, without the backslash.
TEST_F(OwnEntriesTest, TheSetupsSpellingOfTheFolderMatches) {
  const struct {
    std::u16string location;
    std::u16string folder;  // empty: not this copy's
  } cases[] = {
      {kFolder, kFolder},
      {kFolder + u"\\", kFolder},
      {u"c:\\users\\ANN\\appdata\\local\\programs\\tavelink", u"c:\\users\\ANN\\appdata\\local\\programs\\tavelink"},
      {kFolder + u"2", u""},
      {u"C:\\Users\\ann\\AppData\\Local\\Programs", u""},
      {u"", u""},
  };
  for (const auto& c : cases) {
    platform.registry.keys.clear();
    platform.registry.PutString(kUninstall, u"InstallLocation", c.location);
    EXPECT_EQ(InstalledFolder(), c.folder) << Utf16ToUtf8(c.location);
  }
  // A value of another type is no folder.
  platform.registry.keys.clear();
  platform.registry.PutDword(kUninstall, u"InstallLocation", 7);
  EXPECT_EQ(InstalledFolder(), u"");
}

TEST_F(OwnEntriesTest, TheOldUninstallerIsUndoneButTheUsersOffIsKept) {
  platform.registry.PutString(kUninstall, u"InstallLocation", kFolder);
  platform.registry.PutString(kProgramKey, u"TavelinkPath", kFolder);
  // ApplyAutoRun is called here without a Start before it, so the program folder is set by hand.
  TextCopy(App.ProgramFolder, kFolder);
  ApplyAutoRun(1);  // the phone page's box ticked
  // Holds what the page and the setup wrote; after the uninstaller and one Start the registry must
  // equal it exactly, with no extra values.
  const auto installed = platform.registry.keys;
  OldUninstaller();
  Start();
  EXPECT_TRUE(pathRestored && runRestored);
  EXPECT_EQ(platform.registry.keys, installed) << "every entry as the page and the setup left it";
  Start();  // the next start finds nothing to do
  EXPECT_FALSE(pathRestored || runRestored);

  // The Run value is now missing by choice. The uninstaller removes the path as well, so the next
  // Start has one entry to restore and one to leave alone.
  ApplyAutoRun(0);  // the user turns it off on the page
  OldUninstaller();
  Start();
  EXPECT_TRUE(pathRestored);
  EXPECT_FALSE(runRestored);
  EXPECT_FALSE(platform.registry.Has(kRun, u"Tavelink"));
  EXPECT_EQ(platform.registry.GetDword(kProgramKey, u"Autorun"), 0u);
}

}  // namespace
}  // namespace tl::test
