#include "tests/support/FreeWatch.h"

#include <atomic>
#include <cstring>

namespace kvsupport {
namespace {

using FreeFn = void(__cdecl*)(void*);

std::atomic<FreeFn> realFree{nullptr};
std::atomic<const void*> watched{nullptr};
std::atomic<bool> blockFreed{false};

void __cdecl watchingFree(void* p) {
  if (p && p == watched.load()) blockFreed = true;
  realFree.load()(p);
}

// The module's import address entry of the C runtime's free, or null.
void** importOfFree(HMODULE module) {
  auto* base = reinterpret_cast<unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return nullptr;
  for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
    if (_stricmp(reinterpret_cast<const char*>(base + d->Name), "msvcrt.dll") != 0) continue;
    auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), "free") == 0)
        return reinterpret_cast<void**>(&slots->u1.Function);
    }
  }
  return nullptr;
}

void store(void** slot, void* value) {
  DWORD old = 0;
  VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
  reinterpret_cast<std::atomic<void*>*>(slot)->store(value);
  VirtualProtect(slot, sizeof *slot, old, &old);
}

}  // namespace

FreeWatch::FreeWatch(HMODULE module, const void* block) {
  if (!module || watched.load()) return;
  slot_ = importOfFree(module);
  if (!slot_) return;
  realFree = reinterpret_cast<FreeFn>(*slot_);
  blockFreed = false;
  watched = block;
  store(slot_, reinterpret_cast<void*>(&watchingFree));
}

FreeWatch::~FreeWatch() {
  if (!slot_) return;
  // A free already inside watchingFree finishes there: realFree stays set.
  store(slot_, reinterpret_cast<void*>(realFree.load()));
  watched = nullptr;
}

bool FreeWatch::freed() const { return blockFreed.load(); }

}  // namespace kvsupport
