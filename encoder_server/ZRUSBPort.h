// CZRUSBPort: the transport of the encoder maker's USB interface module ("USB:n"),
// an FTDI chip with firmware of its own between the PC and the encoder's serial
// line. It accepts only the module's identifiers and speaks the module's one-byte
// command language:
//
//   8          resynchronise: stop the stream; the module answers with at least
//              32 bytes 0x55
//   7          prepare (no answer)
//   21, 27     loader query: a text containing "ZRT_LDR" while the loader runs
//   86         loader information (loader only): flag byte, 4-byte version (LE)
//   15         firmware version: 4 bytes
//   0/1/2/22   line speed 9600 / 19200 / 38400 / 512000
//   23, 24, 3  mode for the Solvaris Flex protocol
//   23, 10, 3  mode for the Solvaris Pro protocol
//   29 / 30    switch output on / off, confirmed through the encoder's status byte
//
// The module answers commands only while its stream is stopped, so every query
// and mode command starts with StopDevice; Resume sends the last mode command
// again after an interruption. Every open (by number or again by serial number)
// runs the interface's initialisation; a module that opens but cannot be
// initialised stays open and the open answers false. All waits run on the clock
// seam.
//
// The switch output is confirmed by the switch input the encoder reports in its
// status byte (bit 3 clear: active), debounced over 50 ms; an output command that
// cannot be sent, is not confirmed within 1000 ms or is confirmed in the wrong
// state is reported to the encoder through OnEventOutputFailure. A sync pulse
// switches on and off again (off, on and off when the switch was on), one step
// each time the encoder processes.
//
// Used only from the encoder's processing thread; no locks of its own.
#pragma once

#include "encoder_server/ZRTEncoderIntimate.h"
#include "encoder_server/ZRTFTDIPort.h"
#include "encoder_server/ZRTTimers.h"

#include <array>
#include <cstdint>

class CZRUSBPort : public CFTDIPort {
public:
    // Confirmation of a switch-output command.
    enum : LONG {
        SWITCH_CONFIRM_IDLE = 0,
        SWITCH_CONFIRM_AWAITED = 1,
        SWITCH_CONFIRM_CONFIRMED = 2,
        SWITCH_CONFIRM_FAILED = 3,
        SWITCH_CONFIRM_TIMED_OUT = 4,
    };
    // Steps of a sync pulse.
    enum : LONG {
        PULSE_IDLE = 0,
        PULSE_FIRST_ON_PENDING = 1,
        PULSE_OFF_PENDING = 2,
        PULSE_COMPLETION_PENDING = 3,
        PULSE_TIMED_OUT = 4,
        PULSE_FAILED = 5,
    };
    // The pulse flag the live object's synchronisation waits on.
    enum : LONG { PULSE_FLAG_NONE = 0, PULSE_FLAG_PENDING = 1, PULSE_FLAG_FAILED = 2 };

    CZRUSBPort();

    bool Reopen() override;
    bool Prepare() override;
    bool StopDevice() override;
    bool Resume() override;
    bool OpenByIndex(LONG index) override;
    virtual bool IsLoaderMode();
    virtual DWORD GetFirmwareVersion(bool useCached);

    DWORD GetLoaderInfo(bool useCached);
    bool IsNewLoader() const;
    bool SetBaudCode(DWORD speed);
    bool SetLineSpeed(DWORD bitsPerSecond) override { return SetBaudCode(bitsPerSecond); }
    bool TakesSwitchCommands() const override { return true; }
    bool SetModeFlex();
    bool SetModePro();
    bool SetSwitch(bool on);
    LONG SendSwitchPulse();
    void OnStatusByte(std::uint8_t status);
    void StepSwitch();
    void SetSwitchCallback(CZRTEncoderIntimate* callback) { m_pSwitchCallback = callback; }

    bool GetRequestedSwitchState() const { return m_bSwitchRequested; }
    bool GetCurrentSwitchState() const { return m_bSwitchCurrent; }
    LONG GetSwitchConfirmState() const { return m_liSwitchConfirm; }
    LONG GetPulseSequenceState() const { return m_liPulseSequence; }
    LONG GetPulseFlag() const { return m_liPulseFlag; }
    bool GetLoaderFlag() const { return m_bLoaderFlag; }

private:
    bool InitializeInterface();
    bool SendCommand(std::initializer_list<std::uint8_t> bytes);
    // Looks at the queue at most `polls` times, `pollMs` apart, until at least
    // `atLeast` bytes are queued; answers the last count seen. (Waiting up to
    // 500 ms in steps of 10 ms is 51 looks: at once and 50 more.)
    DWORD WaitForQueued(DWORD atLeast, std::uint32_t pollMs, int polls);
    bool KeepModeCommand(std::initializer_list<std::uint8_t> bytes);
    void ReportOutputFailure();

    DWORD m_dwFirmwareVersion = 0;
    DWORD m_dwLoaderVersion = 0;
    bool m_bLoaderFlag = false;
    std::array<std::uint8_t, 8> m_abyModeCommand;
    DWORD m_dwModeCommandLength = 0;
    bool m_bSwitchRequested = false;
    bool m_bSwitchCurrent = false;
    LONG m_liSwitchConfirm = SWITCH_CONFIRM_IDLE;
    LONG m_liPulseSequence = PULSE_IDLE;
    LONG m_liPulseFlag = PULSE_FLAG_NONE;
    CZRTTimer m_ConfirmTimer;
    CZRTTimer m_DebounceTimer;
    CZRTEncoderIntimate* m_pSwitchCallback = nullptr;
};
