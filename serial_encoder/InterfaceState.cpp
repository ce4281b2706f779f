/*
 * Gives a connection's interface box its starting sound and switch state and, when the connection
 * ends, takes both back to type none, each through the whole-state setters. The sound step and
 * then the switch step always both run, and either failing makes the result -1.
 */
#include "serial_encoder/InterfaceState.h"

#include "serial_encoder/CommRecord.h"

namespace ostlink {

namespace {

// Runs both steps and keeps the first failure in the record: each export clears
// the kind on entry, so the second step would otherwise hide the first one's.
template <typename First, typename Second>
int BothKeepingFirstFailure(CommChannelInfo* info, First first, Second second) {
    // Kind and code are saved here, because the second step clears them on entry.
    int firstResult = first();
    const std::int32_t kind = info->errorKind;
    const std::int32_t code = info->errorCode;
    int secondResult = second();
    if (firstResult != 0) {
        info->errorKind = kind;
        info->errorCode = code;
    }
    // For example, sound 0 and switch -1 gives -1.
    return firstResult != 0 || secondResult != 0 ? -1 : 0;
}

}  // namespace

int StartInterfaceState(CommChannelInfo* info) {
    const bool varnel = info->interfaceType == OSTLINK_INTERFACE_VARNEL;
    // The fields are size, type, enabled 1, on 0, tone 600 Hz, level 100, chipPort -1 and chipType
    // 0; both -1 and 0 mean find it.
    const InterfaceSoundState sound = {INTERFACE_SOUND_STATE_SIZE,
                                       varnel ? OSTLINK_SOUND_FM_CHIP : OSTLINK_SOUND_BOX,
                                       1, 0, 600, 100, -1, 0};
    const InterfaceSwitchState sw = {INTERFACE_SWITCH_STATE_SIZE,
                                     varnel ? OSTLINK_SWITCH_BREAK : OSTLINK_SWITCH_BOX, 1, 0, 0};
    return BothKeepingFirstFailure(
        info, [&] { return SetInterfaceSoundState(info, &sound); },
        [&] { return SetInterfaceSwitchState(info, &sw); });
}

int StopInterfaceState(CommChannelInfo* info, const CommChannelSlot& slot) {
    // The slot's enabled, on, tone and level are kept; only the type becomes none.
    const InterfaceSoundState sound = {INTERFACE_SOUND_STATE_SIZE, OSTLINK_SOUND_NONE, slot.sound.enabled,
                                 slot.sound.on, slot.sound.tone, slot.sound.level, -1, 0};
    // The switch goes off, while enabled and polarity stay as they were.
    const InterfaceSwitchState sw = {INTERFACE_SWITCH_STATE_SIZE, OSTLINK_SWITCH_NONE, slot.switchState.enabled,
                               0, slot.switchState.polarity};
    // A part whose type is already none is not sent, and its step counts as success.
    const bool hasSound = slot.sound.type != OSTLINK_SOUND_NONE;
    const bool hasSwitch = slot.switchState.type != OSTLINK_SWITCH_NONE;
    return BothKeepingFirstFailure(
        info, [&] { return hasSound ? SetInterfaceSoundState(info, &sound) : 0; },
        [&] { return hasSwitch ? SetInterfaceSwitchState(info, &sw) : 0; });
}

}  // namespace ostlink
