// Shared pieces of the framework suite: a test form the fixture owns, input as a user
// gives it, and the library loaded from beside the suite.
#pragma once

#include "plugin/WinSupport.h"
#include "ui/Form.h"

#include <gtest/gtest.h>

#include <string>

namespace kv::uitest {

inline std::wstring windowText(HWND h) {
  wchar_t buf[256] = {};
  GetWindowTextW(h, buf, 256);
  return buf;
}

// Left button down and up at (x, y) of the window's client area.
inline void clickAt(HWND h, int x = 3, int y = 3) {
  SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

inline void typeChars(HWND h, const std::wstring& chars) {
  for (wchar_t c : chars) SendMessageW(h, WM_CHAR, c, 0);
}

// Position and size of a child window in its parent's client coordinates.
inline RECT boundsInParent(HWND h) {
  RECT r;
  GetWindowRect(h, &r);
  MapWindowPoints(HWND_DESKTOP, GetParent(h), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Kavorel.dll from the suite's own folder, loaded as a host loads it.
inline HMODULE libraryBesideSuite() {
  static HMODULE lib = [] {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path, n);
    p = p.substr(0, p.find_last_of(L"\\/") + 1) + L"Kavorel.dll";
    return LoadLibraryW(p.c_str());
  }();
  return lib;
}

// A fixture with a test form that the test owns.
class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form_ = new ui::Form;
    ui::FormArgs a;
    a.caption = L"ui test";
    a.clientWidth = 581;
    a.clientHeight = 352;
    a.release = ui::Release::ByOwner;
    // Not shown: under wine without a window manager, hiding a mapped window waits for
    // a withdrawal that never comes; the screenshot shows its form itself.
    ASSERT_TRUE(form_->create(a));
  }
  void TearDown() override { delete form_; }

  ui::Form* form_ = nullptr;
};

}  // namespace kv::uitest
