// The FM synthesis chip of a PC sound card (the OPL family), as the second tone
// output of the interface: one chip for the whole process, one voice per
// connection (the voice number is the connection's channel id), all through
// direct port input and output (platform/serial/IoPorts.h).
//
// Chip types: 1 and 2 one register bank (a two-operator chip); 3 and 4 a chip
// with a second register bank at port + 2 (enabled through register 5 of that
// bank); 5 and 6 two chips side by side, the second at port + 2. Port -1 and
// type 0 mean "none" or, when asking for a chip, "find it".
//
// Contract:
//  - SelectChip(port, type) resets the current chip, fills what is unknown from
//    the BLASTER variable, looks for the chip (the given port, then the usual
//    ports), works out its type when still unknown, and prepares voices 0-3; 0
//    when found, else -1 with no chip selected.
//  - ResetChip silences and clears the current chip and forgets it; -1 when none.
//  - PrepareVoice/SilenceVoice/SetVoice act on the selected chip (nothing without
//    one). SetVoice's word is the frequency number in bits 0-9 and the block in
//    bits 10-12; level 0-100 sets the carrier's attenuation from 36 (level 0) down
//    to 0 (level 100), in steps that never grow louder as the level falls.
//  - Where the process may not use the ports, nothing is read or written and no
//    chip is ever found. Detection waits through Delay (10 ms per timer pass,
//    plus 20 ms to read the chip's status kind).
// Not locked: callers use the library from one thread.
#pragma once

namespace ostlink {

class CFmChip {
public:
    int Port() const { return m_port; }
    int Type() const { return m_type; }
    bool IsSelected() const { return m_port != -1 && m_type != 0; }

    int SelectChip(int port, int type);
    int ResetChip();
    void PrepareVoice(int voice);
    void SilenceVoice(int voice);
    void SetVoice(int voice, int level, int word, bool keyOn);

private:
    bool TwoBanks() const { return m_type >= 3; }
    bool TwoChips() const { return m_type == 5 || m_type == 6; }
    void WriteChipRegister(int port, int reg, int value);
    int ReadChipStatusKind(int port);
    int DetectChipAt(int port);
    void ParseBlasterVariable();
    int FindChip();

    int m_port = -1;
    int m_type = 0;
};

// The process's chip.
CFmChip& TheFmChip();

// The frequency word SetVoice takes for a tone of 600-8000 Hz: frequency numbers
// 49 to 659 in block 5.
int ChipFrequencyWord(int toneHz);

}  // namespace ostlink
