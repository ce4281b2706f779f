/*
 * Creates the in-process value converter component through ZRTCreateComponent and answers its
 * interface pointer, or null when creation fails.
 */
#include "encoder_server/ZRTValueConverter.h"

#include "encoder_server/ZRTDeviceComponents.h"

IZRTValueConverter* ZRTCreateValueConverter() {
    IZRTValueConverter* converter = nullptr;
    if (FAILED(ZRTCreateComponent(CLSID_ZRTValueConverter, IID_IZRTValueConverter,
                                  reinterpret_cast<void**>(&converter), CLSCTX_INPROC_SERVER)))
        converter = nullptr;
    return converter;
}
