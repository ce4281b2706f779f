// A bounded run of the fuzz entry without libFuzzer: every corpus file is
// replayed, then `-runs=N` inputs are made by mutating corpus files (bit flips,
// random bytes, inserted, deleted and repeated runs, splices of two files) or
// from nothing, with a fixed `-seed=S` so a failure can be repeated. When an
// input makes the program abort, it is written to "crash-input" in the working
// folder first (run with the sanitizers' abort_on_error=1 so that their reports
// end in an abort too; the test does).
//
//   serial_decoder_fuzz [-runs=N] [-seed=S] [-max_len=L] <corpus folder or file>...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Every input goes through Run, which points g_current at it while the fuzz entry runs, so the
// SIGABRT handler OnAbort can save it with SaveCurrentInput before the process dies. main first
// loads all corpus inputs with Collect, whatever the order of the arguments. It then replays each
// one and afterwards feeds Mutate's outputs. All mutation draws from one mt19937 seeded once after
// the replay, so the same seed and corpus give the same sequence of inputs.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Input = std::vector<std::uint8_t>;

// Reads in 4 KiB chunks and returns false only when the file cannot be opened; a read error just
// ends the loop, so the input holds what was read so far.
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

// A path that stat cannot read ends the program with status 2, while a file that cannot be opened
// is skipped. Names starting with '.' are skipped, which also drops "." and "..". Names are sorted
// so the replay order is the same on every run, and a folder that opendir refuses adds nothing.
void Collect(const std::string& path, std::vector<Input>* corpus) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(2);
    }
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

// Set only while Run is inside the fuzz entry; null means an abort outside a run, and then nothing
// is written.
const Input* g_current = nullptr;

// Only async-signal-safe calls: this runs while the program dies.
void SaveCurrentInput() {
    if (!g_current)
        return;
    // O_TRUNC replaces a file left by an earlier crash; a short or failed write is not retried, so
    // the file may hold only part of the input.
    int fd = ::open("crash-input", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    ssize_t written = ::write(fd, g_current->data(), g_current->size());
    (void)written;
    ::close(fd);
}

// After saving, the default action is restored and the signal raised again, so the process still
// ends by SIGABRT as the sanitizers and the test expect.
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

// Seven times in eight it starts from a copy of a corpus input, otherwise from zero bytes of a
// random length 0-255. An empty start grows to two zero bytes, and no mutation below leaves fewer
// than two, so the indexing cases always have a byte to hit.
Input Mutate(const std::vector<Input>& corpus, std::mt19937& rng, std::size_t maxLen) {
    Input input;
    if (!corpus.empty() && rng() % 8 != 0)
        input = corpus[rng() % corpus.size()];
    else
        input.resize(rng() % 256);
    if (input.empty())
        input.resize(2);
    // Guards the modulo: an empty range picks 0 instead of dividing by zero.
    auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
    int mutations = 1 + static_cast<int>(rng() % 8);
    for (int m = 0; m < mutations; ++m) {
        switch (rng() % 7) {
        case 0: input[pick(input.size())] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
        case 1: input[pick(input.size())] = static_cast<std::uint8_t>(rng()); break;
        case 2: {
            std::size_t at = pick(input.size() + 1);
            Input bytes(1 + rng() % 16);
            for (auto& b : bytes)
                b = static_cast<std::uint8_t>(rng());
            input.insert(input.begin() + static_cast<long>(at), bytes.begin(), bytes.end());
            break;
        }
        case 3: {
            std::size_t at = pick(input.size());
            // The length is clipped to the bytes after `at`. The erase is skipped when it would
            // leave fewer than two bytes, the entry's two control bytes.
            std::size_t n = std::min<std::size_t>(1 + rng() % 16, input.size() - at);
            if (input.size() - n >= 2)
                input.erase(input.begin() + static_cast<long>(at), input.begin() + static_cast<long>(at + n));
            break;
        }
        case 4: {
            std::size_t at = pick(input.size());
            std::size_t n = std::min<std::size_t>(1 + rng() % 64, input.size() - at);
            // The run is copied out first because inserting a vector's own range into itself is
            // not allowed; it then goes to a random place, possibly inside itself.
            Input run(input.begin() + static_cast<long>(at), input.begin() + static_cast<long>(at + n));
            input.insert(input.begin() + static_cast<long>(pick(input.size() + 1)), run.begin(), run.end());
            break;
        }
        case 5:
            if (!corpus.empty()) {
                const Input& other = corpus[rng() % corpus.size()];
                std::size_t from = pick(other.size());
                // Keeps a random prefix and appends the tail of another input. pick(size)+2 can be
                // size+1, adding one zero byte; e.g. size 10 and pick 3 keep 5 bytes.
                input.resize(pick(input.size()) + 2);
                input.insert(input.end(), other.begin() + static_cast<long>(from), other.end());
            }
            break;
        // The entry reads byte 0 modulo 3 as the encoder type, so this switches the decoder under
        // the same stream.
        default: input[0] = static_cast<std::uint8_t>(rng()); break;   // another encoder type
        }
    }
    // The cap applies after mutation; a -max_len below 2 gives inputs the entry returns from at
    // once.
    if (input.size() > maxLen)
        input.resize(maxLen);
    return input;
}

}  // namespace

int main(int argc, char** argv) {
    // Installed before the replay so a corpus input that aborts is saved too.
    std::signal(SIGABRT, OnAbort);
    long runs = 0;
    unsigned seed = 1;
    std::size_t maxLen = 4096;
    std::vector<Input> corpus;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // strtol and strtoul read a malformed number as 0; -runs=0, the default, means only the
        // corpus is replayed.
        if (arg.rfind("-runs=", 0) == 0)
            runs = std::strtol(arg.c_str() + 6, nullptr, 10);
        else if (arg.rfind("-seed=", 0) == 0)
            seed = static_cast<unsigned>(std::strtoul(arg.c_str() + 6, nullptr, 10));
        else if (arg.rfind("-max_len=", 0) == 0)
            maxLen = std::strtoul(arg.c_str() + 9, nullptr, 10);
        else
            Collect(arg, &corpus);
    }
    for (const Input& input : corpus)
        Run(input);
    std::mt19937 rng(seed);
    for (long i = 0; i < runs; ++i)
        Run(Mutate(corpus, rng, maxLen));
    // Reached only when no input aborted.
    std::printf("serial_decoder_fuzz: %zu corpus inputs and %ld mutated inputs ran clean\n",
                corpus.size(), runs);
    return 0;
}
