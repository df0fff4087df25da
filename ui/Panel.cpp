// Panel: a coloured container with a bevel; reflects its children's notifications.
#include "ui/Panel.h"

namespace kv::ui {

bool Panel::create(const Args& a) {
  args_ = commonArgs(a);
  bevel_ = a.bevel;
  return createCustom(L"KvUiPanel", WS_CLIPCHILDREN, WS_EX_CONTROLPARENT);
}

void Panel::paint(HDC dc, const RECT& client) {
  HBRUSH b = CreateSolidBrush(args_.color);
  FillRect(dc, &client, b);
  DeleteObject(b);
  RECT r = client;
  if (bevel_ == Bevel::Raised) DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
  if (bevel_ == Bevel::Lowered) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
}

bool Panel::handle(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  return reflectToChild(msg, wp, lp, result);
}

}  // namespace kv::ui
