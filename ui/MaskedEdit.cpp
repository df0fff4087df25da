// MaskedEdit: a standard EDIT whose every change goes through the time mask.
#include "ui/MaskedEdit.h"

#include "ui/TimeMask.h"

namespace kv::ui {

// Typing, deleting, pasting and setting text are caught in standardMessage() before the EDIT sees
// them. Each edit reads the current text and selection, lets timemask change a copy, and writes
// the result back whole through replaceText(), which uses callBase to get past the mask.
// args_.caption follows the text, so that it can still be read when there is no window. The
// background brush is ours and is handed to the system whenever the field is coloured.
MaskedEdit::~MaskedEdit() {
  if (brush_) DeleteObject(brush_);
}

bool MaskedEdit::create(const Args& a) {
  args_ = commonArgs(a);
  args_.caption = timemask::apply(a.caption);
  brush_ = CreateSolidBrush(args_.color);
  if (!createWindow(L"EDIT", ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE))
    return false;
  SendMessageW(hwnd_, EM_LIMITTEXT, timemask::kLength, 0);
  return true;
}

std::wstring MaskedEdit::text() const {
  if (!hwnd_) return args_.caption;
  wchar_t buf[timemask::kLength + 2] = {};
  // The count includes the terminating null, so up to kLength characters are read.
  GetWindowTextW(hwnd_, buf, timemask::kLength + 1);
  return buf;
}

void MaskedEdit::setText(std::wstring_view text) {
  std::wstring masked = timemask::apply(text);
  args_.caption = masked;
  if (hwnd_) SetWindowTextW(hwnd_, masked.c_str());
}

// The text must already be masked, since callBase goes straight to the EDIT. The caret is set last
// because WM_SETTEXT moves it to the start.
void MaskedEdit::replaceText(const std::wstring& text, int caret) {
  args_.caption = text;
  callBase(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  callBase(EM_SETSEL, static_cast<WPARAM>(caret), caret);  // WM_SETTEXT sent EN_CHANGE
}

void MaskedEdit::typeText(std::wstring_view input) {
  std::wstring t = text();
  DWORD from = 0, to = 0;
  callBase(EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  int caret = static_cast<int>(from);
  bool typed = false;
  for (wchar_t c : input) {
    // A negative result means the character was refused; it is skipped and the caret stays, so
    // pasted text may contain other characters between its digits. The text is written once at the
    // end, or not at all if nothing was accepted.
    int next = timemask::typeDigit(t, caret, c);
    if (next >= 0) {
      caret = next;
      typed = true;
    }
  }
  if (typed) replaceText(t, caret);
}

LRESULT MaskedEdit::standardMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SETTEXT: {
      std::wstring masked =
          timemask::apply(lp ? std::wstring_view(reinterpret_cast<const wchar_t*>(lp)) : L"");
      args_.caption = masked;
      return callBase(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(masked.c_str()));
    }
    case WM_CHAR: {
      const wchar_t c = static_cast<wchar_t>(wp);
      if (c >= L'0' && c <= L'9') {
        const wchar_t one[1] = {c};
        typeText(std::wstring_view(one, 1));
        return 0;
      }
      if (c == VK_BACK) {
        std::wstring t = text();
        DWORD from = 0, to = 0;
        callBase(EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        int caret = static_cast<int>(from);
        // A selection is cleared as a range and the caret goes to its start.
        if (to > from) {
          timemask::clearRange(t, caret, static_cast<int>(to));
        } else {
          // Steps left over literals to the nearest editable position. With the caret at 3 and a
          // literal at 2, it stops at 1 and clears only that; when nothing editable lies to the
          // left, the key does nothing.
          do --caret; while (caret >= 0 && timemask::isLiteral(caret));
          if (caret < 0) return 0;
          timemask::clearRange(t, caret, caret + 1);
        }
        replaceText(t, caret);
        return 0;
      }
      // Sent to the window and not to callBase, so that the paste comes back to the WM_PASTE case
      // below and goes through the mask.
      if (c == 0x16) return SendMessageW(hwnd_, WM_PASTE, 0, 0);  // Ctrl+V
      if (c == 0x18) return SendMessageW(hwnd_, WM_CUT, 0, 0);    // Ctrl+X
      if (c == 0x03 || c == 0x01) return callBase(msg, wp, lp);  // Ctrl+C, Ctrl+A
      return 0;  // anything else is refused by the mask
    }
    case WM_KEYDOWN:
      if (wp == VK_DELETE) {
        std::wstring t = text();
        DWORD from = 0, to = 0;
        callBase(EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        // Without a selection the range is the one position after the caret, and the caret does
        // not move.
        timemask::clearRange(t, static_cast<int>(from),
                             static_cast<int>(to > from ? to : from + 1));
        replaceText(t, static_cast<int>(from));
        return 0;
      }
      return callBase(msg, wp, lp);
    case WM_CUT:
      // The EDIT copies the selection while it is still there; the clearing is then shared with
      // WM_CLEAR.
      callBase(WM_COPY, 0, 0);
      [[fallthrough]];
    case WM_CLEAR: {
      std::wstring t = text();
      DWORD from = 0, to = 0;
      callBase(EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
      timemask::clearRange(t, static_cast<int>(from), static_cast<int>(to));
      replaceText(t, static_cast<int>(from));
      return 0;
    }
    case WM_PASTE: {
      std::wstring clip;
      if (OpenClipboard(hwnd_)) {
        if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
          if (auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
            // The text is copied while the memory is locked, and the handle is not freed as it
            // belongs to the clipboard. If any step fails, clip stays empty and typeText() changes
            // nothing.
            clip = p;
            GlobalUnlock(h);
          }
        }
        CloseClipboard();
      }
      typeText(clip);
      return 0;
    }
    case WM_SETFONT: {
      // The field was laid out for a bitmap face, whose edit margins are zero; a TrueType
      // face would get half a character of margin on each side, and the last digits of
      // the 15-character text would scroll out of the box.
      const LRESULT r = callBase(msg, wp, lp);
      callBase(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(0, 0));
      return r;
    }
    case EM_REPLACESEL:
      if (lp) typeText(reinterpret_cast<const wchar_t*>(lp));
      return 0;
    default:
      return callBase(msg, wp, lp);
  }
}

bool MaskedEdit::onReflected(UINT msg, WPARAM wp, LPARAM, LRESULT* result) {
  // An EDIT that is disabled or read-only asks with WM_CTLCOLORSTATIC, so both messages get the
  // same colours.
  if (msg != WM_CTLCOLOREDIT && msg != WM_CTLCOLORSTATIC) return false;
  HDC dc = reinterpret_cast<HDC>(wp);
  SetTextColor(dc, args_.fontColor);
  SetBkColor(dc, args_.color);
  *result = reinterpret_cast<LRESULT>(brush_);
  return true;
}

void MaskedEdit::onAppearanceChanged() {
  if (brush_) DeleteObject(brush_);
  // The EDIT asks for its brush at each repaint, so the invalidation below brings in the new one.
  brush_ = CreateSolidBrush(args_.color);
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

void MaskedEdit::onWindowGone() {
  // Keeps the last text, which text() returns once hwnd_ is null.
  if (hwnd_) args_.caption = text();
}

}  // namespace kv::ui
