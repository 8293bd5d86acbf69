// The tray's icons: each is loaded the first time a tray state asks for it
// and kept, so that the thousands of state changes of a long run reuse the
// same three handles; they are destroyed with the set. Portable: the loading
// and destroying are the frame's (LoadImageW and DestroyIcon on Win32).
#pragma once

#include <cstdint>

namespace tl {

class IIconLoader {
 public:
  virtual ~IIconLoader() = default;
  // The icon resource `id`, or 0 when it cannot be loaded.
  virtual std::uintptr_t Load(unsigned id) = 0;
  virtual void Destroy(std::uintptr_t icon) = 0;
};

class TrayIconSet {
 public:
  explicit TrayIconSet(IIconLoader* loader) : loader_(loader) {}
  ~TrayIconSet();
  TrayIconSet(const TrayIconSet&) = delete;
  TrayIconSet& operator=(const TrayIconSet&) = delete;

  // The icon of resource `id`, loaded on first use; 0 when it cannot be
  // loaded (tried again on the next call, so a failure holds nothing) or
  // when the set is full.
  std::uintptr_t Get(unsigned id);
  // The number of icons held.
  int Count() const { return count_; }

 private:
  struct Entry {
    unsigned id;
    std::uintptr_t icon;
  };
  // The tray has three pictures; room for a few more.
  static constexpr int kMaxIcons = 8;

  IIconLoader* loader_;
  Entry entries_[kMaxIcons] = {};
  int count_ = 0;
};

}  // namespace tl
