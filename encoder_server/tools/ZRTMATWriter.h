// Writes level-5 MAT-files of double matrices in the form the filter-bank reader
// takes: the built-in banks are generated with it at build time, and the tests
// build their bank files with it. Not part of the server.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ZRTMATMatrix {
    std::string name;
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    std::vector<double> values;   // as stored: column by column, rows * columns of them
};

// The whole file: the 128-byte header with `description` (cut to 116 bytes,
// padded with spaces), version 0x0100, "IM", and one matrix element per matrix.
std::vector<std::uint8_t> WriteMATFile(const std::string& description, const std::vector<ZRTMATMatrix>& matrices);

// A bank whose rows, as the reader counts them (from the bottom of the stored
// matrix), are `rows`; every row has the same number of taps.
ZRTMATMatrix MakeFilterBank(const std::string& name, const std::vector<std::vector<double>>& rows);
