// The texts of the error kinds, and ShowCommError. The library shows nothing on
// its own: a program that has a user interface hands it a handler
// (SetCommErrorHandler) that puts the text in front of the user; without one the
// text goes to standard error, so it is never lost.
#include "serial_encoder/Ostlink.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Kind k's text is entry k - 1; the assertion below ties the table's length to the last kind, so a
// new kind needs its text here.
const char* const kKindTexts[] = {
    "Invalid comm. channel id.",
    "Allocate comm. channel failure.",
    "Free comm. channel failure.",
    "Failed to open COM port. Check COM port settings.",
    "Build comm. device control block failure.",
    "Set comm. state failure.",
    "Get comm. state failure.",
    "Flush comm. failure.",
    "Set comm. event mask failure.",
    "Get comm. event mask failure.",
    "Enable comm. notification failure.",
    "Disable comm. notification failure.",
    "Escape comm. function failure.",
    "Read comm. failure.",
    "Close comm. failure.",
    "Comm. device error detected.",
    "Comm. checksum error detected.",
    "Comm. buffer overflow detected.",
    "Comm. buffer underflow detected.",
    "Transmit comm. character failure.",
    "Comm. packet is corrupt.",
    "Comm. synchronization failure.",
    "Invalid function argument(s).",
    "Encoder type auto-detect failure.",
    "Set comm. break failure.",
    "Clear comm. break failure.",
    "Invalid comm. device id.",
};
constexpr int kKindCount = static_cast<int>(sizeof(kKindTexts) / sizeof(kKindTexts[0]));
static_assert(kKindCount == COMM_ERR_INVALID_DEVICE);

struct SubText {
    int code;
    const char* text;
};

// The open codes of the older port driver, kept for the callers that still pass them.
const SubText kOpenTexts[] = {
    {-1, "Device Id invalid or unsupported."},
    {-2, "Comm. device already open."},
    {-3, "Comm. device not open."},
    {-4, "Cannot allocate comm. queue(s)."},
    {-5, "Default parameters in error."},
    {-10, "Hardware is not available."},
    {-11, "Specified byte size invalid."},
    {-12, "Device baudrate unsupported."},
};

// Line-error bits, alone or (break with framing) together.
const SubText kDeviceTexts[] = {
    {1, "Receive queue overflow detected."},
    {2, "Hardware overrun error detected."},
    {4, "Hardware parity error detected."},
    {8, "Hardware framing error detected."},
    {16, "Hardware break condition detected."},
    {24, "Hardware break and framing errors detected."},
    {256, "Send queue full; unable to transmit character."},
};

// Linear search; the first entry whose code matches exactly wins, and a code with no entry gives
// the empty text.
template <std::size_t N>
const char* Find(const SubText (&table)[N], int code) {
    for (const auto& entry : table)
        if (entry.code == code)
            return entry.text;
    return "";
}

// Only open and device errors carry texts for their codes; every other kind shows the bare number.
const char* SubTextOf(int kind, int code) {
    if (kind == COMM_ERR_OPEN)
        return Find(kOpenTexts, code);
    if (kind == COMM_ERR_DEVICE)
        return Find(kDeviceTexts, code);
    return "";
}

constexpr int kTextLimit = 256;
constexpr const char* kCaption = "Ostrand Interface Library - Comm. Error";

// One handler and context for the whole process, replaced by each SetCommErrorHandler call.
CommErrorHandler g_handler = nullptr;
void* g_context = nullptr;

}  // namespace

extern "C" {

int GetCommErrorText(char* buffer, int size, int kind, int code) {
    if (!buffer || size < 1)
        return -1;
    // Kinds run from 1 to the table's count; outside that range the buffer is left holding an
    // empty string.
    if (kind < 1 || kind > kKindCount) {
        buffer[0] = '\0';
        return -1;
    }
    const char* main = kKindTexts[kind - 1];
    char text[kTextLimit + 1];
    if (code == 0) {
        std::snprintf(text, sizeof(text), "%s", main);
    } else {
        const char* sub = SubTextOf(kind, code);
        // For example, kind COMM_ERR_OPEN with code -2 gives the open text, a line "Error code =
        // -2:" and then that code's text; a code with no entry ends the line with a period
        // instead.
        std::snprintf(text, sizeof(text), "%s\nError code = %d%s%s", main, code, *sub ? ":\n" : ".", sub);
    }
    // Copies at most min(size, 256) - 1 characters and always terminates: size 10 keeps the first
    // 9, size 1 leaves only the terminator, and a cut text still returns 0.
    const std::size_t room = static_cast<std::size_t>(std::min(size, kTextLimit)) - 1;
    const std::size_t n = std::min(std::strlen(text), room);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return 0;
}

int ShowCommError(int kind, int code) {
    char buffer[kTextLimit];
    // Fails with -1 and shows nothing for a kind outside the table.
    if (GetCommErrorText(buffer, sizeof(buffer), kind, code) != 0)
        return -1;
    std::string text;
    for (const char* p = buffer; *p; ++p) {
        // Drops the carriage return of each CR-LF pair, leaving lone newlines; a CR not followed
        // by LF is kept.
        if (p[0] == '\r' && p[1] == '\n')
            continue;
        text += *p;
    }
    if (g_handler) {
        // The handler gets the text, the caption and the context given to SetCommErrorHandler; the
        // text pointer is valid only during the call.
        g_handler(text.c_str(), kCaption, g_context);
    } else {
        std::fprintf(stderr, "%s: %s\n", kCaption, text.c_str());
        std::fflush(stderr);
    }
    return 0;
}

void SetCommErrorHandler(CommErrorHandler handler, void* context) {
    // Passing a null handler sends later errors back to standard error.
    g_handler = handler;
    g_context = context;
}

}  // extern "C"
