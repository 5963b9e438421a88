#include "winrt/platform.h"

#include <atomic>

namespace tavo {
namespace {

constexpr CONFIGRET crFailure = 0x13;                          // CR_FAILURE
constexpr int32_t statusNotImplemented = int32_t(0xC0000002);  // STATUS_NOT_IMPLEMENTED

HRESULT TAVO_STDCALL noRoInitialize(int32_t) { return hresult::notImpl; }
void TAVO_STDCALL noRoUninitialize() {}
HRESULT TAVO_STDCALL noFactory(HSTRING, const guid*, void** out) {
  if (out) *out = nullptr;
  return hresult::notImpl;
}
HRESULT TAVO_STDCALL noActivate(HSTRING, void** out) {
  if (out) *out = nullptr;
  return hresult::notImpl;
}
HRESULT TAVO_STDCALL noCreateString(const char16_t*, uint32_t, HSTRING* out) {
  if (out) *out = nullptr;
  return hresult::notImpl;
}
HRESULT TAVO_STDCALL noDeleteString(HSTRING) { return hresult::notImpl; }
const char16_t* TAVO_STDCALL noRawBuffer(HSTRING, uint32_t* length) {
  if (length) *length = 0;
  return nullptr;
}
void* TAVO_STDCALL noAlloc(size_t) { return nullptr; }
void TAVO_STDCALL noFree(void*) {}
CONFIGRET TAVO_STDCALL noListSize(uint32_t* length, const char16_t*, uint32_t) {
  if (length) *length = 0;
  return crFailure;
}
CONFIGRET TAVO_STDCALL noList(const char16_t*, char16_t*, uint32_t, uint32_t) { return crFailure; }
CONFIGRET TAVO_STDCALL noLocate(DEVINST* node, const char16_t*, uint32_t) {
  if (node) *node = 0;
  return crFailure;
}
CONFIGRET TAVO_STDCALL noProperty(DEVINST, const devPropKey*, uint32_t*, uint8_t*, uint32_t*, uint32_t) {
  return crFailure;
}
uint32_t TAVO_STDCALL noExecutionState(uint32_t) { return 0; }
uint32_t TAVO_STDCALL noTimerPeriod(uint32_t) { return timerrNoCanDo; }
HRESULT TAVO_STDCALL noMTAUsage(mtaCookie* cookie) {
  if (cookie) *cookie = nullptr;
  return hresult::notImpl;
}
int32_t TAVO_STDCALL noVersion(osVersionInfo*) { return statusNotImplemented; }

const platformTable none = {noRoInitialize, noRoUninitialize, noFactory,  noActivate,       noCreateString,
                            noDeleteString, noRawBuffer,      noAlloc,    noFree,           noListSize,
                            noList,         noLocate,         noProperty, noExecutionState, noTimerPeriod,
                            noTimerPeriod,  noMTAUsage,       noVersion};

std::atomic<const platformTable*> current{&none};

}  // namespace

const platformTable& platform() { return *current.load(std::memory_order_acquire); }

const platformTable* setPlatform(const platformTable* t) {
  return current.exchange(t ? t : &none, std::memory_order_acq_rel);
}

}  // namespace tavo
