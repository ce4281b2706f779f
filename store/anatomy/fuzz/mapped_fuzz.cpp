// Fuzz entry for pictures tied to a file (CDib::AttachMapFile, CopyToMapFile) and
// for what another program may do to that file while a picture uses it. The first
// input byte is the scenario, the rest is the file:
//   bits 0-1  what happens to the file after the attach: nothing, cut short,
//             overwritten in place from some point on, removed
//   bit 2     the picture changes a byte of its bits before it lets the file go
//   bits 3-7  where the cut, the overwrite or the changed byte is, in 32nds
// What must hold: AttachMapFile takes exactly the files Read takes, as the same
// picture; whatever then happens to the file, the picture stays that picture and
// draws the same; let go, a changed picture is in the file again whole, and one
// only looked at leaves the file as the other program left it; a copy made with
// CopyToMapFile attaches again as the same picture. A failed check aborts.
#include "platform/ui/Prompter.h"
#include "store/anatomy/Dib.h"
#include "store/anatomy/DibFormat.h"
#include "testing/fuzz/FuzzCheck.h"

#include <QBuffer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Pictures up to this many pixels are drawn; larger ones only read. Drawing itself
// is the bitmap target's: here it only shows the picture unchanged, and large
// pictures would slow every input down.
constexpr std::int64_t kDrawPixels = 1 << 16;

// A folder of the run's own, gone at exit; in memory where the system has such a
// folder, since every write-back syncs its file to disk.
class Scratch {
public:
    Scratch() {
        const char* tmp = std::getenv("TMPDIR");
        const std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : tmp && *tmp ? tmp : "/tmp";
        std::string pattern = base + "/tovric-mapped-fuzz-XXXXXX";
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        m_folder = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    std::string File(const char* name) const { return m_folder + "/" + name; }

private:
    std::string m_folder;
};

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(out.good());
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What another program does to the file: `at` is where it starts.
void ChangeUnderThePicture(const std::string& path, unsigned what, std::size_t at) {
    switch (what) {
    case 1:
        fs::resize_file(path, at);
        break;
    case 2: {
        // The same file (inode) written over, as an editor saving in place does.
        std::FILE* f = std::fopen(path.c_str(), "r+b");
        FUZZ_CHECK(f != nullptr);
        const Bytes spoilt(fs::file_size(path) - at, 0xA5);
        std::fseek(f, static_cast<long>(at), SEEK_SET);
        std::fwrite(spoilt.data(), 1, spoilt.size(), f);
        std::fclose(f);
        break;
    }
    case 3:
        fs::remove(path);
        break;
    default:
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CDismissingPrompter prompter;
    static bool installed = (SetPrompter(&prompter), true);
    static const Scratch scratch;
    (void)installed;
    if (size < 1)
        return 0;
    const unsigned scenario = data[0];
    const Bytes file(data + 1, data + size);
    const std::size_t at = file.size() * (scenario >> 3) / 32;
    const std::string path = scratch.File("picture.bmp");
    WriteFile(path, file);

    CDib read;
    {
        QByteArray bytes(reinterpret_cast<const char*>(file.data()), static_cast<qsizetype>(file.size()));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        read.Read(&buffer);
    }
    CDib dib;
    const bool attached = dib.AttachMapFile(path, false);
    FUZZ_CHECK(attached == read.HasHeader());
    if (!attached) {
        FUZZ_CHECK(!dib.HasHeader());
        return 0;
    }
    const Bytes block = read.GetPictureBlock();
    FUZZ_CHECK(dib.GetPictureBlock() == block);

    ChangeUnderThePicture(path, scenario & 3, at);
    const bool kept = fs::exists(path);
    const Bytes leftBehind = kept ? ReadFile(path) : Bytes();

    FUZZ_CHECK(dib.GetPictureBlock() == block);
    const bool drawn = static_cast<std::int64_t>(dib.GetWidth()) * dib.GetHeight() <= kDrawPixels;
    if (drawn)
        FUZZ_CHECK(dib.CreateBitmap() == read.CreateBitmap());

    Bytes changed = block;
    const bool change = (scenario & 4) != 0;
    if (change) {
        const std::size_t k = at % dib.GetSizeImage();
        dib.GetBits()[k] ^= 0xFF;
        changed[dib.GetSizeHeader() + k] ^= 0xFF;
    }
    dib.DetachMapFile();
    FUZZ_CHECK(!dib.HasHeader());
    if (change) {
        FUZZ_CHECK(dib.AttachMapFile(path, false));
        FUZZ_CHECK(dib.GetPictureBlock() == changed);
    } else {
        FUZZ_CHECK(fs::exists(path) == kept);
        FUZZ_CHECK(!kept || ReadFile(path) == leftBehind);
    }

    // A copy of the picture read from the same bytes attaches as that picture.
    const std::string copy = scratch.File("copy.bmp");
    FUZZ_CHECK(read.CopyToMapFile(copy));
    FUZZ_CHECK(read.GetPictureBlock() == block);
    FUZZ_CHECK(dib.AttachMapFile(copy, false));
    FUZZ_CHECK(dib.GetPictureBlock() == block);
    if (drawn)
        FUZZ_CHECK(dib.CreateBitmap() == read.CreateBitmap());
    return 0;
}
