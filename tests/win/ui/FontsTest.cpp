// Tests of the shared font cache: the face follows the interface language, and fonts are
// shared per face, height and weight.
#include "tests/win/ui/UiTestSupport.h"
#include "ui/Fonts.h"
#include "ui/MaskedEdit.h"

#include <string>

namespace {

using namespace kv::ui;
using kv::uitest::FormTest;

std::wstring faceOf(HFONT f) {
  LOGFONTW lf{};
  GetObjectW(f, sizeof lf, &lf);
  return lf.lfFaceName;
}

class FontLanguage : public FormTest {
 protected:
  void TearDown() override {
    setFontLanguage(9);
    FormTest::TearDown();
  }
};

// Tests that an Arabic interface gives the controls created afterwards the Arabic face and
// every other language the default face, and that a font is shared, not made per control.
TEST_F(FontLanguage, FaceFollowsTheLanguage) {
  struct Case {
    uint16_t language;
    const wchar_t* face;
  };
  for (const Case& c : {Case{9, kDefaultFontFace}, Case{1, kArabicFontFace},
                        Case{17, kDefaultFontFace}, Case{13, kDefaultFontFace},
                        Case{0, kDefaultFontFace}}) {
    setFontLanguage(c.language);
    EXPECT_EQ(fontFace(), std::wstring(c.face)) << c.language;
    auto* edit = form_->add<MaskedEdit>({.id = 1, .width = 99, .height = 24});
    ASSERT_TRUE(edit);
    HFONT f = reinterpret_cast<HFONT>(SendMessageW(edit->hwnd(), WM_GETFONT, 0, 0));
    EXPECT_EQ(faceOf(f), c.face) << c.language;
    EXPECT_EQ(f, sharedFont()) << c.language;
  }
  setFontLanguage(1);
  HFONT arabic = sharedFont();
  setFontLanguage(9);
  EXPECT_NE(sharedFont(), arabic);
  EXPECT_NE(sharedFont(-13), sharedFont());
  EXPECT_EQ(sharedFont(-13), sharedFont(-13));
}

}  // namespace
