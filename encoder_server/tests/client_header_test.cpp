// The readable client header: the copy beside the definition is the one the
// definition gives, and it declares the interfaces a client calls.
#include "encoder_server/core/ZRTLiveCtrlClient.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <type_traits>

namespace {

std::string Read(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A member of the header's interfaces, by its signature: compiling is the check.
static_assert(std::is_base_of_v<IZRTLive, IZRTLive2> && std::is_abstract_v<IZRTLive2>);
static_assert(std::is_same_v<decltype(&IZRTLive::get_BatteryLevelPct), HRESULT (IZRTLive::*)(LONG, FLOAT*)>);
static_assert(std::is_same_v<decltype(&IZRTLive2::put_GapFillValue), HRESULT (IZRTLive2::*)(FLOAT)>);
static_assert(ZRTAPI_SDASM_FILL_SLOW_CHANNELS == 2 && DISPID__IZRTLiveEvents_DataGap == 11);

TEST(ClientHeaderTest, TheCopyBesideTheDefinitionIsTheGeneratedHeader) {
    const std::string copy = Read(CLIENT_HEADER_COPY);
    const std::string generated = Read(CLIENT_HEADER_GENERATED);
    ASSERT_FALSE(generated.empty());
    EXPECT_TRUE(copy == generated) << "core/ZRTLiveCtrlClient.h differs from what the definition gives: copy "
                                   << CLIENT_HEADER_GENERATED << " over it";
}

}  // namespace
