// The shared font cache: one HFONT per (height, weight), deleted when the module unloads.
#include "ui/Fonts.h"

#include <map>
#include <utility>

namespace kv::ui {
namespace {

struct FontCache {
  std::map<std::pair<int, int>, HFONT> fonts;
  ~FontCache() {
    for (auto& [key, f] : fonts) DeleteObject(f);
  }
};

}  // namespace

HFONT sharedFont(int height, FontWeight weight) {
  static FontCache cache;
  const int w = weight == FontWeight::Bold ? FW_BOLD : FW_NORMAL;
  auto key = std::make_pair(height, w);
  auto it = cache.fonts.find(key);
  if (it != cache.fonts.end()) return it->second;
  HFONT f = CreateFontW(height, 0, 0, 0, w, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH | FF_SWISS, kDefaultFontFace);
  if (!f) return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));  // stock: not ours
  cache.fonts.emplace(key, f);
  return f;
}

}  // namespace kv::ui
