// The version text a program or shared library of the system carries in its own
// bytes, for the about box's file list (platform/ui/FileVersion.h reads it back).
#pragma once

// Places the version text `text` (a string literal) into the binary being built.
// Use once per program or shared library, in a source file it always links.
#define TOVRIC_FILE_VERSION(text) \
    [[gnu::used]] static const char kTovricFileVersionMark[] = "\nTovricFileVersion=" text "\n"
