// The interface box's tone and switch: the wanted state of each connection kept
// in its channel slot, and RefreshInterface, which sends it to the box.
//
// The Ostrand and Quorvane boxes (interface types 1 and 2) take two control bytes,
// each sent complemented as a priority character 2 ms after the one before: a
// 12-bit tone code (4069 at 600 Hz down to 0 at 8000 Hz; 0x4FFF is silence) with
// the switch contact in bit 7 of the first byte. The Varnel box (type 3) has no
// tone generator and reads its switch from the line: break set is the contact
// open, break cleared the contact closed. The FM chip (sound type 2) can play the
// tone beside either box.
#include "serial_encoder/Ostlink.h"

#include "platform/serial/CommApi.h"
#include "serial_encoder/ChannelSlots.h"
#include "serial_encoder/CommRecord.h"
#include "serial_encoder/FmChip.h"

using namespace ostlink;

namespace {

constexpr int kMinTone = 600;
constexpr int kMaxTone = 8000;
constexpr unsigned kControlByteGapMs = 2;

int ClampTone(int tone) { return tone <= kMinTone ? kMinTone : tone >= kMaxTone ? kMaxTone : tone; }
int ClampLevel(int level) { return level < 0 ? 0 : level > 100 ? 100 : level; }

bool BoxInterface(int interfaceType) {
    return interfaceType == OSTLINK_INTERFACE_OSTRAND || interfaceType == OSTLINK_INTERFACE_QUORVANE;
}

// closed := on for a normally open switch, not on for a normally closed one; a
// polarity of neither kind never closes the contact.
int ClosedFor(int on, int polarity) {
    if (polarity == 0)
        return on ? 1 : 0;
    if (polarity == 1)
        return on ? 0 : 1;
    return 0;
}

int SwitchOn(const InterfaceSwitchSlot& sw) {
    return (sw.polarity == 0 && sw.closed) || (sw.polarity == 1 && !sw.closed) ? 1 : 0;
}

// The contact as the box must show it: an enabled switch as it is set, a disabled
// one at rest (closed only when normally closed).
bool ContactClosed(const InterfaceSwitchSlot& sw) {
    return sw.enabled ? sw.closed != 0 : sw.polarity == 1;
}

int Refresh(CommChannelInfo* info, CommChannelSlot& slot) {
    int result = 0;
    const InterfaceSoundSlot& sound = slot.sound;
    const InterfaceSwitchSlot& sw = slot.switchState;
    if (BoxInterface(info->interfaceType)) {
        int high = 0x4F;
        int low = 0xFF;
        if (sound.type == OSTLINK_SOUND_BOX && sound.enabled && sound.on) {
            int code = 4069 - (sound.tone - kMinTone) * 4069 / (kMaxTone - kMinTone);
            high = (code >> 8) & 0x0F;
            low = code & 0xFF;
        }
        if (sw.type == OSTLINK_SWITCH_BOX && ContactClosed(sw))
            high |= 0x80;
        int failures = 0;
        for (int byte : {high, low}) {
            Delay(kControlByteGapMs);
            if (!TransmitCommChar(info->portHandle, static_cast<char>(~byte & 0xFF))) {
                Fail(info, COMM_ERR_TRANSMIT, failures == 0 ? 0 : -1);
                ++failures;
                result = -1;
            }
        }
    } else if (info->interfaceType == OSTLINK_INTERFACE_VARNEL) {
        if (sw.type == OSTLINK_SWITCH_BREAK && ContactClosed(sw)) {
            if (!ClearCommBreak(info->portHandle)) {
                Fail(info, COMM_ERR_CLEAR_BREAK, 0);
                result = -1;
            }
        } else if (!SetCommBreak(info->portHandle)) {
            Fail(info, COMM_ERR_SET_BREAK, 0);
            result = -1;
        }
    } else {
        // The record's interface type was changed while the connection was open.
        Fail(info, COMM_ERR_INVALID_ARGUMENT);
        result = -1;
    }

    if (sound.type == OSTLINK_SOUND_FM_CHIP)
        TheFmChip().SetVoice(info->channelId, sound.level, ChipFrequencyWord(sound.tone),
                             sound.enabled && sound.on);
    return result;
}

// Sets one field of the state; refreshes when it changed and the box shows it.
int Change(CommChannelInfo* info, CommChannelSlot& slot, std::int32_t& field, int value,
           bool (*shows)(const CommChannelSlot&)) {
    if (field == value)
        return 0;
    field = value;
    return shows(slot) ? Refresh(info, slot) : 0;
}

bool SoundEnabled(const CommChannelSlot& slot) { return slot.sound.enabled != 0; }
bool SwitchEnabled(const CommChannelSlot& slot) { return slot.switchState.enabled != 0; }
bool Always(const CommChannelSlot&) { return true; }

int ChipUsers() {
    int users = 0;
    for (int id = 1; id <= kChannelSlotCount; ++id) {
        const CommChannelSlot* slot = SlotById(id);
        if (slot->inUse && slot->sound.type == OSTLINK_SOUND_FM_CHIP)
            ++users;
    }
    return users;
}

// One chip serves every connection: the first that asks for it selects it, the
// others only prepare their own voice, and the last that leaves it releases it.
// Returns the sound type the connection gets (0 when no chip was found).
int ShareChip(CommChannelInfo* info, CommChannelSlot& slot, const InterfaceSoundState& state) {
    CFmChip& chip = TheFmChip();
    const int oldType = slot.sound.type;
    const int newType = state.type;
    const int voice = info->channelId;
    const bool sameChip = chip.Port() != -1 && state.chipPort == chip.Port() && chip.Type() != 0 &&
                          state.chipType == chip.Type();
    const int users = ChipUsers();
    const bool othersUseIt = !(users == 0 || (users == 1 && oldType == OSTLINK_SOUND_FM_CHIP));

    if (newType == OSTLINK_SOUND_FM_CHIP && !sameChip && !othersUseIt) {
        if (chip.SelectChip(state.chipPort, state.chipType) != 0)
            return OSTLINK_SOUND_NONE;
        // Selection prepares voices 0-3; the fourth connection's voice is 4.
        if (voice > 3)
            chip.PrepareVoice(voice);
    } else if (oldType != OSTLINK_SOUND_FM_CHIP && newType == OSTLINK_SOUND_FM_CHIP) {
        chip.PrepareVoice(voice);
    } else if (oldType == OSTLINK_SOUND_FM_CHIP && newType != OSTLINK_SOUND_FM_CHIP) {
        if (users == 1)
            chip.ResetChip();
        else
            chip.SilenceVoice(voice);
    }
    return newType;
}

bool SoundTypeFits(int type, int interfaceType) {
    return type == OSTLINK_SOUND_NONE || type == OSTLINK_SOUND_FM_CHIP ||
           (type == OSTLINK_SOUND_BOX && BoxInterface(interfaceType));
}

bool SwitchTypeFits(int type, int interfaceType) {
    return type == OSTLINK_SWITCH_NONE ||
           (type == OSTLINK_SWITCH_BREAK && interfaceType == OSTLINK_INTERFACE_VARNEL) ||
           (type == OSTLINK_SWITCH_BOX && BoxInterface(interfaceType));
}

}  // namespace

extern "C" {

int RefreshInterface(CommChannelInfo* info) {
    CommChannelSlot* slot = EnterChannelSlot(info);
    return slot ? Refresh(info, *slot) : -1;
}

int TurnOnInterfaceSound(CommChannelInfo* info) {
    CommChannelSlot* slot = EnterChannelSlot(info);
    return slot ? Change(info, *slot, slot->sound.on, 1, SoundEnabled) : -1;
}

int TurnOffInterfaceSound(CommChannelInfo* info) {
    CommChannelSlot* slot = EnterChannelSlot(info);
    return slot ? Change(info, *slot, slot->sound.on, 0, SoundEnabled) : -1;
}

int EnableInterfaceSound(CommChannelInfo* info) {
    CommChannelSlot* slot = EnterChannelSlot(info);
    return slot ? Change(info, *slot, slot->sound.enabled, 1, Always) : -1;
}

int DisableInterfaceSound(CommChannelInfo* info) {
    CommChannelSlot* slot = EnterChannelSlot(info);
    return slot ? Change(info, *slot, slot->sound.enabled, 0, Always) : -1;
}

int SetInterfaceSoundTone(CommChannelInfo* info, int tone) {
    CommChannelSlot* slot = EnterChannelSlot(info);
    return slot ? Change(info, *slot, slot->sound.tone, ClampTone(tone), SoundEnabled) : -1;
}

int GetInterfaceSoundTone(CommChannelInfo* info, int* tone) {
    CommChannelSlot* slot = EnterChannelSlot(info);
    if (!slot)
        return -1;
    if (!tone)
        return Fail(info, COMM_ERR_INVALID_ARGUMENT);
    *tone = slot->sound.tone;
    return 0;
}

int SetInterfaceSoundLevel(CommChannelInfo* info, int level) {
    CommChannelSlot* slot = EnterChannelSlot(info);
    return slot ? Change(info, *slot, slot->sound.level, ClampLevel(level), SoundEnabled) : -1;
}

int GetInterfaceSoundLevel(CommChannelInfo* info, int* level) {
    CommChannelSlot* slot = EnterChannelSlot(info);
    if (!slot)
        return -1;
    if (!level)
        return Fail(info, COMM_ERR_INVALID_ARGUMENT);
    *level = slot->sound.level;
    return 0;
}

int IsInterfaceSoundOn(CommChannelInfo* info) {
    CommChannelSlot* slot = EnterChannelSlot(info);
    return slot ? slot->sound.on : 0;
}

int IsInterfaceSoundEnabled(CommChannelInfo* info) {
    CommChannelSlot* slot = EnterChannelSlot(info);
    return slot ? slot->sound.enabled : 0;
}

int CloseInterfaceSwitch(CommChannelInfo* info) {
    CommChannelSlot* slot = EnterChannelSlot(info);
    return slot ? Change(info, *slot, slot->switchState.closed, 1, SwitchEnabled) : -1;
}

int OpenInterfaceSwitch(CommChannelInfo* info) {
    CommChannelSlot* slot = EnterChannelSlot(info);
    return slot ? Change(info, *slot, slot->switchState.closed, 0, SwitchEnabled) : -1;
}

int TurnOnInterfaceSwitch(CommChannelInfo* info) {
    CommChannelSlot* slot = EnterChannelSlot(info);
    if (!slot)
        return -1;
    return Change(info, *slot, slot->switchState.closed, ClosedFor(1, slot->switchState.polarity),
                  SwitchEnabled);
}

int TurnOffInterfaceSwitch(CommChannelInfo* info) {
    CommChannelSlot* slot = EnterChannelSlot(info);
    if (!slot)
        return -1;
    return Change(info, *slot, slot->switchState.closed, ClosedFor(0, slot->switchState.polarity),
                  SwitchEnabled);
}

int EnableInterfaceSwitch(CommChannelInfo* info) {
    CommChannelSlot* slot = EnterChannelSlot(info);
    return slot ? Change(info, *slot, slot->switchState.enabled, 1, Always) : -1;
}

int DisableInterfaceSwitch(CommChannelInfo* info) {
    CommChannelSlot* slot = EnterChannelSlot(info);
    return slot ? Change(info, *slot, slot->switchState.enabled, 0, Always) : -1;
}

int SetInterfaceSwitchPolarity(CommChannelInfo* info, int polarity) {
    CommChannelSlot* slot = EnterChannelSlot(info);
    return slot ? Change(info, *slot, slot->switchState.polarity, polarity, SwitchEnabled) : -1;
}

int GetInterfaceSwitchPolarity(CommChannelInfo* info, int* polarity) {
    CommChannelSlot* slot = EnterChannelSlot(info);
    if (!slot)
        return -1;
    if (!polarity)
        return Fail(info, COMM_ERR_INVALID_ARGUMENT);
    *polarity = slot->switchState.polarity;
    return 0;
}

int IsInterfaceSwitchClosed(CommChannelInfo* info) {
    CommChannelSlot* slot = EnterChannelSlot(info);
    return slot ? slot->switchState.closed : 0;
}

int IsInterfaceSwitchOn(CommChannelInfo* info) {
    if (!IsValidRecord(info))
        return 0;
    CommChannelSlot* slot = EnterChannelSlot(info);
    return slot ? SwitchOn(slot->switchState) : -1;
}

int IsInterfaceSwitchEnabled(CommChannelInfo* info) {
    CommChannelSlot* slot = EnterChannelSlot(info);
    return slot ? slot->switchState.enabled : 0;
}

int SetInterfaceSoundState(CommChannelInfo* info, const InterfaceSoundState* state) {
    CommChannelSlot* slot = EnterChannelSlot(info);
    if (!slot)
        return -1;
    if (!state || state->size != INTERFACE_SOUND_STATE_SIZE ||
        !SoundTypeFits(state->type, info->interfaceType))
        return Fail(info, COMM_ERR_INVALID_ARGUMENT);

    const int tone = ClampTone(state->tone);
    const int level = ClampLevel(state->level);
    const int type = ShareChip(info, *slot, *state);
    InterfaceSoundSlot& sound = slot->sound;
    const bool changed = type != sound.type || state->enabled != sound.enabled || state->on != sound.on ||
                         tone != sound.tone || level != sound.level;

    // Sound that goes away is silenced first, through the output it had.
    if (type == OSTLINK_SOUND_NONE && sound.on && TurnOffInterfaceSound(info) != 0) {
        sound = {type, state->enabled, state->on, tone, level};
        return -1;
    }
    sound = {type, state->enabled, state->on, tone, level};
    return type != OSTLINK_SOUND_NONE && changed ? Refresh(info, *slot) : 0;
}

int GetInterfaceSoundState(CommChannelInfo* info, InterfaceSoundState* state) {
    CommChannelSlot* slot = EnterChannelSlot(info);
    if (!slot)
        return -1;
    if (!state || state->size != INTERFACE_SOUND_STATE_SIZE)
        return Fail(info, COMM_ERR_INVALID_ARGUMENT);
    const InterfaceSoundSlot& sound = slot->sound;
    const bool chip = sound.type == OSTLINK_SOUND_FM_CHIP;
    *state = {INTERFACE_SOUND_STATE_SIZE, sound.type, sound.enabled, sound.on, sound.tone, sound.level,
              chip ? TheFmChip().Port() : -1, chip ? TheFmChip().Type() : 0};
    return 0;
}

int SetInterfaceSwitchState(CommChannelInfo* info, const InterfaceSwitchState* state) {
    CommChannelSlot* slot = EnterChannelSlot(info);
    if (!slot)
        return -1;
    if (!state || state->size != INTERFACE_SWITCH_STATE_SIZE ||
        !SwitchTypeFits(state->type, info->interfaceType))
        return Fail(info, COMM_ERR_INVALID_ARGUMENT);

    InterfaceSwitchSlot& sw = slot->switchState;
    const int closed = ClosedFor(state->on, state->polarity);
    const bool changed = state->type != sw.type || state->enabled != sw.enabled || closed != sw.closed ||
                         state->polarity != sw.polarity;

    // A switch that goes away is opened first, through the box it was on.
    if (state->type == OSTLINK_SWITCH_NONE && sw.closed && OpenInterfaceSwitch(info) != 0) {
        sw = {state->type, state->enabled, closed, state->polarity};
        return -1;
    }
    sw = {state->type, state->enabled, closed, state->polarity};
    return state->type != OSTLINK_SWITCH_NONE && changed ? Refresh(info, *slot) : 0;
}

int GetInterfaceSwitchState(CommChannelInfo* info, InterfaceSwitchState* state) {
    CommChannelSlot* slot = EnterChannelSlot(info);
    if (!slot)
        return -1;
    if (!state || state->size != INTERFACE_SWITCH_STATE_SIZE)
        return Fail(info, COMM_ERR_INVALID_ARGUMENT);
    const InterfaceSwitchSlot& sw = slot->switchState;
    *state = {INTERFACE_SWITCH_STATE_SIZE, sw.type, sw.enabled, SwitchOn(sw), sw.polarity};
    return 0;
}

}  // extern "C"
