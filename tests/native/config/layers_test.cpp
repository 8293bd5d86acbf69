// The configuration store and the platform layer sit below the application:
// they are handed what they need (the program folder, the frame's window) and
// never reach up into app/ for it. This reads their sources, the Win32 ones
// too, which no native build compiles.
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

// "file:line: text" for every line of `folder`'s sources that uses app/.
std::vector<std::string> UsesOfApp(const std::string& folder) {
  static const std::regex kUse(R"(#include\s+"app/|\bApp\s*\.)");
  std::vector<std::string> found;
  const fs::path root = fs::path(TAVELINK_SOURCE_DIR) / folder;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    const std::vector<std::string> lines = CodeLines(entry.path());
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (std::regex_search(lines[i], kUse))
        found.push_back(fs::relative(entry.path(), TAVELINK_SOURCE_DIR).string() + ":" + std::to_string(i + 1) +
                        ": " + lines[i]);
  }
  return found;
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

}  // namespace
