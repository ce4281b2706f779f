// File transports: CZRTFileDevice reads bytes from a file as if they came from a
// device, and CZRTRecordedRawFile plays a raw recording (".RAW") back at a fixed
// byte rate, as if the bytes were arriving from the encoder now; everything above
// the transport cannot tell a recording from the live connection.
//
// Contract:
//  - Open opens an existing file with the access mode (GetAccessMode), sharing
//    reads: a shared lock, so a second reader may open the file, a writer holding it
//    exclusively may not. OpenWithAccess opens with the given access and an
//    exclusive lock; OpenAlways opens for reading and writing, creating the file
//    when it is missing, exclusively. A file held against the lock asked for is a
//    sharing violation (32). None of them marks the transport opened (IsOpened
//    stays false); a second open while a file is open fails with
//    ERROR_ACCESS_DENIED and keeps the open file.
//  - BytesAvailable is the file size less the current position; StepBack(n) moves
//    the position n bytes back, Rewind to the start.
//  - A raw recording opens read-only (a recording may be read-only, and playback
//    never writes). Its first BytesAvailable starts the playback clock and answers
//    0; later ones answer the bytes the rate allows by now less those delivered,
//    at most what the file has left. Reads never deliver more than that.
#pragma once

#include "encoder_server/ZRTCommDev.h"
#include "encoder_server/ZRTTimers.h"

class CZRTFileDevice : public CCommDev {
public:
    CZRTFileDevice();
    ~CZRTFileDevice() override;

    bool Open(const char* name) override;
    bool Close() override;
    bool Read(void* buffer, DWORD* count) override;
    bool ReadByte(std::uint8_t* byte) override;
    bool Write(const void* buffer, DWORD count) override;
    bool WriteByte(std::uint8_t /*byte*/) override { return false; }
    bool Purge() override { return true; }   // nothing is ever queued
    bool StartDevice() override { return m_hDeviceHandle != kNoHandle; }
    bool StopDevice() override { return false; }
    void Rewind() override;
    bool Configure() override { return false; }
    bool BytesAvailable(DWORD* count) override;

    bool OpenWithAccess(const char* name, DWORD access);
    bool StepBack(DWORD count);
    bool OpenAlways(const char* name);

protected:
    CZRTFileDevice(std::string_view className, LONG classType, DWORD accessMode);

private:
    bool OpenFile(const char* name, int flags, int lock);
};

class CZRTRecordedRawFile : public CZRTFileDevice {
public:
    static constexpr double kDefaultPlaybackRate = 22528.0;   // bytes per second

    CZRTRecordedRawFile();

    bool Read(void* buffer, DWORD* count) override;
    bool ReadByte(std::uint8_t* byte) override;
    bool BytesAvailable(DWORD* count) override;
    void SetPlaybackRate(double bytesPerSecond) override { m_lfPlaybackRate = bytesPerSecond; }
    bool PlaysBackAtStreamRate() const override { return true; }

private:
    CZRTStopWatch m_StopWatch;
    double m_lfPlaybackRate = kDefaultPlaybackRate;
    double m_lfBytesDelivered = 0;
};
