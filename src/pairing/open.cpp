#include "pairing/open.h"

#include "base/format.h"
#include "pairing/endpoint.h"
#include "pairing/pair.h"
#include "winrt/async.h"
#include "winrt/iid.h"
#include "winrt/runtime.h"
#include "winrt/slots.h"

namespace tavo {

Result<comRef> openEndpoint(const std::string& id, Duration limit, const LogSink& log, const openTexts& texts) {
  Result<hstringRef> h = hstring(id);
  if (!h) return fail(h.error());
  std::optional<Error> first;
  {
    Result<comRef> statics2 = factory(deviceInformationClass, iid::IDeviceInformationStatics2);
    if (!statics2) return fail(statics2.error());
    Result<comRef> e = async<comRef, HSTRING, void*, int32_t>(
        statics2->get(), slot::IDeviceInformationStatics2::CreateFromIdAsyncWithKindAndAdditionalProperties, limit,
        h->get(), nullptr, abi::DeviceInformationKind::AssociationEndpoint);
    if (e && *e) return e;
    if (!e) first = e.error();
  }
  log(fmt(texts.retryLog, first));
  Result<comRef> statics = factory(deviceInformationClass, iid::IDeviceInformationStatics);
  if (!statics) return fail(statics.error());
  Result<comRef> e =
      async<comRef, HSTRING>(statics->get(), slot::IDeviceInformationStatics::CreateFromIdAsync, limit, h->get());
  if (!e) return texts.retryWrap ? failf(texts.retryWrap, e.error()) : fail(e.error());
  if (!*e) return fail(texts.notReturned);
  return e;
}

Result<comRef> openPairEndpoint(const std::string& id, Duration limit, const LogSink& log) {
  static const openTexts texts{"CreateFromIdAsync(AEP): %v; повтор по тому же ID", nullptr,
                               "Windows не вернула выбранное устройство"};
  return openEndpoint(id, limit, log, texts);
}

}  // namespace tavo
