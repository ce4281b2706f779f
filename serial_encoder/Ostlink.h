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
 * Common rules: every function that takes a CommChannelInfo refuses a null
 * record or one whose size is not 88 with -1 (the yes/no queries: 0) and leaves
 * it untouched. Otherwise it clears errorKind and errorCode on entry and, on
 * failure, stores the kind (COMM_ERR_*) and its code there and returns -1;
 * success is 0. No call waits for the encoder: reads return what has arrived.
 * Callers use the library from one thread.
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
OSTLINK_API int InitComm(CommChannelInfo* info);
OSTLINK_API int ResetComm(CommChannelInfo* info);
OSTLINK_API int ClearComm(CommChannelInfo* info);
OSTLINK_API int IsCommOpen(CommChannelInfo* info);
OSTLINK_API int GetCommEvent(CommChannelInfo* info);
OSTLINK_API int GetCommPacket(CommChannelInfo* info, CommPacketRecord* packet);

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
static_assert(offsetof(CommPacketRecord, channelStatus) == 8 &&
              offsetof(CommPacketRecord, values) == 40 &&
              offsetof(CommPacketRecord, text) == 110 &&
              offsetof(CommPacketRecord, checksumReceived) == 366 &&
              offsetof(CommPacketRecord, checksumComputed) == 367);
#endif

#endif /* OSTLINK_OSTLINK_H */
