// The meter's thirteen interface languages, by primary language identifier, with the
// English name a user knows them by. Portable.
#pragma once

#include <cstdint>
#include <string>

namespace kv::host {

struct Language {
  uint16_t id;
  const char* name;
};

inline constexpr Language kLanguages[] = {
    {1, "Arabic"},   {4, "Chinese"},     {7, "German"},   {9, "English"},   {10, "Spanish"},
    {12, "French"},  {13, "Hebrew"},     {16, "Italian"}, {17, "Japanese"}, {22, "Portuguese"},
    {25, "Russian"}, {33, "Indonesian"}, {57, "Hindi"},
};

// The language of identifier `id`, or nullptr when the meter has no texts in it.
inline const Language* findLanguage(int id) {
  for (const Language& l : kLanguages)
    if (l.id == id) return &l;
  return nullptr;
}

// "1 Arabic, 4 Chinese, …, 57 Hindi": the list a refusal offers.
inline std::string languageList() {
  std::string s;
  for (const Language& l : kLanguages) s += (s.empty() ? "" : ", ") + std::to_string(l.id) + " " + l.name;
  return s;
}

}  // namespace kv::host
