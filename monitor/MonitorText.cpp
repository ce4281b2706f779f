/*
 * Converts between the text in the monitor's dialogs and the values the interface library uses.
 * ParseDialogNumber reads every typed number; the tone, level and chip readers call it and then
 * clamp its result or handle the "Auto" case. The chip-list writers produce the forms ("0x388",
 * "OPL3") that those readers parse back. The status, about and error texts are printed into fixed
 * buffers, so output that is too long is cut at the buffer's size.
 */
#include "monitor/MonitorText.h"

#include "platform/base/Result.h"
#include "platform/base/Strings.h"

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <strings.h>

namespace ostwatch {

namespace {

// strncasecmp stops at the first difference, so a text shorter than four characters, such as "Au",
// never matches.
bool StartsWithAuto(const std::string& text) { return ::strncasecmp(text.c_str(), "Auto", 4) == 0; }

// Returns the digit's value in `base`, or -1; in base 10 the letters a-f are not digits, so "12ab"
// reads as 12.
int Digit(char c, int base) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (base == 16 && std::isxdigit(static_cast<unsigned char>(c)))
        return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
    return -1;
}

__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
    char text[64];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

}  // namespace

int ParseDialogNumber(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int base = 10;
    // The text is read as hex only when a hex digit follows the prefix: "0x" alone or "0xg" reads
    // as decimal 0, stopping at the x.
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        i + 2 < text.size() && Digit(text[i + 2], 16) >= 0) {
        base = 16;
        i += 2;
    }
    long long value = 0;
    for (int d; i < text.size() && (d = Digit(text[i], base)) >= 0; ++i) {
        value = value * base + d;
        // The value is held at INT_MAX + 1 so it cannot overflow and a negative number can still
        // reach INT_MIN: "-0x80000000" gives -2147483648, while "2147483648" or more comes back
        // below as INT_MAX.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<int>(value);
}

int ToneOfText(const std::string& text) {
    const int tone = ParseDialogNumber(text);
    return tone > 8000 ? 8000 : tone < 600 ? 600 : tone;
}

int LevelOfText(const std::string& text) {
    const int level = ParseDialogNumber(text);
    return level > 100 ? 100 : level;
}

int ChipPortOfText(const std::string& text) { return StartsWithAuto(text) ? -1 : ParseDialogNumber(text); }

bool ChipTypeOfText(const std::string& text, int* chipType) {
    if (StartsWithAuto(text)) {
        *chipType = 0;
        return true;
    }
    // Everything after the first three characters is read, whatever those characters are: "OPL3"
    // gives 3, and a text of exactly three characters gives 0.
    if (text.size() < 3)
        return false;
    *chipType = ParseDialogNumber(text.substr(3));
    return true;
}

// %03x pads to three hex digits: 0x388 shows as "0x388" and 8 as "0x008".
std::string ChipPortText(int port) { return Format("0x%03x", port); }

std::string ChipTypeText(int chipType) { return Format("OPL%d", chipType); }

std::string FifoLevelText(int level) {
    static const char* const kLevels[kFifoLevelCount] = {"1 byte (disabled)", "4 bytes", "8 bytes", "14 bytes"};
    return level >= 0 && level < kFifoLevelCount ? kLevels[level] : "";
}

std::string EncoderName(int encoderType) {
    return encoderType == OSTLINK_ENCODER_OSTRAND_PLUS ? "Ostrand+"
           : encoderType == OSTLINK_ENCODER_OSTRAND    ? "Ostrand"
                                                       : "Ostrand/7QZ";
}

std::string StatusText(const CommChannelInfo& info, const std::string& device) {
    const bool port = info.comNumber != 0;
    const unsigned baud = static_cast<unsigned>(info.baudRate);
    // The record keeps -1 for a base address or interrupt nobody has set.
    const std::string base = port && info.portBase != -1 ? Format("%xh", info.portBase) : "N/A";
    const std::string irq = port && info.irq != -1 ? Format("IRQ %d", info.irq) : "N/A";
    char text[512];
    // The baud rate is shown in thousands with one truncated decimal: 19200 gives "19.2 KBaud".
    // The temporary COM string lives until the end of this statement, so its c_str stays valid.
    std::snprintf(text, sizeof text,
                  "Encoder Type = %s\nBaud Rate = %u.%u KBaud\nComm. Port = %s\nBuffer Size = %u bytes\n"
                  "FIFO Level = %s\nPort Base Address = %s\nInterrupt Request No. = %s",
                  EncoderName(info.encoderType).c_str(), baud / 1000, baud % 1000 / 100,
                  port ? (Format("COM %d", info.comNumber) + (device.empty() ? "" : " (" + device + ")")).c_str()
                       : "None",
                  static_cast<unsigned>(info.ringBufferSize), FifoLevelText(info.fifoLevel).c_str(), base.c_str(),
                  irq.c_str());
    return text;
}

std::string AboutText(int libraryVersion) {
    const unsigned version = static_cast<unsigned>(libraryVersion);
    char text[160];
    // The low 16 bits are printed as the major number and the high 16 bits as the two-digit minor:
    // 0x00050002 gives "v2.05".
    std::snprintf(text, sizeof text,
                  "Ostrand Windows Monitor Application v3.00\n\nUsing Ostrand Interface Library v%u.%02u.",
                  version & 0xFFFFu, version >> 16);
    return text;
}

std::string ErrorLineText(int kind, int code) {
    char text[257] = {};
    GetCommErrorText(text, sizeof text, kind, code);
    std::string line;
    // A CR LF pair becomes one space, because the CR is skipped and the LF is replaced; a lone CR
    // or LF also becomes a space, so "Failed\r\nRetry" gives "Failed Retry".
    for (const char* c = text; *c; ++c) {
        if (*c == '\r' && c[1] == '\n')
            continue;
        line += *c == '\n' || *c == '\r' ? ' ' : *c;
    }
    return line;
}

std::string PortLostText(int code) {
    std::string line = ErrorLineText(COMM_ERR_READ, 0);
    // Only a positive code is looked up. Its trailing period is dropped so the line can end with "
    // (error 5).". A negative code, or one with no message, gets " Error code = n." instead, and 0
    // adds nothing.
    std::string meaning = code > 0 ? TrimRight(GetSystemMessageText(code)) : std::string();
    if (!meaning.empty() && meaning.back() == '.')
        meaning.pop_back();
    if (!meaning.empty())
        line += " " + meaning + StrFormat(" (error %d).", code);
    else if (code != 0)
        line += StrFormat(" Error code = %d.", code);
    return line + " The port is closed: check the interface and its cable, then choose the port again.";
}

}  // namespace ostwatch
