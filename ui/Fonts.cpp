// The shared font cache: one HFONT per (face, height, weight), deleted when the module
// unloads.
#include "ui/Fonts.h"

#include <atomic>
#include <map>
#include <tuple>

namespace kv::ui {
namespace {

constexpr uint16_t kArabic = 1;

std::atomic<bool> gArabic{false};

struct FontCache {
  // The key compares the face by address, not by text. That suffices because fontFace returns one
  // of two fixed pointers.
  std::map<std::tuple<const wchar_t*, int, int>, HFONT> fonts;
  ~FontCache() {
    for (auto& [key, f] : fonts) DeleteObject(f);
  }
};

}  // namespace

// Fonts already handed out keep their face; callers must ask sharedFont again to get the new one.
void setFontLanguage(uint16_t primaryLanguage) { gArabic.store(primaryLanguage == kArabic); }

const wchar_t* fontFace() { return gArabic.load() ? kArabicFontFace : kDefaultFontFace; }

HFONT sharedFont(int height, FontWeight weight) {
  static FontCache cache;
  const int w = weight == FontWeight::Bold ? FW_BOLD : FW_NORMAL;
  // Read once, so that the key and the created font agree even if another thread changes the
  // language meanwhile.
  const wchar_t* face = fontFace();
  auto key = std::make_tuple(face, height, w);
  auto it = cache.fonts.find(key);
  if (it != cache.fonts.end()) return it->second;
  HFONT f = CreateFontW(height, 0, 0, 0, w, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH | FF_SWISS, face);
  // The fallback stays out of the cache, so the next call tries to create the font again.
  if (!f) return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));  // stock: not ours
  cache.fonts.emplace(key, f);
  return f;
}

}  // namespace kv::ui
