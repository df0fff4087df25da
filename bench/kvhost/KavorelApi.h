// The exports of Kavorel.dll that the host calls, as the host calls them. Handles travel
// as 64-bit values; ignored arguments are passed as 0. Portable (plain function types).
#pragma once

#include <cstdint>

#include "plugin/HostRecords.h"

namespace kv::host::api {

using PElectroFn = void (*)(uint64_t app, uint64_t hostWindow, uint16_t language, TabLibDll* const* tabDll);
using MakeCompoFn = uint8_t (*)(uint64_t ignored, uint16_t index, AComposant* const* components, uint64_t,
                                uint64_t, uint64_t, uint16_t language);
using GetCompoFn = void (*)(char16_t* buffer, int32_t capacity, uint16_t language, uint16_t ignored);
using PrintCompoFn = uint8_t (*)(uint64_t ignored, char16_t* buffer, int32_t capacity, int32_t line,
                                 uint16_t language, uint64_t ignored2, uint64_t* value8, double* value,
                                 uint8_t* endOfLines);
// Five (short-string buffer, capacity) pairs: title, author, version, web address, module.
using IdentityFn = void (*)(uint8_t* title, uint8_t titleCap, uint8_t* author, uint8_t authorCap,
                            uint8_t* version, uint8_t versionCap, uint8_t* web, uint8_t webCap,
                            uint8_t* module, uint8_t moduleCap);
using ChangeCompoFn = uint8_t (*)(uint64_t app, uint16_t index, uint16_t highestIndex,
                                  AComposant* const* components, TabLibDll* const* tabDll,
                                  double* const* parms, uint16_t language);

}  // namespace kv::host::api
