// ZRTLiveAdapter: the main program's client of the encoder access server. It makes
// the server's live object (registering the server once when that fails), opens
// the connections and sets up the two channels the program uses - F, the
// skin-conductance measurement, and G, the probe button - reads the newest
// measurement value and the probe state on each tick, and answers the battery,
// model, serial-number and port questions. It polls; it takes no server events.
//
// Contract:
//  - Creation: the live object is made by class id through the COM layer. When
//    that fails, "Registering Ostrand software." is shown and the registration
//    tool runs on the server file, both from the program folder, with an argument
//    vector ("/s", the server's path) and no shell; it is awaited for at most
//    kRegistrationTimeoutMs. A tool that cannot start, fails or runs too long
//    gives "Failed to register device communications library." and no server;
//    otherwise the creation is tried once more ("Failed to initialize device
//    communications library zrtlivectrl." when it fails again).
//  - Without a server every open answers false and every read fails.
//  - Reads go by the sample counts the server returns. A server call that fails
//    makes the read fail (the device then reopens the encoder and asks the user);
//    no failure escapes as an exception. Waiting for samples sleeps 10 ms at a
//    time on the process clock (GetClock), at most 100 questions.
//  - Failures of OpenEncoder are shown as "COM Error" boxes with the server's error
//    information; those of StopChannels and CloseConnections under their texts.
//  - User-interface thread only.
#pragma once

#include "encoder_server/ZRTLiveCtrl.h"

#include <functional>
#include <optional>
#include <string>

class ZRTLiveAdapter {
public:
    static constexpr int kRegistrationTimeoutMs = 30000;
    static constexpr int kMeasureBufferSize = 128;
    static constexpr int kProbeBufferSize = 4096;

    // Makes the live object; tests hand in their own maker.
    using CreateLiveObjectFn = std::function<HRESULT(IZRTLive2** live)>;
    static HRESULT CreateLiveObject(IZRTLive2** live);

    explicit ZRTLiveAdapter(CreateLiveObjectFn create = CreateLiveObject);
    virtual ~ZRTLiveAdapter();
    ZRTLiveAdapter(const ZRTLiveAdapter&) = delete;
    ZRTLiveAdapter& operator=(const ZRTLiveAdapter&) = delete;

    bool OpenEncoder();
    void CloseEncoder();
    void StopEncoder();
    // The newest sample of channel F: false when no sample came within about a
    // second or the server failed; true with no value when the server said samples
    // were waiting but handed none.
    bool ReadValue(std::optional<int>& value);
    // Whether any waiting sample of channel G is above 0; false also on failure.
    bool ReadProbe();
    bool GetBatteryVolts(float* volts);
    float GetBatteryPercent();
    std::string GetModelName();
    std::string GetSerialNumber();
    std::string GetConnectionName();

    bool HasServer() const { return m_pLive != nullptr; }

    int m_nEncoderCount = 0;
    int m_nEncoderHandle = -1;
    int m_nChannelF = -1;
    int m_nChannelG = -1;
    IZRTLive2* m_pLive = nullptr;
    float m_fNominalRate = 0.0f;

private:
    void CreateServer(const CreateLiveObjectFn& create);
    bool SetUpChannels();
    // Asks how many samples wait in `channel` until the answer is not 0; the count,
    // or nothing after 100 questions or a failure.
    std::optional<LONG> WaitForSamples(LONG channel);
    std::string EncoderText(HRESULT (IZRTLive::*get)(LONG, BSTR*));

    bool m_bComInitialized = false;
};

// The four-line "COM Error" text of a failed server call, with the thread's error
// information (source and description) when the server left any.
std::string ComErrorText(HRESULT hr);
