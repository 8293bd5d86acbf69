/*
 * Finds icons by linear search over a fixed array; a non-null loader must outlive the set, whose
 * destructor calls it.
 */
#include "app/tray_icons.h"

namespace tl {

TrayIconSet::~TrayIconSet() {
  if (!loader_) return;
  for (int i = 0; i < count_; ++i) loader_->Destroy(entries_[i].icon);
}

std::uintptr_t TrayIconSet::Get(unsigned id) {
  for (int i = 0; i < count_; ++i)
    if (entries_[i].id == id) return entries_[i].icon;
  // Checked after the search, so a full set still returns icons it holds.
  if (!loader_ || count_ == kMaxIcons) return 0;
  std::uintptr_t icon = loader_->Load(id);
  if (icon) entries_[count_++] = {id, icon};
  return icon;
}

}  // namespace tl
