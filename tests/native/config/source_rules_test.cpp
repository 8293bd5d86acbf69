// Two rules of the sources, checked on their text (the Win32 files too, which
// no native build compiles):
// - the configuration store and the platform layer sit below the application:
//   they are handed what they need (the program folder, the frame's window)
//   and never reach up into app/ for it;
// - every INI and registry name is spelled once, in config/settings.h, and
//   the program uses those names (tests and tools may spell a name out where
//   they check the stored form).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Source lines with their // comments removed (a comment may name App).
std::vector<std::string> CodeLines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    std::size_t comment = line.find("//");
    if (comment != std::string::npos && line.compare(0, 8, "#include") != 0) line.resize(comment);
    lines.push_back(line);
  }
  return lines;
}

// "file:line: text" for every code line of `folder`'s sources (but
// `except`) that `match` accepts.
template <typename Match>
std::vector<std::string> FindLines(const std::string& folder, Match match, const fs::path& except = {}) {
  std::vector<std::string> found;
  const fs::path root = fs::path(TAVELINK_SOURCE_DIR) / folder;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp") || entry.path() == except) continue;
    const std::vector<std::string> lines = CodeLines(entry.path());
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (match(lines[i]))
        found.push_back(fs::relative(entry.path(), TAVELINK_SOURCE_DIR).string() + ":" + std::to_string(i + 1) +
                        ": " + lines[i]);
  }
  return found;
}

std::vector<std::string> UsesOfApp(const std::string& folder) {
  static const std::regex kUse(R"(#include\s+"app/|\bApp\s*\.)");
  return FindLines(folder, [](const std::string& line) { return std::regex_search(line, kUse); });
}

// The u"..." literals of config/settings.h, quotes and prefix included.
std::vector<std::string> SettingsLiterals(const fs::path& header) {
  static const std::regex kLiteral(R"(u"(?:[^"\\]|\\.)*")");
  std::vector<std::string> literals;
  for (const std::string& line : CodeLines(header))
    for (std::sregex_iterator it(line.begin(), line.end(), kLiteral), end; it != end; ++it)
      literals.push_back(it->str());
  return literals;
}

std::string Join(const std::vector<std::string>& lines) {
  std::ostringstream out;
  for (const std::string& line : lines) out << line << "\n";
  return out.str();
}

TEST(Layers, ConfigAndPlatformUseNothingOfTheApplication) {
  for (const char* folder : {"config", "platform"}) {
    SCOPED_TRACE(folder);
    ASSERT_TRUE(fs::is_directory(fs::path(TAVELINK_SOURCE_DIR) / folder));
    const std::vector<std::string> uses = UsesOfApp(folder);
    EXPECT_TRUE(uses.empty()) << Join(uses);
  }
}

TEST(SettingsNames, AreSpelledOnlyInTheSettingsHeader) {
  const fs::path header = fs::path(TAVELINK_SOURCE_DIR) / "config" / "settings.h";
  const std::vector<std::string> literals = SettingsLiterals(header);
  // The INI file, its three sections and the program's key values at least.
  ASSERT_GE(literals.size(), 30u);
  auto spellsOne = [&literals](const std::string& line) {
    for (const std::string& literal : literals)
      if (line.find(literal) != std::string::npos) return true;
    return false;
  };
  for (const char* folder :
       {"app", "audio", "config", "core", "gui", "handset", "platform", "settings", "skype", "ui"}) {
    SCOPED_TRACE(folder);
    const std::vector<std::string> spelled = FindLines(folder, spellsOne, header);
    EXPECT_TRUE(spelled.empty()) << Join(spelled);
  }
}

}  // namespace
