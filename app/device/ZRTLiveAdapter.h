// ZRTLiveAdapter: the main program's client of the encoder access server. It makes
// the server's live object (registering the server once when that fails), opens
// the connections and sets up the two channels the program uses - F, the
// skin-conductance measurement, and G, the probe button - reads the newest
// measurement value and the probe state on each tick, and answers the battery,
// model, serial-number and port questions. It polls; it takes no server events.
//
// Contract:
//  - Creation: the live object is made by class id through the COM layer. When
//    that fails, or when the registered server is the server library of another
//    program folder (another build or copy), "Registering Ostrand software." is
//    shown and the registration tool runs on the server file, both from the program
//    folder, with an argument vector ("/s", the server's path) and no shell; it is
//    awaited for at most kRegistrationTimeoutMs. A tool that cannot start, fails or
//    runs too long gives "Failed to register device communications library." and
//    no server; otherwise "The device communications library was successfully
//    registered." (an information) and the creation is tried (once more)
//    ("Failed to initialize device communications library zrtlivectrl." when it
//    fails). A registered library of another name is left as it is.
//  - Without a server every open answers false and every read fails.
//  - Reads go by the sample counts the server returns. A server call that fails
//    makes the read fail (the device then reopens the encoder and asks the user);
//    no failure escapes as an exception. Waiting for samples sleeps 10 ms at a
//    time on the process clock (GetClock), at most 100 questions.
//  - Failures of OpenEncoder are shown as "COM Error" boxes with the server's error
//    information; those of StopChannels and CloseConnections under their texts. An
//    encoder that has no input F or G (the server answers "Channel index invalid on
//    specified encoder.") is no failure of the server: nothing is shown, the
//    encoder's connection is closed again, and m_strMissingChannel says what was
//    found, for the device to tell the user.
//  - OpenEncoder is ScanConnections, the slow half (the server's scan of every
//    connection kind, seconds on a silent serial port), then OpenScanned. The scan
//    may run on another thread, one with COM initialised, while nothing else calls
//    the server; everything else runs on the user-interface thread, which made the
//    live object (the server posts its notifications there).
#pragma once

#include "encoder_server/core/ZRTLiveCtrl.h"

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

    // What the scan answered: the server's result and, when it failed, the "COM
    // Error" text of the error information the server left on the scanning thread.
    struct ScanResult {
        HRESULT hr = E_POINTER;
        std::string errorText;
    };

    bool OpenEncoder() { return OpenScanned(ScanConnections()); }
    // The server's version, then its scan of every connection kind.
    ScanResult ScanConnections();
    // The rest of OpenEncoder after the scan: shows a failed scan, then takes the
    // first encoder found and sets up its channels.
    bool OpenScanned(const ScanResult& scan);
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
    // After an open that found an encoder without input F or G, what to tell the
    // user: "Found <model> on <port>, but it has no measurement channel (channel
    // F)." (or "... no probe button channel (channel G)."); otherwise empty.
    std::string m_strMissingChannel;

    static constexpr LONG kInputF = 5;   // skin conductance
    static constexpr LONG kInputG = 6;   // probe button

private:
    void CreateServer(const CreateLiveObjectFn& create);
    // The two notices and the registration tool on the server and the device
    // components of the program folder; false (the failure shown) when the server
    // could not be registered.
    bool RegisterServer();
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
