// The report of a fault that left one of our window procedures (WindowGuard.h).
#include "ui/WindowGuard.h"

#include <cstdio>
#include <string>

#include "engine/core/ForeignCall.h"
#include "ui/App.h"
#include "ui/ControlIds.h"
#include "ui/Form.h"

namespace kv::ui {

LRESULT windowFault(const char* where, HWND h, UINT msg, const CallFault& fault) {
  // Answered before anything else can fail: the sender of a sent message must learn it.
  const LRESULT answer = InSendMessage() ? kCallFailed : 0;
  try {
    char place[128];
    if (msg == kSyncCall)
      std::snprintf(place, sizeof place, "%s (synchronised call)", where);
    else if (msg == WM_NULL)
      std::snprintf(place, sizeof place, "%s", where);
    else
      std::snprintf(place, sizeof place, "%s (message 0x%04X)", where, msg);
    const std::u16string text = faultText(place, fault);
    logError(where, fault.code ? "structured exception" : "C++ exception", fault.code);
    Form* form = Form::fromHwnd(GetAncestor(h, GA_ROOT));
    if (!form) form = Form::fromHwnd(h);
    if (!form) form = Form::fromHwnd(GetWindow(GetAncestor(h, GA_ROOT), GW_OWNER));  // a form's own window
    if (form) form->ownFault(std::wstring(text.begin(), text.end()), fault.code != 0 ? OwnFault::Structured : OwnFault::Cxx);
  } catch (...) {
    logError(where, "a fault could not be reported", fault.code);
  }
  return answer;
}

}  // namespace kv::ui
