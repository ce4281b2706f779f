/*
 * Asks the component runtime for the value-conversion component in this process and returns its
 * interface, or null whenever the creation call reports failure.
 */
#include "encoder_server/protocol/ZRTValueConverter.h"

#include "encoder_server/protocol/ZRTDeviceComponents.h"

IZRTValueConverter* ZRTCreateValueConverter() {
    IZRTValueConverter* converter = nullptr;
    if (FAILED(ZRTCreateComponent(CLSID_ZRTValueConverter, IID_IZRTValueConverter,
                                  reinterpret_cast<void**>(&converter), CLSCTX_INPROC_SERVER)))
        converter = nullptr;
    return converter;
}
