// The masked edit of the end-time field: a standard EDIT control whose input goes through
// the time mask (TimeMask.h). WM_CHAR of a digit types over the digit under the caret,
// other characters are refused; backspace and delete put '0' back; WM_SETTEXT (and
// setText) is filtered through the mask; the text is always hh:mm:ss:uuuuuu and at most
// 15 characters. Background and font colour as set. Window thread.
#pragma once

#include "ui/Control.h"

namespace kv::ui {

class MaskedEdit : public Control {
 public:
  struct Args {
    HWND parent = nullptr;
    int id = 0;
    int x = 0, y = 0, width = 0, height = 0;
    std::wstring caption{};  // initial text, filtered through the mask
    Color color = clWhite;
    Color fontColor = clBlack;
    int fontHeight = kDefaultFontHeight;
    bool visible = true;
    bool enabled = true;
    std::wstring hint{};
  };

  MaskedEdit() = default;
  ~MaskedEdit() override;
  bool create(const Args& args);

  // The text in mask form; setText filters through the mask.
  std::wstring text() const;
  void setText(std::wstring_view text);

 protected:
  bool onReflected(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;
  void onWindowGone() override;
  void onAppearanceChanged() override;

 private:
  LRESULT standardMessage(UINT msg, WPARAM wp, LPARAM lp) override;
  void replaceText(const std::wstring& text, int caret);
  void typeText(std::wstring_view input);

  HBRUSH brush_ = nullptr;  // ours
};

}  // namespace kv::ui
