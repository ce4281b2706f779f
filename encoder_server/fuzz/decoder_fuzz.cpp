// Fuzz entry for the packet decoders and the protocols built on them: bytes from a
// connection are outside input. The first input byte picks one of the twelve
// decoder classes or the seven protocols, the second how the rest is cut into the
// chunks a transport might deliver; the rest is the stream (for the status block
// assembled by position: byte and position pairs). Every call must take what it
// may, a decoder's fill must stay within its buffer, and whatever a protocol
// delivers must be of a kind, channel and count it may deliver; a failed check
// aborts.
#include "encoder_server/protocol/ZRTPacket3.h"
#include "encoder_server/protocol/ZRTProtocol3.h"
#include "testing/fuzz/FuzzCheck.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr unsigned kDecoders = 12;
constexpr unsigned kProtocols = 7;

std::unique_ptr<CZRTPacket3> MakeDecoder(unsigned which) {
    switch (which) {
    case 0: return std::make_unique<CZRTPacket3TessaronFrame>();
    case 1: return std::make_unique<CZRTPacket3KestraneFrame>();
    case 2: return std::make_unique<CZRTPacket3MarbreyFrame>();
    case 3: return std::make_unique<CZRTPacket3Tessaron>();
    case 4: return std::make_unique<CZRTPacket3Kestrane>();
    case 5: return std::make_unique<CZRTPacket3Marbrey>();
    case 6: return std::make_unique<CZRTPacket3Tolvane>();
    case 7: return std::make_unique<CZRTPacket3Pelvorn3Frame>();
    case 8: return std::make_unique<CZRTPacket3SolvarisFlexFrame>();
    case 9: return std::make_unique<CZRTPacket3SolvarisProFrame>();
    case 10: return std::make_unique<CZRTPacket3SolvarisPelvornFrame>(4);
    default: return std::make_unique<CZRTPacket3SolvarisRRT>();
    }
}

std::unique_ptr<CZRTProtocol3> MakeProtocol(unsigned which) {
    switch (which) {
    case 0: return std::make_unique<CZRTProtocol3Tolvane>();
    case 1: return std::make_unique<CZRTProtocol3Tessaron>();
    case 2: return std::make_unique<CZRTProtocol3Kestrane>();
    case 3: return std::make_unique<CZRTProtocol3Marbrey>();
    case 4: return std::make_unique<CZRTProtocol3Pelvorn3>();
    case 5: return std::make_unique<CZRTProtocol3SolvarisPro>();
    default: return std::make_unique<CZRTProtocol3SolvarisFlex>();
    }
}

// Checks every report against what a decoder or protocol may report.
struct Checker : CZRTPacketCallbacks {
    const CZRTPacket3* decoder = nullptr;   // the decoder under test, if any
    const CZRTProtocol3* protocol = nullptr;

    void OnStatusComplete() override {}
    void OnSamples(LONG kind, const float* values, LONG index, LONG count) override {
        FUZZ_CHECK(values != nullptr);
        LONG n = 0;
        switch (kind) {
        case 0: FUZZ_CHECK(index >= 0 && index < 8 && (count == 1 || count == 10)); n = count; break;
        case 2: n = 2; break;
        case 3: FUZZ_CHECK(index >= 2 && index < protocol->GetPhysicalChannelCount()); n = 3; break;
        case 4: FUZZ_CHECK(count == 10); n = 10; break;
        default: FUZZ_CHECK(!"sample kind");
        }
        for (LONG i = 0; i < n; ++i)
            FUZZ_CHECK(std::isfinite(values[i]) && std::fabs(values[i]) <= 32768.0f);
    }
    void OnPacketsMissing(LONG count) override { FUZZ_CHECK(count > 0); }
    void OnReset() override {}
    void OnPacket(CZRTPacket3* d) override {
        FUZZ_CHECK(d != nullptr);
        if (decoder != nullptr)
            FUZZ_CHECK(d == decoder);
    }
    void OnPacketError(CZRTPacket3* d) override { FUZZ_CHECK(d != nullptr && !d->IsSynchronised()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const unsigned target = data[0] % (kDecoders + kProtocols);
    std::uint32_t cut = data[1] * 2654435761u + 1;
    data += 2;
    size -= 2;
    auto chunk = [&](std::size_t pos) {
        cut = cut * 1103515245u + 12345u;
        const std::size_t n = 1 + (cut >> 16) % 200;
        return n < size - pos ? n : size - pos;
    };
    // Outlives every decoder and protocol of an input.
    static Checker checker;
    checker = Checker{};

    if (target < kDecoders) {
        auto decoder = MakeDecoder(target);
        decoder->Initialise();
        checker.decoder = decoder.get();
        decoder->SetCallbacks(&checker);
        if (target == kDecoders - 1) {
            // Positions a little outside the block too.
            for (std::size_t pos = 0; pos + 1 < size; pos += 2)
                decoder->AddByteAt(data[pos], static_cast<LONG>(data[pos + 1]) - 64);
            FUZZ_CHECK(decoder->GetFill() >= 0 && decoder->GetFill() <= decoder->GetLength());
            return 0;
        }
        for (std::size_t pos = 0; pos < size;) {
            const std::size_t n = chunk(pos);
            for (std::size_t done = 0; done < n;) {
                const LONG taken = decoder->Parse(data + pos + done, static_cast<LONG>(n - done));
                FUZZ_CHECK(taken >= 1 && static_cast<std::size_t>(taken) <= n - done);
                FUZZ_CHECK(decoder->GetFill() >= 0 && decoder->GetFill() <= decoder->GetLength());
                done += static_cast<std::size_t>(taken);
            }
            pos += n;
        }
        return 0;
    }

    auto protocol = MakeProtocol(target - kDecoders);
    protocol->Initialise();
    protocol->ResetCounters();
    checker.protocol = protocol.get();
    protocol->SetSink(&checker);
    for (std::size_t pos = 0; pos < size;) {
        const std::size_t n = chunk(pos);
        FUZZ_CHECK(protocol->Parse(data + pos, static_cast<LONG>(n)) == static_cast<LONG>(n));
        pos += n;
    }
    // What a client may read afterwards.
    for (LONG channel = -1; channel <= CZRTProtocol3::kMaxChannels; ++channel) {
        (void)protocol->GetSensorType(channel);
        (void)protocol->GetSensorState(channel);
        (void)protocol->GetChannelRate(channel);
    }
    const char* serial = protocol->GetSerialString();
    FUZZ_CHECK(serial == nullptr || std::strlen(serial) <= 16);
    (void)protocol->GetRTCDateTime();
    (void)protocol->GetFirmwareRevision();
    (void)protocol->GetBatteryLevel();
    FUZZ_CHECK(protocol->GetQuality() >= 0.0f && protocol->GetQuality() <= 100.0f + 1e-3f);
    return 0;
}
