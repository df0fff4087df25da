// The sixteen entry points of Kavorel.dll, as the host and the assemblies of the other
// component libraries call them (Windows x64 convention: a 16-bit argument is read from
// the low 16 bits of its slot, a Boolean from the low byte, non-zero meaning True).
//
// Every export checks each variable, index and counter it is handed before it touches the
// host's memory, holds the module lock only where the contract says so, and lets no
// exception out. A refused call returns its failure value and, once its lock is released,
// sends the host a kind-0 text naming the export and the offending value.
#include "plugin/WinSupport.h"

#include <memory>
#include <new>
#include <string>

#include "freqmeter/TFVarDll.h"
#include "plugin/DynArray.h"
#include "plugin/HostLink.h"
#include "plugin/HostRecords.h"
#include "plugin/MeterWindows.h"
#include "plugin/ModuleState.h"
#include "plugin/Texts.h"
#include "plugin/core/Failures.h"
#include "plugin/core/FpuState.h"
#include "plugin/core/Identity.h"
#include "plugin/core/LibraryTable.h"
#include "plugin/core/MeterRecords.h"
#include "plugin/core/TextFields.h"
#include "timemeter/TVarDll.h"

#define KV_EXPORT extern "C" __declspec(dllexport)

namespace {

using kv::AComposant;
using kv::RComposant;
using kv::TabLibDll;

constexpr uint8_t kTrue = 1;
constexpr uint8_t kFalse = 0;
constexpr uint16_t kOperationType = 132;
constexpr uint16_t kNameText = 164;            // "Current measure"
constexpr int kNameBufferUnits = 5000;         // the buffer PrintCompo reads the name into
constexpr int64_t kMinParameters = kv::param::WindowKind + 1;

// The reason a call was refused. Only the first reason is kept: it is the one that
// stopped the call.
class Refusal {
 public:
  explicit Refusal(const char* exportName) : exportName_(exportName) {}
  void fail(std::u16string_view detail) {
    if (text_.empty()) text_ = kv::failureText(exportName_, detail);
  }
  bool failed() const { return !text_.empty(); }
  const std::u16string& text() const { return text_; }

 private:
  const char* exportName_;
  std::u16string text_;
};

// Runs an export's body, which takes the module lock itself where it needs it, so that
// the lock is released before the refusal (if any) is sent to the host.
template <class R, class Body>
R runExport(const char* exportName, R failureValue, Body&& body) noexcept {
  const kv::MaskedFpu fpu;
  R result = failureValue;
  try {
    Refusal refusal(exportName);
    try {
      result = body(refusal);
    } catch (...) {
      refusal.fail(u"internal error (out of memory)");
      result = failureValue;
    }
    if (refusal.failed()) kv::sendTextToHost(std::u16string_view(refusal.text()), kv::kErrorText);
  } catch (...) {
    // Not even the refusal could be built: the return value is all the host gets.
  }
  return result;
}

// Element `index` of the host's component array, or nullptr with the reason.
AComposant* component(Refusal& r, AComposant* const* components, uint16_t index) {
  if (components == nullptr) {
    r.fail(u"component-array variable is nil");
    return nullptr;
  }
  kv::DynVar<AComposant> array(components);
  AComposant* c = array.at(index);
  if (c == nullptr) r.fail(kv::indexOutside(u"component index", index, array.size()));
  return c;
}

HBITMAP loadPicture() {
  return static_cast<HBITMAP>(
      LoadImageW(kv::module::instance(), L"Image0", IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
}

// Text 164 as GetCompo writes it into a buffer of `capacity` units, under the lock.
void writeName(char16_t* buffer, int64_t capacity) {
  kv::module::Lock lock;
  kv::copyZeroTerminated(buffer, capacity, kv::u16text(kNameText));
}

// Opens the meter window that element 22 of the parameter vector selects and hands it a
// fresh zero-filled context record; the record is freed again when no window takes it.
// True when a window now owns the record.
template <class Record>
bool openMeter(Refusal& r, Record* record, bool (*open)(Record*), std::u16string_view meter) {
  std::unique_ptr<Record> owned(record);
  if (!owned) {
    r.fail(u"the context record of the " + std::u16string(meter) + u" could not be allocated");
    return false;
  }
  if (open(owned.get())) {
    owned.release();  // the window owns the record from now on
    return true;
  }
  r.fail(u"the " + std::u16string(meter) + u" window is not available");
  return false;
}

}  // namespace

KV_EXPORT void PElectro(HWND application, HWND host, uint16_t language, TabLibDll* const* tabDll) {
  runExport("PElectro", false, [&](Refusal& r) {
    kv::module::Lock lock;
    kv::module::setApplicationWindow(application);
    kv::module::setHostWindow(host);
    kv::module::setLanguage(language);
    if (tabDll == nullptr) {
      r.fail(u"DLL-table variable is nil");
      return false;
    }
    if (std::optional<uint64_t> telquard = kv::scanLibraryTable(kv::DynVar<TabLibDll>(tabDll)))
      kv::module::setTelquard(reinterpret_cast<HMODULE>(static_cast<uintptr_t>(*telquard)));
    return true;
  });
}

KV_EXPORT uint16_t GetTypOp() {
  const kv::MaskedFpu fpu;
  return kOperationType;
}

KV_EXPORT int32_t RInCompo(HWND, AComposant*, TabLibDll* const*, double* const*) {
  const kv::MaskedFpu fpu;
  return 1;
}

KV_EXPORT void Identity(uint8_t* title, uint8_t titleCapacity, uint8_t* author,
                        uint8_t authorCapacity, uint8_t* version, uint8_t versionCapacity,
                        uint8_t* web, uint8_t webCapacity, uint8_t* moduleName,
                        uint8_t moduleNameCapacity) {
  const kv::MaskedFpu fpu;
  using namespace kv::identity;
  copyShortString(title, titleCapacity, kTitle);
  copyShortString(author, authorCapacity, kAuthor);
  copyShortString(version, versionCapacity, kVersion);
  copyShortString(web, webCapacity, kWebAddress);
  copyShortString(moduleName, moduleNameCapacity, kModuleName);
}

KV_EXPORT void InitFlag(AComposant* record) {
  runExport("InitFlag", false, [&](Refusal& r) {
    if (record == nullptr) {
      r.fail(u"component record is nil");
      return false;
    }
    record->RInterdit = kv::kPlacedFlags;
    return true;
  });
}

KV_EXPORT void PointCompo(AComposant* record) {
  runExport("PointCompo", false, [&](Refusal& r) {
    if (record == nullptr) {
      r.fail(u"component record is nil");
      return false;
    }
    kv::writeGeometry(*record);
    return true;
  });
}

KV_EXPORT void GetCompo(char16_t* buffer, int32_t capacity, uint16_t language, uint16_t) {
  runExport("GetCompo", false, [&](Refusal& r) {
    kv::module::Lock lock;
    kv::module::setLanguage(language);
    if (buffer == nullptr) {
      r.fail(u"text buffer is nil");
      return false;
    }
    if (capacity < 1) {
      r.fail(u"capacity " + kv::decimal(capacity) + u" below 1");
      return false;
    }
    writeName(buffer, capacity);
    return true;
  });
}

KV_EXPORT void DonneCompo(HBITMAP* bitmap, AComposant* record, uint8_t initialise) {
  runExport("DonneCompo", false, [&](Refusal& r) {
    kv::module::Lock lock;
    if (bitmap == nullptr) {
      r.fail(u"bitmap variable is nil");
      return false;
    }
    if (initialise != 0 && record == nullptr) {
      r.fail(u"component record is nil");
      return false;
    }
    *bitmap = loadPicture();
    if (initialise != 0) kv::writeGeometry(*record);
    return true;
  });
}

KV_EXPORT void ImagCompo(int32_t, HBITMAP* bitmap, uint16_t) {
  runExport("ImagCompo", false, [&](Refusal& r) {
    if (bitmap == nullptr) {
      r.fail(u"bitmap variable is nil");
      return false;
    }
    *bitmap = loadPicture();
    return true;
  });
}

KV_EXPORT void SupImage(HBITMAP* bitmap) {
  runExport("SupImage", false, [&](Refusal& r) {
    kv::module::Lock lock;
    if (bitmap == nullptr) {
      r.fail(u"bitmap variable is nil");
      return false;
    }
    if (*bitmap != nullptr) DeleteObject(*bitmap);
    *bitmap = nullptr;
    return true;
  });
}

KV_EXPORT uint8_t MakeCompo(uint64_t, uint16_t index, AComposant* const* components, uint64_t,
                            uint64_t, uint64_t, uint16_t language) {
  return runExport("MakeCompo", kFalse, [&](Refusal& r) {
    kv::module::Lock lock;
    kv::module::setLanguage(language);
    AComposant* c = component(r, components, index);
    if (c == nullptr) return kFalse;
    kv::markPlaced(*c);
    return kTrue;
  });
}

KV_EXPORT uint8_t ChangeCompo(HWND application, uint16_t index, uint16_t highestIndex,
                              AComposant* const* components, TabLibDll* const* tabDll,
                              double* const* parms, uint16_t language) {
  return runExport("ChangeCompo", kFalse, [&](Refusal& r) {
    {
      kv::module::Lock lock;
      kv::module::setLanguage(language);
    }
    // Everything is checked before anything is changed, so that a refused call leaves the
    // record and the host as they were.
    AComposant* c = component(r, components, index);
    if (c == nullptr) return kFalse;
    if (parms == nullptr) {
      r.fail(u"parameter-vector variable is nil");
      return kFalse;
    }
    const kv::DynVar<double> parameters(parms);
    if (parameters.size() < kMinParameters) {
      r.fail(u"parameter vector of " + kv::decimal(parameters.size()) + u" elements, " +
             kv::decimal(kMinParameters) + u" needed");
      return kFalse;
    }

    const uint16_t flagsBefore = c->RInterdit;
    c->RInterdit = static_cast<uint16_t>(c->RInterdit | kv::kOpeningFlags);
    kv::module::setApplicationWindow(application);
    kv::hostWindowOpened();

    // The host has been told that a window opens: when none does, the record gets its
    // flags back and the host hears that the window is gone again. The record is looked
    // up afresh: the host may have changed its array while it handled the message.
    auto undoOpening = [&] {
      if (AComposant* again = kv::DynVar<AComposant>(components).at(index)) again->RInterdit = flagsBefore;
      kv::hostWindowClosed();
      return kFalse;
    };

    // Read after the host has seen the message, checked again: the host may have changed
    // its vector meanwhile.
    double windowKind = 0.0;
    if (!parameters.read(kv::param::WindowKind, windowKind)) {
      r.fail(u"parameter vector of " + kv::decimal(parameters.size()) + u" elements, " +
             kv::decimal(kMinParameters) + u" needed");
      return undoOpening();
    }
    bool opened = false;
    if (windowKind == 1.0) {
      auto* record = new (std::nothrow) kv::TVarDll{};
      if (record) {
        record->IPosDroit = index;
        record->INbrComposant = highestIndex;
        record->PA = components;
        record->PD = tabDll;
        record->Parms = parms;
      }
      opened = openMeter<kv::TVarDll>(r, record, kv::openTimeMeter, u"time-domain meter");
    } else {  // any other value, NaN included
      auto* record = new (std::nothrow) kv::TFVarDll{};
      if (record) {
        record->IPosDroit = index;
        record->INbrComposant = highestIndex;
        record->PFA = components;
        record->PFD = tabDll;
        record->FParms = parms;
      }
      opened = openMeter<kv::TFVarDll>(r, record, kv::openFreqMeter, u"frequency-response meter");
    }
    if (!opened) undoOpening();
    return kFalse;
  });
}

KV_EXPORT uint8_t CalCompo(uint16_t, void*, void*, uint16_t) {
  const kv::MaskedFpu fpu;
  return kFalse;
}

KV_EXPORT void CtlValCompo(void*, int32_t, int32_t, uint16_t language) {
  runExport("CtlValCompo", false, [&](Refusal&) {
    kv::module::Lock lock;
    kv::module::setLanguage(language);
    return true;
  });
}

KV_EXPORT uint8_t PrintCompo(uint64_t, char16_t* buffer, int32_t capacity, int32_t line,
                             uint16_t language, uint64_t, uint64_t* value, double* real,
                             uint8_t* endOfLines) {
  return runExport("PrintCompo", kFalse, [&](Refusal& r) {
    kv::module::setLanguage(language);  // without the lock, as the host expects
    // A refused call also ends the printout, so that a host printing "until the end flag
    // is set" does not ask again for ever.
    auto refuse = [&](std::u16string_view detail) {
      r.fail(detail);
      if (endOfLines != nullptr) *endOfLines = kTrue;
      return kFalse;
    };
    if (line < 0) return refuse(u"line number " + kv::decimal(line) + u" below 0");
    if (endOfLines == nullptr) return refuse(u"end-flag variable is nil");
    if (line >= kv::identity::kPrintLines) {
      *endOfLines = kTrue;
      return kFalse;
    }
    if (buffer == nullptr) return refuse(u"text buffer is nil");
    if (capacity < 1) return refuse(u"capacity " + kv::decimal(capacity) + u" below 1");
    if (value == nullptr || real == nullptr) return refuse(u"value variable is nil");

    std::u16string name(kNameBufferUnits, u'\0');
    writeName(name.data(), kNameBufferUnits);
    name.resize(name.find(u'\0'));
    kv::copyZeroTerminated(buffer, capacity, kv::identity::printLine(line, name));
    *value = 0;
    *real = -1.0;
    *endOfLines = kFalse;
    return kFalse;
  });
}

KV_EXPORT uint8_t InitParCompo(HWND, uint16_t k, uint16_t* elementIndex, AComposant* const*,
                               RComposant* const* elements, TabLibDll* const*,
                               uint16_t* rankCounter, double* const*, uint16_t, double*,
                               uint8_t) {
  return runExport("InitParCompo", kFalse, [&](Refusal& r) {
    kv::module::Lock lock;
    if (elementIndex == nullptr) {
      r.fail(u"element-index variable is nil");
      return kFalse;
    }
    if (elements == nullptr) {
      r.fail(u"element-list variable is nil");
      return kFalse;
    }
    if (rankCounter == nullptr) {
      r.fail(u"rank-counter variable is nil");
      return kFalse;
    }
    const kv::DynVar<RComposant> list(elements);
    const uint16_t e = *elementIndex;
    RComposant* element = list.at(e);
    if (element == nullptr) {
      r.fail(kv::indexOutside(u"element index", e, list.size()));
      return kFalse;
    }
    if (*rankCounter == 0xFFFF) {
      r.fail(u"rank counter 65535 cannot be raised");
      return kFalse;
    }
    *rankCounter = static_cast<uint16_t>(*rankCounter + 1);
    kv::writeMeterElement(*element, k, *rankCounter);
    return kTrue;
  });
}
