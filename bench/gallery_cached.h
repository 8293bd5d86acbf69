// Force-included into a second build of tools/gallery/gallery.cpp
// (gallery_cached): the gallery's FreeType rasteriser is replaced by the same
// rasteriser behind GlyphCache, and nothing else changes, so the two
// galleries' pictures can be compared file by file
// (bench/gallery_cache_check.sh). At exit it prints how often the cache
// answered from memory.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "platform/glyph_cache.h"
#include "platform/native/freetype_glyphs.h"

namespace tl {

class CachedFreeTypeGlyphs : public IGlyphRasteriser {
 public:
  static std::unique_ptr<CachedFreeTypeGlyphs> Open(const std::string& path = "", std::string* error = nullptr) {
    std::unique_ptr<FreeTypeGlyphs> font = FreeTypeGlyphs::Open(path, error);
    if (!font) return nullptr;
    return std::unique_ptr<CachedFreeTypeGlyphs>(new CachedFreeTypeGlyphs(std::move(font)));
  }
  ~CachedFreeTypeGlyphs() override {
    std::fprintf(stderr, "glyph cache: %llu of %llu characters answered from memory\n",
                 static_cast<unsigned long long>(cache_.hits()),
                 static_cast<unsigned long long>(cache_.hits() + cache_.misses()));
  }
  void Render(const char16_t* text, std::size_t count, unsigned char rows[32]) override {
    cache_.Render(text, count, rows);
  }

 private:
  explicit CachedFreeTypeGlyphs(std::unique_ptr<FreeTypeGlyphs> font) : font_(std::move(font)), cache_(font_.get()) {}
  std::unique_ptr<FreeTypeGlyphs> font_;
  GlyphCache cache_;
};

}  // namespace tl

#define FreeTypeGlyphs CachedFreeTypeGlyphs
