/*
 * Works out which program plays the API peer, asking the ini file afresh on each call and keeping
 * no copy here. The process name and the start path are looked up separately, so setting one does
 * not change the other.
 */
#include "app/peer.h"

#include "app/shared_state.h"
#include "config/ini_reader.h"
#include "config/registry_key.h"
#include "config/settings.h"
#include "core/text.h"

namespace tl {
namespace {

std::u16string ReadPeer(const char16_t* key) {
  return IniReadString(App.ProgramFolder, cfg::kSectionPeer, key, u"", cfg::kPeerChars);
}

// "C:\...", "\\server\..." and "\..." name their place; anything else is a
// name in the program's folder.
bool IsRelative(const std::u16string& path) {
  // Only the colon is tested, so "C:peer.exe" also counts as naming its place.
  if (path.size() >= 2 && path[1] == u':') return false;
  return path.empty() || (path[0] != u'\\' && path[0] != u'/');
}

// A path that ends in a slash gives an empty name, which IsPeerImage rejects.
std::u16string LastComponent(const std::u16string& path) {
  std::size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::u16string PeerImageName() {
  std::u16string name = ReadPeer(cfg::kKeyPeerProcessName);
  return name.empty() ? std::u16string(cfg::kDefaultPeerImage) : name;
}

std::u16string PeerPath() {
  std::u16string path = ReadPeer(cfg::kKeyPeerPath);
  if (!path.empty()) {
    if (!IsRelative(path)) return path;
    // The length is bounded by the array's size.
    std::u16string folder(App.ProgramFolder, TextLenMax(App.ProgramFolder, cfg::kProgramFolderChars));
    return folder + u"\\" + path;
  }
  CRegistryKey key;
  if (key.Open(RegRoot::CurrentUser, cfg::kSkypeKey) == 0) key.ReadString(cfg::kValueSkypePath, &path);
  return path;
}

bool IsPeerImage(const std::u16string& image) {
  std::u16string name = LastComponent(image), peer = PeerImageName();
  return !name.empty() && name.size() == peer.size() && TextCompareI(name.c_str(), peer.c_str()) == 0;
}

}  // namespace tl
