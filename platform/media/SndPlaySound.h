// sndPlaySound: the simple sound call of the system - play the sound file a path
// names, for instance an item's audio file, on the installed wave output device
// (AudioDevice.h), through the same player as every other sound.
//
// Contract:
//  - One sound at a time in the process: every call first stops the sound the
//    last call started and waits for it to end. A null name only stops it.
//  - The file is read only when it is a regular file (never a FIFO or a device,
//    the open never blocks) of at most kMaxSoundFileSize bytes, and played when
//    libsndfile reads it as a sound. A file that is missing, unreadable, of
//    another kind, too large or no sound plays nothing and answers false; no
//    default sound stands in for it (SND_NODEFAULT holds always) and nothing is
//    ever shown.
//  - SND_ASYNC answers as soon as the sound has started; without it the call
//    returns when the sound has ended, true when it played to its end.
//  - Safe to call from any thread. A sound still playing when the process ends
//    is stopped.
#pragma once

#include "platform/base/Types.h"

#include <cstddef>

constexpr UINT SND_SYNC = 0x0000;
constexpr UINT SND_ASYNC = 0x0001;
constexpr UINT SND_NODEFAULT = 0x0002;

// Far above any sound file a user attaches to an item.
inline constexpr std::size_t kMaxSoundFileSize = 64u * 1024u * 1024u;

bool sndPlaySound(const char* soundName, UINT flags);
