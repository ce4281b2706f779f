/* Ostlink: the library through which a program talks to the older serial
 * encoders of the Ostrand family. Plain C functions, exported by name.
 *
 * A caller owns one CommChannelInfo per serial connection: it allocates the
 * record, zeroes it, sets size to 88, calls InitCommInfo (defaults), adjusts the
 * encoder type, interface type, COM number, baud rate or ring size, and opens the
 * connection with InitComm. GetCommPacket then decodes the encoder's stream one
 * packet per call into a CommPacketRecord; ResetComm closes the connection and
 * ResetCommInfo releases the record. The library keeps its own state of each
 * open connection in one of four channel slots shared by the whole process, so
 * at most four connections are open at once.
 *
 * The interface box between encoder and PC has a tone generator and a switch
 * contact; the library keeps the wanted sound and switch state of each
 * connection and sends it to the box with RefreshInterface. The tone can also
 * play on a sound card's FM chip (sound type 2), where the process may use the
 * machine's I/O ports. AutoDetectEncoderType finds the type and line speed of
 * the encoder on a port; GetCommErrorText and ShowCommError give the texts of
 * the error kinds.
 *
 * Common rules: every function that takes a CommChannelInfo refuses a null
 * record or one whose size is not 88 with -1 (the yes/no queries: 0) and leaves
 * it untouched. Otherwise it clears errorKind and errorCode on entry and, on
 * failure, stores the kind (COMM_ERR_*) and its code there and returns -1;
 * success is 0. The calls on a connection (ResetComm, ClearComm, GetCommEvent,
 * GetCommPacket and the interface functions) need the record that opened it:
 * without an open connection, or through a copy of a record kept past its
 * ResetComm, they store kind 1 and return -1 (the yes/no queries return 0,
 * except IsInterfaceSwitchOn: -1) and touch no connection. No call waits for
 * the encoder: reads return what has arrived. Callers use the library from one
 * thread.
 *
 * Both records have binding little-endian layouts; the two block fields hold
 * 32-bit handles of blocks that the library keeps (callers never read them). */
#ifndef OSTLINK_OSTLINK_H
#define OSTLINK_OSTLINK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define OSTLINK_API __attribute__((visibility("default")))

#define COMM_CHANNEL_INFO_SIZE 88
#define COMM_PACKET_RECORD_SIZE 368

/* Encoder types. */
#define OSTLINK_ENCODER_OSTRAND_7QZ 1  /* 3-byte word frames, 12 words */
#define OSTLINK_ENCODER_OSTRAND 2      /* 3-byte word frames, 17 words */
#define OSTLINK_ENCODER_OSTRAND_PLUS 3 /* 7-bit header/data packets */

/* Interface types: the box between encoder and PC. */
#define OSTLINK_INTERFACE_OSTRAND 1
#define OSTLINK_INTERFACE_QUORVANE 2
#define OSTLINK_INTERFACE_VARNEL 3

/* Error kinds (errorKind). */
enum {
    COMM_ERR_NONE = 0,
    COMM_ERR_INVALID_CHANNEL = 1,
    COMM_ERR_ALLOCATE_CHANNEL = 2,
    COMM_ERR_FREE_CHANNEL = 3,
    COMM_ERR_OPEN = 4,
    COMM_ERR_BUILD_DCB = 5,
    COMM_ERR_SET_STATE = 6,
    COMM_ERR_GET_STATE = 7,
    COMM_ERR_FLUSH = 8,
    COMM_ERR_SET_MASK = 9,
    COMM_ERR_GET_MASK = 10,
    COMM_ERR_ENABLE_NOTIFICATION = 11,
    COMM_ERR_DISABLE_NOTIFICATION = 12,
    COMM_ERR_ESCAPE = 13,
    COMM_ERR_READ = 14,
    COMM_ERR_CLOSE = 15,
    COMM_ERR_DEVICE = 16,
    COMM_ERR_CHECKSUM = 17,
    COMM_ERR_OVERFLOW = 18,
    COMM_ERR_UNDERFLOW = 19,
    COMM_ERR_TRANSMIT = 20,
    COMM_ERR_CORRUPT_PACKET = 21,
    COMM_ERR_SYNC = 22,
    COMM_ERR_INVALID_ARGUMENT = 23,
    COMM_ERR_AUTODETECT = 24,
    COMM_ERR_SET_BREAK = 25,
    COMM_ERR_CLEAR_BREAK = 26,
    COMM_ERR_INVALID_DEVICE = 27
};

typedef struct CommChannelInfo {
    int32_t size;             /*  0: must be 88 */
    int32_t encoderType;      /*  4: 1-3, default 3 */
    int32_t interfaceType;    /*  8: 1-3, default 3 */
    int32_t channelId;        /* 12: channel slot 1-4 claimed by InitComm; 0 none */
    int32_t ringBufferSize;   /* 16: receive ring, 1024-32767 bytes; default 4096 */
    int32_t portHandle;       /* 20: open port, -1 when closed */
    int32_t comNumber;        /* 24: 1-99; 0 none */
    int32_t baudRate;         /* 28: default 19200 (38400 the other rate in use) */
    int32_t portBase;         /* 32: kept for callers; default -1 */
    int32_t irq;              /* 36: kept for callers; default -1 */
    int32_t fifoLevel;        /* 40: kept for callers; default 0 */
    uint32_t settingsBlock;   /* 44: handle of the port settings block */
    uint32_t statusBlock;     /* 48: handle of the port status block */
    uint8_t readCompletion[20]; /* 52: caller zeroes it; the library leaves it alone */
    uint32_t eventMask;       /* 72: given to the port at open; default 192 */
    uint32_t eventMaskRead;   /* 76: read back by GetCommEvent */
    int32_t errorKind;        /* 80: COMM_ERR_* */
    int32_t errorCode;        /* 84: system error number, line-error bits or 0 */
} CommChannelInfo;

/* Packet status. */
#define COMM_PACKET_NONE 0       /* no packet */
#define COMM_PACKET_INCOMPLETE 1 /* bytes ran out; the packet goes on next call */
#define COMM_PACKET_CORRUPT 2
#define COMM_PACKET_COMPLETE 3

/* Value slots. Ostrand+: 0-9 channel A, 10-19 channel B, 20-25 channels C-H;
 * word frames: 0-7 channels A-H. Every value is 13-bit (-4096 to 4095). */
#define COMM_VALUE_AUX_FIRST 26 /* 26-33: auxiliary value of channels A-H */
#define COMM_VALUE_BATTERY 34
#define COMM_VALUE_COUNT 35

typedef struct CommPacketRecord {
    int32_t size;              /*   0: 368, set by the caller */
    int32_t status;            /*   4: COMM_PACKET_* */
    int32_t channelStatus[8];  /*   8: channels A-H */
    int16_t values[35];        /*  40 */
    char text[256];            /* 110: the encoder's text, NUL-terminated */
    uint8_t checksumReceived;  /* 366 */
    uint8_t checksumComputed;  /* 367 */
} CommPacketRecord;

OSTLINK_API int InitCommInfo(CommChannelInfo* info);
OSTLINK_API int ResetCommInfo(CommChannelInfo* info);
/* Opens the port and gives the box its starting state: sound of the box (types
 * 1-2) or of the FM chip (type 3; none where no chip is found), enabled, off,
 * 600 Hz, level 100; switch enabled, off, normally open. Once the port is open
 * the result is 0 even when the box could not be told; that failure's kind
 * stays in the record. ResetComm silences the box and opens its switch before
 * it closes the port, which it always does; a failure on the way is -1. */
OSTLINK_API int InitComm(CommChannelInfo* info);
OSTLINK_API int ResetComm(CommChannelInfo* info);
OSTLINK_API int ClearComm(CommChannelInfo* info);
OSTLINK_API int IsCommOpen(CommChannelInfo* info);
OSTLINK_API int GetCommEvent(CommChannelInfo* info);
OSTLINK_API int GetCommPacket(CommChannelInfo* info, CommPacketRecord* packet);

/* Interface box sound and switch. */
#define OSTLINK_SOUND_NONE 0
#define OSTLINK_SOUND_BOX 1     /* the box's tone generator: interface types 1-2 */
#define OSTLINK_SOUND_FM_CHIP 2 /* the sound card's FM chip: any interface type */
#define OSTLINK_SWITCH_NONE 0
#define OSTLINK_SWITCH_BOX 1    /* control byte bit: interface types 1-2 */
#define OSTLINK_SWITCH_BREAK 2  /* the line's break state: interface type 3 */

#define INTERFACE_SOUND_STATE_SIZE 32
#define INTERFACE_SWITCH_STATE_SIZE 20

typedef struct InterfaceSoundState {
    int32_t size;     /*  0: 32 */
    int32_t type;     /*  4: OSTLINK_SOUND_* */
    int32_t enabled;  /*  8 */
    int32_t on;       /* 12 */
    int32_t tone;     /* 16: Hz, kept within 600-8000 */
    int32_t level;    /* 20: kept within 0-100 */
    int32_t chipPort; /* 24: FM chip I/O port; -1: find it */
    int32_t chipType; /* 28: 0: find it; 2 one bank, 3-4 two banks, 5-6 two chips */
} InterfaceSoundState;

typedef struct InterfaceSwitchState {
    int32_t size;     /*  0: 20 */
    int32_t type;     /*  4: OSTLINK_SWITCH_* */
    int32_t enabled;  /*  8 */
    int32_t on;       /* 12: active: closed when normally open, open when normally closed */
    int32_t polarity; /* 16: 0 normally open, 1 normally closed */
} InterfaceSwitchState;

/* Sends the connection's state to the box: for interface types 1-2 two control
 * bytes, 2 ms apart (kind 20 when one cannot be sent); for type 3 the line's
 * break, cleared while the switch is closed (kinds 25 and 26); and for sound
 * type 2 the connection's voice on the FM chip. The setters below end with a
 * refresh when they change something that the box shows, and return its
 * result; a setter that changes nothing returns 0 and sends nothing. */
OSTLINK_API int RefreshInterface(CommChannelInfo* info);
OSTLINK_API int TurnOnInterfaceSound(CommChannelInfo* info);
OSTLINK_API int TurnOffInterfaceSound(CommChannelInfo* info);
OSTLINK_API int EnableInterfaceSound(CommChannelInfo* info);
OSTLINK_API int DisableInterfaceSound(CommChannelInfo* info);
OSTLINK_API int SetInterfaceSoundTone(CommChannelInfo* info, int tone);
OSTLINK_API int GetInterfaceSoundTone(CommChannelInfo* info, int* tone);
OSTLINK_API int SetInterfaceSoundLevel(CommChannelInfo* info, int level);
OSTLINK_API int GetInterfaceSoundLevel(CommChannelInfo* info, int* level);
OSTLINK_API int IsInterfaceSoundOn(CommChannelInfo* info);
OSTLINK_API int IsInterfaceSoundEnabled(CommChannelInfo* info);
OSTLINK_API int CloseInterfaceSwitch(CommChannelInfo* info);
OSTLINK_API int OpenInterfaceSwitch(CommChannelInfo* info);
OSTLINK_API int TurnOnInterfaceSwitch(CommChannelInfo* info);
OSTLINK_API int TurnOffInterfaceSwitch(CommChannelInfo* info);
OSTLINK_API int EnableInterfaceSwitch(CommChannelInfo* info);
OSTLINK_API int DisableInterfaceSwitch(CommChannelInfo* info);
OSTLINK_API int SetInterfaceSwitchPolarity(CommChannelInfo* info, int polarity);
OSTLINK_API int GetInterfaceSwitchPolarity(CommChannelInfo* info, int* polarity);
OSTLINK_API int IsInterfaceSwitchClosed(CommChannelInfo* info);
OSTLINK_API int IsInterfaceSwitchOn(CommChannelInfo* info);
OSTLINK_API int IsInterfaceSwitchEnabled(CommChannelInfo* info);
/* The whole state at once; a state record of another size, or a type the
 * connection's interface cannot have, is kind 23. */
OSTLINK_API int SetInterfaceSoundState(CommChannelInfo* info, const InterfaceSoundState* state);
OSTLINK_API int GetInterfaceSoundState(CommChannelInfo* info, InterfaceSoundState* state);
OSTLINK_API int SetInterfaceSwitchState(CommChannelInfo* info, const InterfaceSwitchState* state);
OSTLINK_API int GetInterfaceSwitchState(CommChannelInfo* info, InterfaceSwitchState* state);

/* Finds the encoder type and line speed of the encoder on the record's port:
 * 19200 then 38400 baud, encoder types 3, 2, 1 at each, up to a second per
 * trial. Found: the record holds them and is open (0). Not found: kind 24 and
 * the record as it was, open again when it had been open (-1). */
OSTLINK_API int AutoDetectEncoderType(CommChannelInfo* info);

/* The text of an error kind and code, cut to size - 1 characters and a NUL;
 * -1 (and an empty text) for a kind outside 1-27. */
OSTLINK_API int GetCommErrorText(char* buffer, int size, int kind, int code);
/* Shows the text of an error kind and code through the program's handler
 * (SetCommErrorHandler), or on standard error without one; 0, or -1 when there
 * is no text. */
OSTLINK_API int ShowCommError(int kind, int code);
typedef void (*CommErrorHandler)(const char* text, const char* caption, void* context);
/* The program's way of showing an error to the user; null: standard error. */
OSTLINK_API void SetCommErrorHandler(CommErrorHandler handler, void* context);

/* Waits at least ms milliseconds on the monotonic clock; returns 0. */
OSTLINK_API int Delay(unsigned int ms);

OSTLINK_API int GetOstlinkVersion(void);
/* The log file "WOSTLINK.LOG" in the application folder: EnableOstlinkLog
 * creates it with a start line the first time (-1 when it cannot, and logging
 * stays off; a link, a FIFO or anything else but a file of its own at that name
 * counts as cannot); a stop line follows when the library is unloaded while
 * logging is on. */
OSTLINK_API int EnableOstlinkLog(void);
OSTLINK_API int DisableOstlinkLog(void);
OSTLINK_API int IsOstlinkLogEnabled(void);

#ifdef __cplusplus
}  /* extern "C" */

#include <cstddef>
static_assert(sizeof(CommChannelInfo) == COMM_CHANNEL_INFO_SIZE);
static_assert(offsetof(CommChannelInfo, ringBufferSize) == 16 &&
              offsetof(CommChannelInfo, settingsBlock) == 44 &&
              offsetof(CommChannelInfo, statusBlock) == 48 &&
              offsetof(CommChannelInfo, readCompletion) == 52 &&
              offsetof(CommChannelInfo, eventMask) == 72 &&
              offsetof(CommChannelInfo, errorKind) == 80 &&
              offsetof(CommChannelInfo, errorCode) == 84);
static_assert(sizeof(CommPacketRecord) == COMM_PACKET_RECORD_SIZE);
static_assert(sizeof(InterfaceSoundState) == INTERFACE_SOUND_STATE_SIZE &&
              offsetof(InterfaceSoundState, chipType) == 28);
static_assert(sizeof(InterfaceSwitchState) == INTERFACE_SWITCH_STATE_SIZE &&
              offsetof(InterfaceSwitchState, polarity) == 16);
static_assert(offsetof(CommPacketRecord, channelStatus) == 8 &&
              offsetof(CommPacketRecord, values) == 40 &&
              offsetof(CommPacketRecord, text) == 110 &&
              offsetof(CommPacketRecord, checksumReceived) == 366 &&
              offsetof(CommPacketRecord, checksumComputed) == 367);
#endif

#endif /* OSTLINK_OSTLINK_H */
