// The monitor's texts: numbers typed in its dialogs, the status, copyright and
// about texts, and the error line.
//
// Numbers typed in a dialog are read as the leading number of the text (blanks
// and a sign allowed before it): decimal, or hexadecimal after "0x" or "0X". A
// leading zero does not make a number octal ("010" is ten). A text without a
// number reads as 0; a number beyond the range of int is held at its end.
#pragma once

#include "serial_encoder/Ostlink.h"

#include <string>

namespace ostwatch {

int ParseDialogNumber(const std::string& text);

// The sound dialog's fields. The tone is held within 600-8000 Hz; the level is
// at most 100 (the library keeps it at 0 or more).
int ToneOfText(const std::string& text);
int LevelOfText(const std::string& text);
// The chip port: -1 (find it) for a text beginning with "Auto" in any case, else
// the number in the text.
int ChipPortOfText(const std::string& text);
// The chip type: 0 (find it) for "Auto...", else the number after the three
// letters of "OPL"; false for a shorter text, which names no chip type.
bool ChipTypeOfText(const std::string& text, int* chipType);
// The texts the chip lists show for a known port ("0x388") and type ("OPL3").
std::string ChipPortText(int port);
std::string ChipTypeText(int chipType);

// Ring sizes the buffer-size dialog takes.
inline constexpr int kMinBufferSize = 1024;
inline constexpr int kMaxBufferSize = 32767;
inline constexpr int kDefaultBufferSize = 4096;

// The FIFO levels 0-3 as the FIFO dialog lists them; empty for another level.
inline constexpr int kFifoLevelCount = 4;
std::string FifoLevelText(int level);

std::string EncoderName(int encoderType);
// The status text; a known `device` of the chosen port follows its number.
std::string StatusText(const CommChannelInfo& info, const std::string& device = {});

inline constexpr const char* kNoCopyrightYet = "Copyright not yet fully received.";

// The about box's text for a library version (major in the low 16 bits, minor
// in the high 16).
std::string AboutText(int libraryVersion);

// The library's text of an error, on one line; empty for a kind it has no text for.
std::string ErrorLineText(int kind, int code);
// The error line when the port can no longer be read and is closed: the library's
// text, what the system's error number means, and what to do.
std::string PortLostText(int code);

}  // namespace ostwatch
