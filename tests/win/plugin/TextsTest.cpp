// Tests of the localised texts of Kavorel.dll: its string table read as the library reads
// it (identifier language × 1000 + n, in place): the exact English and French texts
// (blanks and accents included, which also shows the resource compiler read the UTF-8
// sources as UTF-8), every message number in every language; and the library's own
// lookup through GetCompo: every language, and the English fallback.
#include "PluginHarness.h"

#include <string>

#include "plugin/core/Languages.h"

namespace kvtest {
namespace {

const uint16_t kMessageNumbers[] = {1,   2,   4,   5,   56,  57,  101, 102, 104, 106, 107, 108, 145, 158, 160,
                                    164, 165, 166, 167, 168, 169, 177, 178, 186, 187, 188, 211, 212, 222, 224};

struct Expected {
  uint16_t n;
  const wchar_t* english;
  const wchar_t* french;
};

const Expected kEnglishAndFrench[] = {
    {1, L"Less than 3 components", L"Moins de 3 composants"},
    {2, L"Unknown dependent component", L"Composant lié inconnu"},
    {4, L"Miss at least ground", L"Manque au moins une masse"},
    {5, L"Top error", L"Sommet incorrect"},
    {56, L"oscillo. in cycle", L"Oscillo. cyclique"},
    {57, L" time ", L" à "},
    {101, L"All the components in short-circuit", L"Tous les composants en court-circuit"},
    {102, L"Error cyclomatic matrix", L"Erreur matrice cyclomatique"},
    {104, L"Number of points reached", L"Nbre points atteints"},
    {106, L"CalCompo error", L"Erreur CalCompo"},
    {107, L"Return Ok error:", L"Erreur retour Ok:"},
    {108, L" Record ", L" Enregistrement "},
    {145, L"Time reached", L"Temps atteint"},
    {158, L" Pos I ", L" Pos I "},
    {160, L"Reset", L"Reset"},
    {164, L"Current measure", L"Mesure de courant"},
    {165, L"HZ", L"Hz"},
    {166, L"Linear", L"Linéaire"},
    {167, L"Power", L"Power"},
    {168, L"Off", L"Off"},
    {169, L"Pause", L"Pause"},
    {177, L"log", L"log"},
    {178, L"Div", L"Div"},
    {186, L"Play", L"Lecture"},
    {187, L"Rec.", L"Enreg."},
    {188, L"Measure layout ", L"Mesure du circuit "},
    {211, L"On", L"On"},
    {212, L"Start ", L"Début le "},
    {222, L"End ", L"Fin Le "},
    {224, L"Standard end", L"Fin normal"},
};

// String n of the DLL's table in `language`; empty when there is none.
std::wstring textIn(uint16_t language, uint16_t n) {
  const unsigned id = language * 1000u + n;
  if (id > 0xFFFF) return {};
  const wchar_t* p = nullptr;
  const int length = LoadStringW(kavorel(), id, reinterpret_cast<LPWSTR>(&p), 0);
  return length > 0 && p ? std::wstring(p, static_cast<size_t>(length)) : std::wstring();
}

// Text 164 as GetCompo writes it for `language`.
std::wstring nameIn(uint16_t language) {
  char16_t buffer[200] = {};
  exportOf<GetCompoFn>("GetCompo")(buffer, 200, language, 0);
  const std::u16string s(buffer);
  return std::wstring(s.begin(), s.end());
}

class TextsTest : public ::testing::Test {};

TEST_F(TextsTest, EnglishAndFrenchAreExactlyAsGiven) {
  for (const Expected& e : kEnglishAndFrench) {
    EXPECT_EQ(textIn(9, e.n), e.english) << e.n;
    EXPECT_EQ(textIn(12, e.n), e.french) << e.n;
  }
}

// Tests that every message number has a text in all thirteen languages, except 222 in
// Portuguese and Indonesian, which has none.
TEST_F(TextsTest, EveryNumberExistsInEveryLanguage) {
  for (uint16_t language : kv::kSupportedLanguages)
    for (uint16_t n : kMessageNumbers) {
      const bool none = n == 222 && (language == 22 || language == 33);
      EXPECT_EQ(textIn(language, n).empty(), none) << language << " " << n;
    }
}

// Tests that leading and trailing blanks of the English texts are kept in every language.
TEST_F(TextsTest, BlanksAroundTextsAreKeptInEveryLanguage) {
  for (uint16_t n : {57, 108, 158, 188, 212, 222}) {
    const std::wstring english = textIn(9, n);
    for (uint16_t language : kv::kSupportedLanguages) {
      const std::wstring t = textIn(language, n);
      if (t.empty()) continue;  // 222 in 22 and 33
      EXPECT_EQ(t.front() == L' ', english.front() == L' ') << language << " " << n;
      EXPECT_EQ(t.back() == L' ', english.back() == L' ') << language << " " << n;
    }
  }
}

TEST_F(TextsTest, NonLatinScriptsSurviveTheResourceCompiler) {
  EXPECT_EQ(textIn(25, 164), L"Измерение тока");
  EXPECT_EQ(textIn(17, 164), L"電流測定");
  EXPECT_EQ(textIn(57, 164), L"धारा मापन");
}

// Tests that the library's lookup finds text 164 in every language it carries, and that a
// language it does not carry (nothing announced, a full locale identifier) gives English.
TEST_F(TextsTest, LibraryLooksUpInTheAnnouncedLanguageOrEnglish) {
  for (uint16_t language : kv::kSupportedLanguages) EXPECT_EQ(nameIn(language), textIn(language, 164)) << language;
  for (uint16_t language : {0, 1033, 2, 1036, 0xFFFF}) EXPECT_EQ(nameIn(language), L"Current measure") << language;
  EXPECT_EQ(nameIn(12), L"Mesure de courant");  // and back from English when announced
}

TEST_F(TextsTest, MissingNumbersGiveTheEmptyText) {
  for (uint16_t n : {0, 3, 163, 999, 1000, 65535}) EXPECT_EQ(textIn(12, n), L"") << n;
  EXPECT_EQ(textIn(22, 222), L"");
  EXPECT_EQ(textIn(33, 222), L"");
}


}  // namespace
}  // namespace kvtest
