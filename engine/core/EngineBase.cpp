#include "engine/core/EngineBase.h"

#include "engine/core/EngineTexts.h"
#include "plugin/DynArray.h"
#include "plugin/HostRecords.h"

namespace kv {

void* EngineBase::solver(const char* name) { return env_.find(env_.telquardModule(), name); }

bool EngineBase::missing(const char16_t* text) {
  env_.sendToHost(text, kKindJournal);
  return finish(RunEnd::MissingFunction);
}

bool EngineBase::fault(const char* function) { return fault(function, lastFault_); }

bool EngineBase::fault(const char* function, const CallFault& f) {
  const std::u16string text = faultText(function, f);
  env_.sendToHost(text, kKindJournal);
  // Relies on faultText() starting with kNoticePrefix; a different prefix there would cut the text
  // wrongly here.
  onFault(text.substr(kNoticePrefix.size()));
  return finish(RunEnd::Fault);
}

void EngineBase::ownFault(const char* engine, const char* what) noexcept {
  try {
    CallFault f;
    f.what = what;
    fault(engine, f);
  } catch (...) {
    end_ = RunEnd::Fault;  // the report itself failed: nothing more can be said
  }
}

}  // namespace kv
