#include "plugin/Texts.h"

#include "plugin/ModuleState.h"
#include "plugin/WinSupport.h"
#include "plugin/core/Languages.h"

namespace kv {
namespace {

// The resource itself, read in place: LoadStringW with a zero buffer length hands back a
// read-only pointer to the (not zero-terminated) string and its length, so no text is ever
// cut to a fixed buffer.
std::wstring_view resourceText(uint16_t n) {
  uint16_t language = module::language();
  if (!isSupportedLanguage(language)) {
    // For good, but only over the value read: a language that CtlValCompo (or another
    // export) announced since then wins, and this lookup is in English all the same.
    module::replaceLanguage(language, kEnglish);
    language = kEnglish;
  }
  const std::optional<uint16_t> id = textResourceId(language, n);
  if (!id) return {};
  const wchar_t* p = nullptr;
  const int length = LoadStringW(module::instance(), *id, reinterpret_cast<LPWSTR>(&p), 0);
  if (length <= 0 || p == nullptr) return {};
  return std::wstring_view(p, static_cast<std::size_t>(length));
}

}  // namespace

std::wstring text(uint16_t n) {
  try {
    return std::wstring(resourceText(n));
  } catch (...) {
    return {};
  }
}

std::u16string u16text(uint16_t n) {
  try {
    const std::wstring_view s = resourceText(n);
    return std::u16string(s.begin(), s.end());
  } catch (...) {
    return {};
  }
}

}  // namespace kv
