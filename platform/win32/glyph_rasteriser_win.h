// The GDI character rasteriser: the system's "simsun" font drawn into a
// 16 x 16 monochrome bitmap.
#pragma once

#include "platform/platform.h"

namespace tl {

// Creates the process-wide rasteriser (memory DC compatible with the screen,
// one 16 x 16 monochrome bitmap and one font selected into it). The object
// lives until the process ends; DestroyGdiGlyphRasteriser deletes its GDI
// objects (called at exit). Returns nullptr when GDI gives no DC.
IGlyphRasteriser* CreateGdiGlyphRasteriser();
void DestroyGdiGlyphRasteriser(IGlyphRasteriser* rasteriser);

}  // namespace tl
