// The monitor's texts and its value rows, without a window: numbers typed in the
// dialogs, the status, about and error texts, and what each encoder type's packet
// shows in which field.
#include "monitor/MonitorText.h"
#include "monitor/PacketDisplay.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using namespace ostwatch;

// Dialog numbers read as decimal with leading spaces and zeros skipped, or as hexadecimal after 0x
// in either case. Reading stops at the first other character, text with no digits gives 0, and
// values beyond int are clamped to INT_MAX or INT_MIN.
TEST(MonitorText, DialogNumbersAreDecimalUnlessTheyStartWith0x) {
    const struct { const char* text; int value; } cases[] = {
        {"99999", 99999}, {"0x388", 904}, {"0X388", 904}, {"010", 10}, {"  42", 42}, {"-5", -5},
        {"12abc", 12},    {"abc", 0},     {"", 0},        {"0x", 0},   {"0xg", 0},   {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseDialogNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(MonitorText, SoundFieldsAreHeldToWhatTheLibraryTakes) {
    // Tone is held between 600 and 8000, so 10 becomes 600 and 99999 becomes 8000; level is cut to
    // 100, while 10 stays 10.
    const struct { const char* text; int tone; int level; } cases[] = {
        {"99999", 8000, 100}, {"10", 600, 10}, {"010", 600, 10}, {"600", 600, 100}, {"4000", 4000, 100}, {"-3", 600, -3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToneOfText(c.text), c.tone) << c.text;
        EXPECT_EQ(LevelOfText(c.text), c.level) << c.text;
    }
}

TEST(MonitorText, ChipPortAndTypeReadAutoInAnyCaseAndRefuseAShortType) {
    // Auto in any casing, and Automatic too, gives -1, the auto choice; other texts read as dialog
    // numbers, so 010 is 10.
    const struct { const char* text; int port; } ports[] = {
        {"0x388", 904}, {"auto", -1}, {"AUTO", -1}, {"Auto", -1}, {"Automatic", -1}, {"544", 544}, {"010", 10},
    };
    for (const auto& c : ports)
        EXPECT_EQ(ChipPortOfText(c.text), c.port) << c.text;

    // A type text is taken from OPL3 (3), OPL2 (2), auto in any case, or bare OPL (both 0);
    // shorter texts are refused and leave the out value untouched, here -7.
    const struct { const char* text; bool taken; int type; } types[] = {
        {"OPL3", true, 3}, {"OPL2", true, 2}, {"auto", true, 0}, {"aUtO", true, 0}, {"OPL", true, 0},
        {"OP", false, -7}, {"", false, -7},
    };
    for (const auto& c : types) {
        int type = -7;
        EXPECT_EQ(ChipTypeOfText(c.text, &type), c.taken) << c.text;
        EXPECT_EQ(type, c.type) << c.text;
    }
    EXPECT_EQ(ChipPortText(0x388), "0x388");
    // Ports are written as 0x and three hex digits, so 0x22 gets a leading zero.
    EXPECT_EQ(ChipPortText(0x22), "0x022");
    EXPECT_EQ(ChipTypeText(3), "OPL3");
}

TEST(MonitorText, StatusTextOfAConnection) {
    CommChannelInfo info{};
    info.encoderType = OSTLINK_ENCODER_OSTRAND;
    info.baudRate = 38400;
    info.comNumber = 2;
    info.ringBufferSize = 4096;
    info.fifoLevel = 3;
    info.portBase = 0x2f8;
    info.irq = 3;
    // FIFO level 3 reads as 14 bytes, and the base address is written in lowercase hex followed by
    // h.
    EXPECT_EQ(StatusText(info),
              "Encoder Type = Ostrand\nBaud Rate = 38.4 KBaud\nComm. Port = COM 2\nBuffer Size = 4096 bytes\n"
              "FIFO Level = 14 bytes\nPort Base Address = 2f8h\nInterrupt Request No. = IRQ 3");
    // The device behind the number, where it is known.
    EXPECT_NE(StatusText(info, "/dev/ttyUSB0").find("\nComm. Port = COM 2 (/dev/ttyUSB0)\n"), std::string::npos);

    // COM 0 gives None and makes both base address and IRQ N/A even with a base set; a base of -1
    // with a port makes the base N/A.
    const struct { int encoder; int baud; int com; int base; const char* has; } cases[] = {
        {3, 19200, 0, 0x3f8, "Encoder Type = Ostrand+\nBaud Rate = 19.2 KBaud\nComm. Port = None\n"},
        {1, 19200, 0, 0x3f8, "Port Base Address = N/A\nInterrupt Request No. = N/A"},
        {1, 19200, 1, -1, "Encoder Type = Ostrand/7QZ\n"},
        {1, 19200, 1, -1, "Port Base Address = N/A\n"},
    };
    for (const auto& c : cases) {
        info.encoderType = c.encoder;
        info.baudRate = c.baud;
        info.comNumber = c.com;
        info.portBase = c.base;
        EXPECT_NE(StatusText(info).find(c.has), std::string::npos) << StatusText(info);
    }
    EXPECT_EQ(FifoLevelText(0), "1 byte (disabled)");
    // Level 4 is past the four levels and has no text.
    EXPECT_EQ(FifoLevelText(4), "");
}

TEST(MonitorText, AboutAndErrorTexts) {
    EXPECT_EQ(AboutText(3),
              "Ostrand Windows Monitor Application v3.00\n\nUsing Ostrand Interface Library v3.00.");
    EXPECT_NE(AboutText(0x00050002).find("Library v2.05."), std::string::npos);
    // The about text names the version the library reports, which here is 3.
    EXPECT_EQ(AboutText(GetOstlinkVersion()), AboutText(3));

    EXPECT_EQ(ErrorLineText(COMM_ERR_CHECKSUM, 0), "Comm. checksum error detected.");
    EXPECT_EQ(ErrorLineText(COMM_ERR_OPEN, -2),
              "Failed to open COM port. Check COM port settings. Error code = -2: Comm. device already open.");
    // Kind 0 and an unknown kind such as 28 give no error line.
    EXPECT_EQ(ErrorLineText(0, 0), "");
    EXPECT_EQ(ErrorLineText(28, 0), "");
}

// A port that can no longer be read says what the system's number means, that the
// port is closed and what to do, not a bare number.
TEST(MonitorText, ALostPortSaysWhatHappenedAndWhatToDo) {
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {30, "Read comm. failure. The system cannot read from the specified device (error 30). The port is closed: "
             "check the interface and its cable, then choose the port again."},
        {0, "Read comm. failure. The port is closed: check the interface and its cable, then choose the port again."},
        {99999, "Read comm. failure. Error code = 99999. The port is closed: check the interface and its cable, then "
                "choose the port again."},
    };
    // The system code is explained when known, left out when 0, and printed bare when unknown.
    for (const auto& c : cases)
        EXPECT_EQ(PortLostText(c.code), c.text) << c.code;
}

// Each slot holds 100 plus its index, so a shown text names the slot it came from: 125 is slot 25.
CommPacketRecord Packet(int flags) {
    CommPacketRecord packet{};
    packet.size = COMM_PACKET_RECORD_SIZE;
    packet.status = COMM_PACKET_COMPLETE;
    for (int slot = 0; slot < COMM_VALUE_COUNT; ++slot)
        packet.values[slot] = static_cast<std::int16_t>(100 + slot);
    for (int channel = 0; channel < 8; ++channel)
        packet.channelStatus[channel] = (flags >> (2 * channel)) & 3;
    return packet;
}

// Two status bits a channel, A in bits 0-1.
constexpr int AllChannels(int status) {
    // AllChannels(1) sets 01 in every pair, giving 0x5555.
    int flags = 0;
    for (int channel = 0; channel < 8; ++channel)
        flags |= status << (2 * channel);
    return flags;
}

TEST(PacketDisplay, TheOstrandPlusShowsSlots0And10And20To25) {
    // With every status 1, the currents take slots 26-33 in channel order, the battery takes slot
    // 34, and the tone takes F's slot 23, whose 123 gives 8246.
    PacketTexts texts = DescribePacket(Packet(AllChannels(1)), LayoutForEncoder(OSTLINK_ENCODER_OSTRAND_PLUS));
    const char* voltage[] = {"100", "110", "120", "121", "122", "123", "124", "125"};
    for (std::size_t c = 0; c < 8; ++c) {
        EXPECT_EQ(texts.voltage[c], voltage[c]) << c;
        EXPECT_EQ(texts.current[c], std::to_string(126 + c)) << c;
    }
    EXPECT_EQ(texts.battery, "134");
    EXPECT_EQ(texts.tone, 2 * 123 + 8000);

    // Channel C clear: its fields are empty, and D still shows slot 21.
    texts = DescribePacket(Packet(AllChannels(1) & ~(3 << 4)), LayoutForEncoder(OSTLINK_ENCODER_OSTRAND_PLUS));
    EXPECT_EQ(texts.voltage[2], "");
    EXPECT_EQ(texts.current[2], "");
    EXPECT_EQ(texts.voltage[3], "121");
}

TEST(PacketDisplay, WordFrameEncodersShowSlots0To7AndCurrentsOnlyForStatus1) {
    // Ostrand: statuses A-H 0, 1, 2, 1, 0, 1, 1, 1.
    const int flags = 0 | 1 << 2 | 2 << 4 | 1 << 6 | 0 << 8 | 1 << 10 | 1 << 12 | 1 << 14;
    // Status 2 shows a voltage, being non-zero, but an empty current, not being exactly 1; status
    // 0 empties both.
    PacketTexts texts = DescribePacket(Packet(flags), LayoutForEncoder(OSTLINK_ENCODER_OSTRAND));
    const char* voltage[] = {"", "101", "102", "103", "", "105", "106", "107"};
    const char* current[] = {"", "127", "", "129", "", "131", "132", "133"};
    for (std::size_t c = 0; c < 8; ++c) {
        EXPECT_EQ(texts.voltage[c], voltage[c]) << c;
        EXPECT_EQ(texts.current[c], current[c]) << c;
    }
    EXPECT_EQ(texts.tone, 2 * 105 + 8000);

    // Ostrand/7QZ: A-E status 2, F-H from the first three auxiliary slots; the
    // current fields of A-E are left alone.
    texts = DescribePacket(Packet((AllChannels(2) & ~(3 << 10)) | 1 << 10), LayoutForEncoder(OSTLINK_ENCODER_OSTRAND_7QZ));
    // The 7QZ's currents are nullopt for A-E, not empty, so those fields keep their text.
    for (std::size_t c = 0; c < 5; ++c)
        EXPECT_FALSE(texts.current[c].has_value()) << c;
    EXPECT_EQ(texts.current[5], "126");
    // G has status 2, so its slot 27 is not shown.
    EXPECT_EQ(texts.current[6], "");
    EXPECT_EQ(texts.voltage[4], "104");
}

TEST(PacketDisplay, ToneFollowsChannelFWhateverItsStatus) {
    CommPacketRecord packet = Packet(0);
    // Every status is 0 here; F's word-frame slot 5 holds -4096, giving |2*-4096 + 8000| = 192.
    packet.values[5] = -4096;
    EXPECT_EQ(DescribePacket(packet, LayoutForEncoder(OSTLINK_ENCODER_OSTRAND)).tone, 192);
    // The Ostrand+ reads F from slot 23: 4095 gives 8190 + 8000 = 16190, yet F's voltage stays
    // empty at status 0.
    packet.values[23] = 4095;
    EXPECT_EQ(DescribePacket(packet, LayoutForEncoder(OSTLINK_ENCODER_OSTRAND_PLUS)).tone, 16190);
    EXPECT_EQ(DescribePacket(packet, LayoutForEncoder(OSTLINK_ENCODER_OSTRAND_PLUS)).voltage[5], "");
}

}  // namespace
