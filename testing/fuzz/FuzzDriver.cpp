// A bounded run of a fuzz entry (LLVMFuzzerTestOneInput) for compilers without
// libFuzzer. Every corpus file is replayed, then `-runs=N` inputs are made by
// mutating corpus files (bit flips, random bytes, inserted, deleted and repeated
// runs, splices of two files, dictionary entries put in anywhere, cuts at any
// length) or from nothing, with a fixed `-seed=S` so a failure can be repeated.
// When an input makes the program abort, it is written to "crash-input" in the
// working folder first (run with the sanitizers' abort_on_error=1 so that their
// reports end in an abort too; the fuzz tests do).
//
//   <program> [-runs=N] [-seed=S] [-max_len=L] [-dict=FILE] <corpus folder or file>...
//
// FILE is a dictionary in libFuzzer's format, so one file serves both: a line
// holds `"text"` or `name="text"` with \\, \" and \xNN escapes; # starts a comment.
#include "platform/base/Strings.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Input = std::vector<std::uint8_t>;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(2);
}

bool ReadInput(const std::string& path, Input* input) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    input->clear();
    std::uint8_t buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
        input->insert(input->end(), buffer, buffer + n);
    std::fclose(f);
    return true;
}

void Collect(const std::string& path, std::vector<Input>* corpus) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        Fail("cannot read " + path);
    if (!S_ISDIR(st.st_mode)) {
        Input input;
        if (ReadInput(path, &input))
            corpus->push_back(std::move(input));
        return;
    }
    DIR* dir = ::opendir(path.c_str());
    std::vector<std::string> names;
    while (dirent* entry = dir ? ::readdir(dir) : nullptr)
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    if (dir)
        ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const auto& name : names)
        Collect(path + "/" + name, corpus);
}

// The quoted text of one dictionary line; false for a malformed line.
bool ParseDictLine(const std::string& line, Input* entry) {
    const std::size_t open = line.find('"');
    const std::size_t close = line.rfind('"');
    if (open == std::string::npos || close <= open)
        return false;
    entry->clear();
    for (std::size_t i = open + 1; i < close; ++i) {
        if (line[i] != '\\') {
            entry->push_back(static_cast<std::uint8_t>(line[i]));
            continue;
        }
        if (++i >= close)
            return false;
        if (line[i] == 'x') {
            const int high = i + 2 < close ? HexDigitValue(line[i + 1]) : -1;
            const int low = high >= 0 ? HexDigitValue(line[i + 2]) : -1;
            if (low < 0)
                return false;
            entry->push_back(static_cast<std::uint8_t>(high * 16 + low));
            i += 2;
        } else {
            entry->push_back(static_cast<std::uint8_t>(line[i]));
        }
    }
    return !entry->empty();
}

std::vector<Input> ReadDictionary(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        Fail("cannot read " + path);
    std::vector<Input> entries;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        Input entry;
        if (!ParseDictLine(line, &entry))
            Fail(path + ":" + std::to_string(number) + ": not a dictionary entry");
        entries.push_back(std::move(entry));
    }
    return entries;
}

const Input* g_current = nullptr;

// Only async-signal-safe calls: this runs while the program dies.
void SaveCurrentInput() {
    if (!g_current)
        return;
    int fd = ::open("crash-input", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    ssize_t written = ::write(fd, g_current->data(), g_current->size());
    (void)written;
    ::close(fd);
}

void OnAbort(int) {
    SaveCurrentInput();
    std::signal(SIGABRT, SIG_DFL);
    std::raise(SIGABRT);
}

void Run(const Input& input) {
    g_current = &input;
    LLVMFuzzerTestOneInput(input.data(), input.size());
    g_current = nullptr;
}

Input Mutate(const std::vector<Input>& corpus, const std::vector<Input>& dictionary, std::mt19937& rng,
             std::size_t maxLen) {
    Input input;
    if (!corpus.empty() && rng() % 8 != 0)
        input = corpus[rng() % corpus.size()];
    else
        input.resize(rng() % 256);
    if (input.empty())
        input.resize(2);
    auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
    auto insertAt = [&](std::size_t at, const Input& bytes) {
        input.insert(input.begin() + static_cast<long>(at), bytes.begin(), bytes.end());
    };
    const int mutations = 1 + static_cast<int>(rng() % 8);
    for (int m = 0; m < mutations; ++m) {
        switch (rng() % 9) {
        case 0: input[pick(input.size())] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
        case 1: input[pick(input.size())] = static_cast<std::uint8_t>(rng()); break;
        case 2: {
            Input bytes(1 + rng() % 16);
            for (auto& b : bytes)
                b = static_cast<std::uint8_t>(rng());
            insertAt(pick(input.size() + 1), bytes);
            break;
        }
        case 3: {
            const std::size_t at = pick(input.size());
            const std::size_t n = std::min<std::size_t>(1 + rng() % 16, input.size() - at);
            if (input.size() - n >= 2)
                input.erase(input.begin() + static_cast<long>(at), input.begin() + static_cast<long>(at + n));
            break;
        }
        case 4: {
            const std::size_t at = pick(input.size());
            const std::size_t n = std::min<std::size_t>(1 + rng() % 64, input.size() - at);
            const Input run(input.begin() + static_cast<long>(at), input.begin() + static_cast<long>(at + n));
            insertAt(pick(input.size() + 1), run);
            break;
        }
        case 5:
            if (!corpus.empty()) {
                const Input& other = corpus[rng() % corpus.size()];
                const std::size_t from = pick(other.size());
                input.resize(pick(input.size()) + 2);
                input.insert(input.end(), other.begin() + static_cast<long>(from), other.end());
            }
            break;
        case 6:
            if (!dictionary.empty())
                insertAt(pick(input.size() + 1), dictionary[rng() % dictionary.size()]);
            break;
        case 7:  // cut off, as a short read or a damaged file is
            input.resize(std::max<std::size_t>(1, pick(input.size() + 1)));
            break;
        default:  // the leading byte often picks a reader or a kind
            input[0] = static_cast<std::uint8_t>(rng());
            break;
        }
    }
    if (input.size() > maxLen)
        input.resize(maxLen);
    return input;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGABRT, OnAbort);
    long runs = 0;
    unsigned seed = 1;
    std::size_t maxLen = 4096;
    std::vector<Input> corpus, dictionary;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("-runs=", 0) == 0)
            runs = std::strtol(arg.c_str() + 6, nullptr, 10);
        else if (arg.rfind("-seed=", 0) == 0)
            seed = static_cast<unsigned>(std::strtoul(arg.c_str() + 6, nullptr, 10));
        else if (arg.rfind("-max_len=", 0) == 0)
            maxLen = std::strtoul(arg.c_str() + 9, nullptr, 10);
        else if (arg.rfind("-dict=", 0) == 0)
            dictionary = ReadDictionary(arg.substr(6));
        else
            Collect(arg, &corpus);
    }
    for (const Input& input : corpus)
        Run(input);
    std::mt19937 rng(seed);
    for (long i = 0; i < runs; ++i)
        Run(Mutate(corpus, dictionary, rng, maxLen));
    const char* slash = std::strrchr(argv[0], '/');
    std::printf("%s: %zu corpus inputs and %ld mutated inputs ran clean\n", slash ? slash + 1 : argv[0],
                corpus.size(), runs);
    return 0;
}
