// AutoDetectEncoderType: which of the older encoders is on a port, and at which
// line speed. Six trials, 19200 then 38400 baud and at each the encoder types 3,
// 2, 1 (with the box each type comes with): open the port, give the line 100 ms,
// then decode until a complete packet turns up (found), ten corrupt or
// unsynchronised reads (not this one), or a second passes. An Ostrand+ packet
// counts only with a matching checksum; one without counts as a corrupt read.
//
// The search works on a copy of the caller's record. An open connection is
// closed first and its box state saved; afterwards the record holds what was
// found and is open (the box state restored where it still fits the box), or,
// when nothing answered, is as it was, open again if it had been, with kind 24.
// A port that fails to open or close during the search ends it with that failure.
#include "serial_encoder/Ostlink.h"

#include "platform/base/Clock.h"
#include "platform/serial/CommApi.h"
#include "serial_encoder/CommRecord.h"

#include <cstring>

using namespace ostlink;

namespace {

constexpr std::int64_t kTrialMs = 1000;
constexpr std::int64_t kSettleMs = 100;
constexpr int kMissLimit = 10;

bool Trial(CommChannelInfo* work) {
    CommPacketRecord packet;
    std::memset(&packet, 0, sizeof(packet));
    packet.size = COMM_PACKET_RECORD_SIZE;
    IClock& clock = GetClock();
    const std::int64_t start = clock.MonotonicMs();
    int misses = 0;
    for (;;) {
        const std::int64_t elapsed = clock.MonotonicMs() - start;
        if (elapsed >= kTrialMs)
            return false;
        if (elapsed >= kSettleMs) {
            if (GetCommPacket(work, &packet) == 0) {
                if (packet.status == COMM_PACKET_COMPLETE) {
                    // An Ostrand+ packet proves the encoder only when its checksum
                    // holds: at a wrong speed the line's noise now and then decodes
                    // as a packet, never (but by one chance in 256) with its sum.
                    if (work->encoderType != OSTLINK_ENCODER_OSTRAND_PLUS ||
                        packet.checksumReceived == packet.checksumComputed)
                        return true;
                    if (++misses >= kMissLimit)
                        return false;
                }
            } else if (work->errorKind == COMM_ERR_CORRUPT_PACKET || work->errorKind == COMM_ERR_SYNC) {
                if (++misses >= kMissLimit)
                    return false;
            }
            // Other read failures (a line error while the speed is wrong) are
            // what an unsuitable trial looks like; they are not counted.
        }
        clock.Sleep(1);
    }
}

int InterfaceFor(int encoderType) {
    return encoderType == OSTLINK_ENCODER_OSTRAND_PLUS ? OSTLINK_INTERFACE_VARNEL : OSTLINK_INTERFACE_OSTRAND;
}

bool Pairs(int encoderType, int interfaceType) {
    if (encoderType == OSTLINK_ENCODER_OSTRAND_PLUS)
        return interfaceType == OSTLINK_INTERFACE_VARNEL || interfaceType == OSTLINK_INTERFACE_QUORVANE;
    return interfaceType == OSTLINK_INTERFACE_OSTRAND;
}

bool SoundFits(int type, int interfaceType) {
    return type != OSTLINK_SOUND_BOX || interfaceType == OSTLINK_INTERFACE_OSTRAND ||
           interfaceType == OSTLINK_INTERFACE_QUORVANE;
}

bool SwitchFits(int type, int interfaceType) {
    if (type == OSTLINK_SWITCH_BREAK)
        return interfaceType == OSTLINK_INTERFACE_VARNEL;
    if (type == OSTLINK_SWITCH_BOX)
        return interfaceType == OSTLINK_INTERFACE_OSTRAND || interfaceType == OSTLINK_INTERFACE_QUORVANE;
    return true;
}

// Gives a reopened connection back the sound and switch it had; a type the box no
// longer has becomes the one the connection started with. The first failure's
// kind stays in the record.
void RestoreInterface(CommChannelInfo* info, InterfaceSoundState sound, InterfaceSwitchState sw) {
    InterfaceSoundState started{};
    started.size = INTERFACE_SOUND_STATE_SIZE;
    InterfaceSwitchState startedSwitch{};
    startedSwitch.size = INTERFACE_SWITCH_STATE_SIZE;
    GetInterfaceSoundState(info, &started);
    GetInterfaceSwitchState(info, &startedSwitch);
    if (!SoundFits(sound.type, info->interfaceType))
        sound.type = started.type;
    if (!SwitchFits(sw.type, info->interfaceType))
        sw.type = startedSwitch.type;

    int soundResult = SetInterfaceSoundState(info, &sound);
    const std::int32_t kind = info->errorKind;
    const std::int32_t code = info->errorCode;
    SetInterfaceSwitchState(info, &sw);
    if (soundResult != 0) {
        info->errorKind = kind;
        info->errorCode = code;
    }
}

int EndWithError(CommChannelInfo* info, const CommChannelInfo& work) {
    return Fail(info, work.errorKind, work.errorCode);
}

}  // namespace

extern "C" int AutoDetectEncoderType(CommChannelInfo* info) {
    if (!IsValidRecord(info))
        return -1;
    ClearError(info);

    const bool wasOpen = info->portHandle != INVALID_COMM_HANDLE;
    InterfaceSoundState sound{};
    sound.size = INTERFACE_SOUND_STATE_SIZE;
    InterfaceSwitchState sw{};
    sw.size = INTERFACE_SWITCH_STATE_SIZE;
    if (wasOpen) {
        if (GetInterfaceSoundState(info, &sound) != 0 || GetInterfaceSwitchState(info, &sw) != 0)
            return -1;
        if (ResetComm(info) != 0)
            return -1;
    }
    const CommChannelInfo before = *info;

    CommChannelInfo work = *info;
    bool found = false;
    for (int baud : {19200, 38400}) {
        for (int encoderType : {OSTLINK_ENCODER_OSTRAND_PLUS, OSTLINK_ENCODER_OSTRAND, OSTLINK_ENCODER_OSTRAND_7QZ}) {
            if (work.portHandle != INVALID_COMM_HANDLE && ResetComm(&work) != 0)
                return EndWithError(info, work);
            work.baudRate = baud;
            work.encoderType = encoderType;
            work.interfaceType = InterfaceFor(encoderType);
            if (InitComm(&work) != 0)
                return EndWithError(info, work);
            if (Trial(&work)) {
                found = true;
                break;
            }
        }
        if (found)
            break;
    }
    if (work.portHandle != INVALID_COMM_HANDLE && ResetComm(&work) != 0)
        return EndWithError(info, work);

    if (found) {
        if (Pairs(work.encoderType, before.interfaceType))
            work.interfaceType = before.interfaceType;
        work.errorKind = COMM_ERR_NONE;
        work.errorCode = 0;
        *info = work;
        if (InitComm(info) != 0)
            return -1;
        if (wasOpen)
            RestoreInterface(info, sound, sw);
        return 0;
    }

    *info = before;
    if (wasOpen) {
        if (InitComm(info) != 0)
            return -1;
        RestoreInterface(info, sound, sw);
    }
    return Fail(info, COMM_ERR_AUTODETECT, 0);
}
