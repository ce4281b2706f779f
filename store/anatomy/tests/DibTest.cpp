/*
 * Checks CDib end to end: the layout and addressing of its bits, writing and reading BMP files and
 * archive records, and the refusal of malformed files by each reader. It also covers turning
 * foreign header kinds into the stored form, palettes, drawing, block copies, run-length encoding
 * and the expansion of stored blocks. Input files come from AnatomyFixture and reach the readers
 * through in-memory QBuffers, files mapped with AttachMapFile, or bare blocks given to
 * AttachMemory and ExpandStoredPicture. Where a reader must fail, a ScriptedPrompter is first told
 * which message box to expect, and the picture is then checked to be empty or unchanged.
 */
#include "store/anatomy/Dib.h"

#include "store/core/ZLibBlock.h"
#include "store/anatomy/tests/AnatomyFixture.h"
#include "testing/ScriptedPrompter.h"
#include "testing/TestEnvironment.h"

#include <filesystem>
#include <QBuffer>
#include <QFile>
#include <QPainter>

#include <cstring>
#include <string>
#include <string_view>
#include <random>

namespace {

using Bytes = std::vector<std::uint8_t>;

// QByteArray's pointer-and-size constructor copies the bytes, so the result does not depend on the
// vector.
QByteArray ToQt(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// The QByteArray is declared before the buffer that points at it, so it outlives the buffer.
bool ReadFromBytes(CDib& dib, const Bytes& bytes) {
    QByteArray data = ToQt(bytes);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return dib.Read(&buffer);
}

// A failed Write counts as a test failure; whatever was written is still returned.
Bytes WriteToBytes(const CDib& dib) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(dib.Write(&buffer));
    return Bytes(data.begin(), data.end());
}

// Takes four bytes per entry. The result is empty when GetColorEntry(0) is null, as it is for
// true-colour pictures.
Bytes Table(const CDib& dib) {
    const std::uint8_t* first = dib.GetColorEntry(0);
    return first ? Bytes(first, first + 4 * dib.GetColorEntries()) : Bytes();
}

// Needs the bits to exist: it copies GetSizeImage bytes from GetBits.
Bytes Bits(const CDib& dib) { return Bytes(dib.GetBits(), dib.GetBits() + dib.GetSizeImage()); }

// Table entries hold blue, green and red in that order.
QRgb TableColor(const CDib& dib, int index) {
    const std::uint8_t* e = dib.GetColorEntry(index);
    return qRgb(e[2], e[1], e[0]);
}

class DibTest : public tovtest::TovricTest {};

// Each row is rounded up to a multiple of 4 bytes. Width 10 at 8 bits is 10 bytes, padded to 12;
// width 33 at 1 bit is 5 bytes, padded to 8; width 7 at 32 bits is exactly 28. The image is three
// such rows.
TEST(DibLayout, RowsArePaddedToWholeWords) {
    struct Case { int width; int bits; DWORD rowSize; } const cases[] = {
        {10, 8, 12}, {1, 1, 4}, {33, 1, 8}, {10, 4, 8}, {3, 24, 12}, {5, 16, 12}, {7, 32, 28}, {4, 8, 4},
    };
    for (const Case& c : cases) {
        CDib dib(QSize(c.width, 3), c.bits);
        EXPECT_EQ(dib.StorageWidth(), c.rowSize) << c.width << "x" << c.bits;
        EXPECT_EQ(dib.GetSizeImage(), c.rowSize * 3) << c.width << "x" << c.bits;
    }
}

// At construction, an 8-bit picture gets a zeroed 256-entry table and a header of 40 + 1024 bytes,
// but it has no bits until CreateSection, and a second CreateSection returns null. A zero or
// negative side, 10^10 pixels, or 7 bits per pixel leaves no header.
TEST(DibLayout, ANewPictureHasAZeroedTableAndBitsOnlyOnceASectionIsMade) {
    CDib dib(QSize(10, 4), 8);
    ASSERT_TRUE(dib.HasHeader());
    EXPECT_EQ(dib.GetColorEntries(), 256);
    EXPECT_EQ(dib.GetInfoHeader().biClrUsed, 256u);
    EXPECT_EQ(dib.GetInfoHeader().biClrImportant, 256u);
    EXPECT_EQ(dib.GetSizeHeader(), 40u + 4 * 256);
    EXPECT_EQ(Table(dib), Bytes(1024, 0));
    EXPECT_EQ(dib.GetBits(), nullptr);

    std::uint8_t* bits = dib.CreateSection();
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(Bits(dib), Bytes(48, 0));
    EXPECT_EQ(dib.CreateSection(), nullptr) << "the bits exist already";

    EXPECT_EQ(CDib(QSize(3, 3), 24).GetColorEntries(), 0);
    for (const QSize& size : {QSize(0, 4), QSize(4, -1), QSize(100000, 100000)})
        EXPECT_FALSE(CDib(size, 8).HasHeader()) << size.width() << "x" << size.height();
    EXPECT_FALSE(CDib(QSize(4, 4), 7).HasHeader());
}

// With 12-byte rows and height 5, the top row y = 0 is storage row 4, 48 bytes in, while (9, 4)
// lies in the first stored row. Out-of-range coordinates, and pictures of fewer than 8 bits, give
// null.
TEST(DibLayout, PixelAddressesCountRowsFromTheTopOfBottomUpBits) {
    CDib dib;
    tovtest::MakePatternPicture(dib, 10, 5, 8);
    ASSERT_EQ(dib.StorageWidth(), 12u);
    std::uint8_t* bits = dib.GetBits();
    EXPECT_EQ(dib.GetPixelAddress(0, 0), bits + 12 * 4) << "the top row is the last one in memory";
    EXPECT_EQ(dib.GetPixelAddress(9, 4), bits + 9);
    EXPECT_EQ(*dib.GetPixelAddress(3, 2), tovtest::PatternIndex(3, 2, 256));
    for (auto [x, y] : {std::pair{-1, 0}, {10, 0}, {0, 5}, {0, -1}})
        EXPECT_EQ(dib.GetPixelAddress(x, y), nullptr) << x << "," << y;

    CDib wide;
    tovtest::MakePatternPicture(wide, 100, 2, 1);
    EXPECT_EQ(wide.GetPixelAddress(99, 0), nullptr) << "only 8-bit pixels have a byte of their own";
}

// Uses 13 x 7 pictures so that the 1-, 4-, 16- and 24-bit rows all need padding.
TEST_F(DibTest, WrittenAndReadBackPicturesAreEqualForEveryBitCount) {
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        CDib original;
        tovtest::MakePatternPicture(original, 13, 7, bits);
        const Bytes file = WriteToBytes(original);
        ASSERT_GE(file.size(), 54u);
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        EXPECT_EQ(std::memcmp(&file[2], "\0\0\0\0", 4), 0) << "the size field is 0";
        // Reads bfOffBits little-endian; the top byte is cast first so shifting it by 24 cannot
        // overflow a signed int. The expected value is 1078 for 8 bits and 54 for 24 bits.
        const std::uint32_t offBits = file[10] | file[11] << 8 | file[12] << 16 | static_cast<std::uint32_t>(file[13]) << 24;
        EXPECT_EQ(offBits, 54u + 4 * static_cast<std::uint32_t>(original.GetColorEntries()));

        CDib copy;
        ASSERT_TRUE(ReadFromBytes(copy, file)) << bits;
        // The whole 40-byte info header must match byte for byte, not only its main fields.
        EXPECT_EQ(std::memcmp(&copy.GetInfoHeader(), &original.GetInfoHeader(), sizeof(BITMAPINFOHEADER)), 0);
        EXPECT_EQ(Table(copy), Table(original)) << bits;
        EXPECT_EQ(Bits(copy), Bits(original)) << bits;
        // The two pictures must also render to equal images, not only hold equal bytes.
        EXPECT_EQ(copy.CreateBitmap(), original.CreateBitmap()) << bits;
    }
}

// The archive form is the BMP file at the archive's place, between other values.
TEST_F(DibTest, ArchivedPicturesComeBackAndAStreamCutShortChangesNothing) {
    CDib original;
    tovtest::MakePatternPicture(original, 13, 7, 8);
    std::string bytes;
    {
        // The picture is stored between two 4-byte integers, so the test can see whether it takes
        // exactly its own bytes.
        CArchive out = CArchive::Storing(bytes);
        out << std::int32_t{7};
        original.Serialize(out);
        out << std::int32_t{9};
        ASSERT_TRUE(out.Ok());
    }
    const Bytes file = WriteToBytes(original);
    // The picture's record starts after the first integer's 4 bytes and equals what Write
    // produces.
    EXPECT_EQ(bytes.substr(4, file.size()), std::string(file.begin(), file.end()));

    CArchive in = CArchive::Loading(bytes);
    std::int32_t before = 0;
    std::int32_t after = 0;
    CDib copy;
    in >> before;
    copy.Serialize(in);
    in >> after;
    ASSERT_TRUE(in.Ok());
    EXPECT_EQ(before, 7);
    EXPECT_EQ(after, 9) << "the picture took exactly its own bytes";
    EXPECT_EQ(std::memcmp(&copy.GetInfoHeader(), &original.GetInfoHeader(), sizeof(BITMAPINFOHEADER)), 0);
    EXPECT_EQ(Table(copy), Table(original));
    EXPECT_EQ(Bits(copy), Bits(original));

    // The cut lengths leave nothing of the picture (4), 20 bytes of it, and all but its last byte.
    for (std::size_t length : {std::size_t{4}, std::size_t{4 + 20}, 4 + file.size() - 1}) {
        SCOPED_TRACE(length);
        tovtest::ScriptedPrompter prompts;
        CDib kept;
        tovtest::MakePatternPicture(kept, 4, 4, 8);
        const Bytes bitsBefore = Bits(kept);
        CArchive cut = CArchive::Loading(std::string_view(bytes).substr(0, length), 4);
        // Each cut stream must show the read-error box, set genericException, and leave the 4 x 4
        // picture's size and bits as they were.
        prompts.ExpectMessageBox(IDOK, "Read error");
        kept.Serialize(cut);
        EXPECT_EQ(cut.GetError(), CArchive::genericException);
        EXPECT_EQ(kept.GetWidth(), 4);
        EXPECT_EQ(Bits(kept), bitsBefore) << "a refused stream leaves the picture as it was";
    }

    // A picture without bits has no archive form.
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "write error");
    std::string none;
    CArchive out = CArchive::Storing(none);
    // A default CDib has no bits, so Serialize writes nothing and reports a write error.
    CDib empty;
    empty.Serialize(out);
    EXPECT_EQ(out.GetError(), CArchive::genericException);
    EXPECT_TRUE(none.empty());
}

TEST_F(DibTest, ReadTakesTheBitsWhereTheOffsetSays) {
    tovtest::BitmapFileSpec spec;
    // Puts 37 filler bytes between the table and the bits. The bits come out right only if the
    // reader follows bfOffBits instead of assuming the bits follow the table.
    spec.gap = 37;
    CDib dib;
    ASSERT_TRUE(ReadFromBytes(dib, tovtest::MakeBitmapFile(spec)));
    CDib expected;
    tovtest::MakePatternPicture(expected, spec.width, spec.height, 8);
    EXPECT_EQ(Bits(dib), Bits(expected));

    // The same file through a file on disk and a mapping.
    const std::string path = AppFile("gap.bmp");
    // The same bytes read through a mapped file must give the same bits.
    const Bytes file = tovtest::MakeBitmapFile(spec);
    tovtest::WriteFile(path, std::string(file.begin(), file.end()));
    CDib mapped;
    ASSERT_TRUE(mapped.AttachMapFile(path, true));
    EXPECT_EQ(Bits(mapped), Bits(expected));
}

// Each case breaks one promise of a sound 8-bit 10 x 6 file.
struct Malformed {
    // The name is used in the trace and, in the test, to skip the cases whose name starts with
    // "offset".
    const char* name;
    // Changes a fresh copy of the default file in place.
    void (*spoil)(Bytes& file);
};

// Every case starts from MakeBitmapFile({}): 10 x 6 at 8 bits, 256 entries, bits at 1078, 72 bytes
// of bits and 1150 bytes in all. The resizes cut it inside the file header (10), the info header
// (30) and the table (554). Sides are poked as two's complement, so 0xFFFFFFF6 is -10 and
// 0x80000000 is the lowest int32.
const Malformed kMalformed[] = {
    {"not BM", [](Bytes& f) { f[0] = 'P'; }},
    {"file header cut", [](Bytes& f) { f.resize(10); }},
    {"info header cut", [](Bytes& f) { f.resize(30); }},
    {"header size 12", [](Bytes& f) { tovtest::Poke32(f, tovtest::kOffBiSize, 12); }},
    {"header size 108", [](Bytes& f) { tovtest::Poke32(f, tovtest::kOffBiSize, 108); }},
    {"width 0", [](Bytes& f) { tovtest::Poke32(f, tovtest::kOffBiWidth, 0); }},
    {"width negative", [](Bytes& f) { tovtest::Poke32(f, tovtest::kOffBiWidth, 0xFFFFFFF6u); }},
    {"height 0", [](Bytes& f) { tovtest::Poke32(f, tovtest::kOffBiHeight, 0); }},
    {"height the lowest", [](Bytes& f) { tovtest::Poke32(f, tovtest::kOffBiHeight, 0x80000000u); }},
    {"two planes", [](Bytes& f) { tovtest::Poke16(f, tovtest::kOffBiPlanes, 2); }},
    {"7 bits", [](Bytes& f) { tovtest::Poke16(f, tovtest::kOffBiBitCount, 7); }},
    {"0 bits", [](Bytes& f) { tovtest::Poke16(f, tovtest::kOffBiBitCount, 0); }},
    {"RLE4 on 8 bits", [](Bytes& f) { tovtest::Poke32(f, tovtest::kOffBiCompression, BI_RLE4); }},
    {"bit fields", [](Bytes& f) { tovtest::Poke32(f, tovtest::kOffBiCompression, 3); }},
    {"unknown compression", [](Bytes& f) { tovtest::Poke32(f, tovtest::kOffBiCompression, 0x10000); }},
    {"257 colours", [](Bytes& f) { tovtest::Poke32(f, tovtest::kOffBiClrUsed, 257); }},
    {"4 billion colours", [](Bytes& f) { tovtest::Poke32(f, tovtest::kOffBiClrUsed, 0xFFFFFFFFu); }},
    {"offset below 54", [](Bytes& f) { tovtest::Poke32(f, tovtest::kOffBfOffBits, 20); }},
    {"offset inside the table", [](Bytes& f) { tovtest::Poke32(f, tovtest::kOffBfOffBits, 54 + 100); }},
    {"offset past the end", [](Bytes& f) { tovtest::Poke32(f, tovtest::kOffBfOffBits, 0x7FFFFFF0u); }},
    {"image size below the rows", [](Bytes& f) { tovtest::Poke32(f, tovtest::kOffBiSizeImage, 10); }},
    {"image size past the end", [](Bytes& f) { tovtest::Poke32(f, tovtest::kOffBiSizeImage, 0xFFFFFFF0u); }},
    {"bits cut short", [](Bytes& f) { f.resize(f.size() - 1); }},
    {"table cut short", [](Bytes& f) { f.resize(54 + 500); }},
    {"rows overflow 32 bits", [](Bytes& f) {
         // Row size times height no longer fits in 32 bits.
         tovtest::Poke32(f, tovtest::kOffBiWidth, 0x7FFFFFFF);
         tovtest::Poke32(f, tovtest::kOffBiHeight, 0x7FFFFFFF);
     }},
    {"too many pixels", [](Bytes& f) {
         // 65536 x 65536 is 2^32 pixels.
         tovtest::Poke32(f, tovtest::kOffBiWidth, 65536);
         tovtest::Poke32(f, tovtest::kOffBiHeight, 65536);
     }},
    {"RLE8 whose size promises more than there is", [](Bytes& f) {
         // The run-length stream claims 100000 bytes, far more than the 72 that follow the offset.
         tovtest::Poke32(f, tovtest::kOffBiCompression, BI_RLE8);
         tovtest::Poke32(f, tovtest::kOffBiSizeImage, 100000);
     }},
};

// Each malformed file is offered to Read, ReadSection and AttachMapFile, and without its file
// header to AttachMemory and ExpandStoredPicture; all of them must refuse it.
TEST_F(DibTest, MalformedFilesAreRefusedByEveryReader) {
    for (const Malformed& c : kMalformed) {
        SCOPED_TRACE(c.name);
        Bytes file = tovtest::MakeBitmapFile({});
        c.spoil(file);

        tovtest::ScriptedPrompter prompts;
        CDib dib;
        // Read must clear this picture when it refuses the file, not keep the old one.
        tovtest::MakePatternPicture(dib, 4, 4);   // a picture that must go
        prompts.ExpectMessageBox(IDOK, "Read error");
        EXPECT_FALSE(ReadFromBytes(dib, file));
        EXPECT_FALSE(dib.HasHeader()) << "the picture is left empty";

        QByteArray data = ToQt(file);
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        prompts.ExpectMessageBox(IDOK, "ReadSection error");
        EXPECT_FALSE(dib.ReadSection(&buffer));

        const std::string path = AppFile("bad.bmp");
        tovtest::WriteFile(path, std::string(file.begin(), file.end()));
        // Chooses the expected message in order: an empty file, then one shorter than 14 bytes or
        // not starting with 'B', then everything else. "file header cut" (10 bytes) and "not BM"
        // get the second message.
        const bool tooShortToMap = file.empty();
        const bool wrongType = file.size() < 2 || file[0] != 'B' || file.size() < 14;
        prompts.ExpectMessageBox(IDOK, tooShortToMap ? "Empty bitmap file"
                                       : wrongType   ? "Invalid bitmap file"
                                                     : "AttachMemory error");
        EXPECT_FALSE(dib.AttachMapFile(path, false));
        EXPECT_FALSE(dib.HasHeader());

        // The same bytes without the file header, as a block in memory and stored.
        if (file.size() > kFileHeaderSize && file[0] == 'B') {
            const Bytes block(file.begin() + kFileHeaderSize, file.end());
            // rfind at position 0 tests for a prefix. The offset cases are skipped because
            // bfOffBits lives in the dropped file header, which leaves their block unspoiled.
            const bool offsetOnly = std::string(c.name).rfind("offset", 0) == 0;
            if (!offsetOnly) {
                prompts.ExpectMessageBox(IDOK, "AttachMemory error");
                EXPECT_FALSE(dib.AttachMemory(block));
                Bytes out;
                // Even when compressed correctly and given its exact size, the spoiled block must
                // not expand, and out must stay empty.
                EXPECT_NE(ExpandStoredPicture(tovtest::CompressedBlock(block).data(),
                                              tovtest::CompressedBlock(block).size(),
                                              static_cast<std::int64_t>(block.size()), out),
                          DibError::None);
                EXPECT_TRUE(out.empty());
            }
        }
    }
}

// BMP files as Windows and common tools write them - every info header, rows
// either way, bit-field pixels - are read by every file reader into the stored
// form: a 40-byte header, bottom-up rows, plain pixels, the same colours.
TEST_F(DibTest, EveryHeaderKindAndRowOrderIsReadIntoTheStoredForm) {
    using tovtest::BitmapPixels;
    // storedBits is what each kind becomes once read: Fields565 and Fields32Swapped become 24
    // bits, Fields555 stays at 16, and Fields32Alpha stays at 32.
    const struct {
        BitmapPixels pixels;
        int storedBits;
    } kinds[] = {
        {BitmapPixels::Indexed8, 8},       {BitmapPixels::Rgb24, 24},         {BitmapPixels::Rgb32, 32},
        {BitmapPixels::Fields555, 16},     {BitmapPixels::Fields565, 24},     {BitmapPixels::Fields32Alpha, 32},
        {BitmapPixels::Fields32Swapped, 24},
    };
    // The image every reader's result must render to: each OtherBitmapColor pixel with full alpha.
    QImage expected(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            expected.setPixel(x, y, 0xFF000000u | tovtest::OtherBitmapColor(x, y));
    // 5 header sizes x 2 row orders x 7 kinds gives 70 files.
    for (const std::uint32_t headerSize : {40u, 52u, 56u, 108u, 124u}) {
        for (const bool topDown : {false, true}) {
            for (const auto& kind : kinds) {
                SCOPED_TRACE(std::to_string(headerSize) + (topDown ? " top-down " : " bottom-up ") +
                             std::to_string(static_cast<int>(kind.pixels)));
                // The aggregate order is headerSize, topDown, pixels; width 5 and height 3 keep
                // their defaults.
                const Bytes file = tovtest::MakeOtherBitmapFile({headerSize, topDown, kind.pixels});
                const std::string path = AppFile("other.bmp");
                tovtest::WriteFile(path, std::string(file.begin(), file.end()));
                CDib read;
                CDib silently;
                CDib mapped;
                {
                    // ReadSilently runs before any prompter is set up.
                    QByteArray data = ToQt(file);
                    QBuffer buffer(&data);
                    buffer.open(QIODevice::ReadOnly);
                    ASSERT_TRUE(silently.ReadSilently(&buffer));
                }
                // No message box is scripted for the readers that follow.
                tovtest::ScriptedPrompter none;
                ASSERT_TRUE(ReadFromBytes(read, file));
                ASSERT_TRUE(mapped.AttachMapFile(path, false));
                for (CDib* dib : {&read, &silently, &mapped}) {
                    // Whatever the file held, each result has a 40-byte header, a height of 3 and
                    // BI_RGB pixels.
                    EXPECT_EQ(dib->GetInfoHeader().biSize, 40u);
                    EXPECT_EQ(dib->GetHeight(), 3);
                    EXPECT_EQ(dib->GetBitCount(), kind.storedBits);
                    EXPECT_EQ(dib->GetInfoHeader().biCompression, BI_RGB);
                    EXPECT_EQ(dib->CreateBitmap(), expected);
                    // What is stored is a sound block of its own.
                    const Bytes block = dib->GetPictureBlock();
                    CDib stored;
                    ASSERT_TRUE(stored.AttachMemory(block));
                    EXPECT_EQ(stored.CreateBitmap(), expected);
                }
                // Only looked at, the file stays as it was.
                mapped.DetachMapFile();
                EXPECT_EQ(tovtest::ReadFile(path), std::string(file.begin(), file.end()));
                // After a pixel is written through the mapping, detaching writes the file back in
                // the stored form, so attaching again gives the changed block.
                if (kind.pixels == BitmapPixels::Indexed8) {
                    // Changed, it is written back whole in the stored form.
                    ASSERT_TRUE(mapped.AttachMapFile(path, false));
                    *mapped.GetPixelAddress(0, 0) = 7;
                    const Bytes changed = mapped.GetPictureBlock();
                    mapped.DetachMapFile();
                    CDib again;
                    ASSERT_TRUE(again.AttachMapFile(path, false));
                    EXPECT_EQ(again.GetPictureBlock(), changed);
                }
                // Memory blocks are the stored form: rows top-down are not.
                if (topDown && headerSize == 40) {
                    tovtest::ScriptedPrompter prompts;
                    prompts.ExpectMessageBox(IDOK, "AttachMemory error");
                    CDib block;
                    EXPECT_FALSE(block.AttachMemory(Bytes(file.begin() + kFileHeaderSize, file.end())));
                }
            }
        }
    }
}

// What is still refused: other compressions, OS/2 headers, bit counts no
// picture has, bit fields that are no runs of bits.
TEST_F(DibTest, KindsThatAreNotReadAreStillRefused) {
    // Each case spoils a Fields565 file with a 124-byte header, which the previous test reads. The
    // cases are: JPEG with bit count 0, PNG, the 12-byte header, 64 bits, run-length rows top-down
    // (height -3), bit fields on 24 bits, a red mask of two separate runs at 54, and a zero green
    // mask at 58.
    const struct {
        const char* name;
        void (*spoil)(Bytes& file);
    } cases[] = {
        {"JPEG inside", [](Bytes& f) {
             tovtest::Poke32(f, tovtest::kOffBiCompression, BI_JPEG);
             tovtest::Poke16(f, tovtest::kOffBiBitCount, 0);
         }},
        {"PNG inside", [](Bytes& f) { tovtest::Poke32(f, tovtest::kOffBiCompression, BI_PNG); }},
        {"OS/2 header", [](Bytes& f) { tovtest::Poke32(f, tovtest::kOffBiSize, 12); }},
        {"64 bits", [](Bytes& f) { tovtest::Poke16(f, tovtest::kOffBiBitCount, 64); }},
        {"RLE8 top-down", [](Bytes& f) {
             tovtest::Poke32(f, tovtest::kOffBiCompression, BI_RLE8);
             tovtest::Poke32(f, tovtest::kOffBiHeight, 0xFFFFFFFDu);
         }},
        {"bit fields on 24 bits", [](Bytes& f) {
             tovtest::Poke16(f, tovtest::kOffBiBitCount, 24);
             tovtest::Poke32(f, tovtest::kOffBiCompression, BI_BITFIELDS);
         }},
        {"a mask of two runs", [](Bytes& f) { tovtest::Poke32(f, 14 + 40, 0xF00F); }},
        {"a mask of nothing", [](Bytes& f) { tovtest::Poke32(f, 14 + 44, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = tovtest::MakeOtherBitmapFile({124, false, tovtest::BitmapPixels::Fields565});
        c.spoil(file);
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "Read error");
        CDib dib;
        EXPECT_FALSE(ReadFromBytes(dib, file));
        EXPECT_FALSE(dib.HasHeader());
        DibFileLayout layout;
        // CheckBitmapFile must also return an error for each case.
        EXPECT_NE(CheckBitmapFile(file.data(), file.size(), layout), DibError::None);
    }
}

// The heap copy is run-length encoded and written. Read accepts the file and renders it the same,
// while ReadSection refuses it and leaves the picture empty.
TEST_F(DibTest, ReadSectionTakesOnlyUncompressedPictures) {
    CDib section;
    tovtest::MakePatternPicture(section, 16, 4, 8);
    CDib rle;
    rle = section;   // a copy on the heap: sections are not compressed
    ASSERT_TRUE(rle.Compress(nullptr, true));
    const Bytes file = WriteToBytes(rle);

    CDib dib;
    ASSERT_TRUE(ReadFromBytes(dib, file)) << "Read takes run-length encoded files";
    EXPECT_EQ(dib.CreateBitmap(), rle.CreateBitmap());

    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "ReadSection error");
    QByteArray data = ToQt(file);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_FALSE(dib.ReadSection(&buffer));
    EXPECT_FALSE(dib.HasHeader());
}

// A 24-bit picture has no table: it has no entry, makes no palette, and UsePalette reports 0. A
// 4-bit picture makes a palette, and UsePalette reports its 16 entries. SetSystemPalette with null
// returns true for the first and false for the second.
TEST(DibPalette, TrueColourPicturesHaveNoTableAndDrawSmoothed) {
    CDib rgb;
    tovtest::MakePatternPicture(rgb, 5, 5, 24);
    EXPECT_EQ(rgb.GetColorEntries(), 0);
    EXPECT_EQ(rgb.GetColorEntry(0), nullptr);
    EXPECT_FALSE(rgb.MakePalette());
    EXPECT_TRUE(rgb.SetSystemPalette(nullptr));
    EXPECT_EQ(rgb.UsePalette(nullptr), 0u);

    CDib indexed;
    tovtest::MakePatternPicture(indexed, 5, 5, 4);
    EXPECT_TRUE(indexed.MakePalette());
    EXPECT_FALSE(indexed.SetSystemPalette(nullptr));
    EXPECT_EQ(indexed.UsePalette(nullptr, true), 16u);
}

// A 4 x 3 picture drawn at (0, 0) fills the canvas's top-left 4 x 3 pixels with each pixel's table
// colour; (4, 0) stays white.
TEST(DibDraw, PixelsLandTopRowFirstAndSourceRowsCountFromTheBottom) {
    CDib dib;
    tovtest::MakePatternPicture(dib, 4, 3, 8);
    QImage canvas(8, 6, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        ASSERT_TRUE(dib.Draw(&painter, 0, 0));
    }
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(canvas.pixel(x, y), TableColor(dib, *dib.GetPixelAddress(x, y))) << x << "," << y;
    EXPECT_EQ(canvas.pixel(4, 0), qRgb(255, 255, 255));

    // Twice the size, pixel for pixel.
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        // Stretched to 8 x 6, each source pixel covers 2 x 2, so canvas (7, 5) shows (3, 2) and
        // (2, 2) shows (1, 1).
        ASSERT_TRUE(dib.Draw(&painter, 0, 0, 8, 6));
    }
    EXPECT_EQ(canvas.pixel(7, 5), TableColor(dib, *dib.GetPixelAddress(3, 2)));
    EXPECT_EQ(canvas.pixel(2, 2), TableColor(dib, *dib.GetPixelAddress(1, 1)));

    // Source row 0 is the bottom row of the picture.
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        // The source rectangle (0, 0, 4, 1) counts from the bottom, so canvas row 0 shows picture
        // row y = 2.
        ASSERT_TRUE(dib.Draw(&painter, 0, 0, 4, 1, 0, 0, 4, 1));
    }
    EXPECT_EQ(canvas.pixel(1, 0), TableColor(dib, *dib.GetPixelAddress(1, 2)));

    QPainter painter(&canvas);
    // Draw fails for a negative size, an unknown raster operation, and a picture with no bits.
    EXPECT_FALSE(dib.Draw(&painter, 0, 0, -1, 2));
    EXPECT_FALSE(dib.Draw(&painter, 0, 0, 0, 0, 0, 0, 0, 0, 0x00AA0029)) << "an unknown raster operation";
    EXPECT_FALSE(CDib(QSize(4, 4), 8).Draw(&painter, 0, 0)) << "no bits";
}

// A pixel and its table entry changed after one Draw must both show at the next, so (2, 1) ends as
// RGB(1, 2, 3).
TEST(DibDraw, WritingPixelsAfterADrawShowsAtTheNextDraw) {
    CDib dib;
    tovtest::MakePatternPicture(dib, 4, 4, 8);
    QImage canvas(4, 4, QImage::Format_RGB32);
    QPainter painter(&canvas);
    dib.Draw(&painter, 0, 0);
    *dib.GetPixelAddress(2, 1) = 200;
    dib.SetColorEntry(200, RGB(1, 2, 3));
    dib.Draw(&painter, 0, 0);
    EXPECT_EQ(canvas.pixel(2, 1), qRgb(1, 2, 3));
}

// The source is the 8 x 8 pattern with 77 put at (3, 3); it is copied into 6 x 6 destinations
// pre-filled with 5.
TEST(DibCopyBits, CopiesWholeBlocksAndPassesOverKeyPixels) {
    CDib source;
    tovtest::MakePatternPicture(source, 8, 8, 8);
    *source.GetPixelAddress(3, 3) = 77;

    struct Case {
        const char* name;
        int xDest, yDest, width, height, xSrc, ySrc;
        COLORREF key;
        bool copies;
    } const cases[] = {
        {"whole block", 1, 2, 3, 3, 2, 2, kNoColorKey, true},
        {"with key", 1, 2, 3, 3, 2, 2, 77, true},
        {"source block outside", 0, 0, 4, 4, 6, 6, kNoColorKey, false},
        {"destination block outside", 4, 4, 3, 3, 0, 0, kNoColorKey, false},
        {"negative corner", -1, 0, 2, 2, 0, 0, kNoColorKey, false},
        {"zero width", 0, 0, 0, 2, 0, 0, kNoColorKey, false},
        {"huge width", 0, 0, 0x7FFFFFFF, 1, 0, 0, kNoColorKey, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDib dest(QSize(6, 6), 8);
        ASSERT_TRUE(dest.CreateSection());
        std::memset(dest.GetBits(), 5, dest.GetSizeImage());
        source.CopyBits(&dest, c.xDest, c.yDest, c.width, c.height, c.xSrc, c.ySrc, c.key);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) {
                // Gives the source pixel under destination (x, y). In the keyed case, the 77 at
                // source (3, 3) falls on destination (2, 3), which keeps its 5.
                const int sx = x - c.xDest + c.xSrc, sy = y - c.yDest + c.ySrc;
                // The refused cases copy nothing, so the whole destination keeps 5. They cover
                // blocks reaching past either picture, a negative corner, zero width, and a width
                // whose end overflows.
                const bool inBlock = c.copies && x >= c.xDest && x < c.xDest + c.width && y >= c.yDest &&
                                     y < c.yDest + c.height;
                std::uint8_t expected = 5;
                if (inBlock) {
                    const std::uint8_t s = *source.GetPixelAddress(sx, sy);
                    // Only the low byte of the key is compared with the 8-bit source index.
                    expected = (c.key != kNoColorKey && s == (c.key & 0xFF)) ? 5 : s;
                }
                EXPECT_EQ(*dest.GetPixelAddress(x, y), expected) << x << "," << y;
            }
    }

    CDib fourBit;
    tovtest::MakePatternPicture(fourBit, 8, 8, 4);
    const Bytes before = Bits(fourBit);
    // A 4-bit destination is left untouched.
    source.CopyBits(&fourBit, 0, 0, 2, 2, 0, 0);
    EXPECT_EQ(Bits(fourBit), before) << "only 8-bit pictures take copied bytes";
}

// Runs widths 1, 2, 3, 17 and 300 at 4 and 8 bits over 9 rows, so rows end with and without
// padding.
TEST(DibCompress, RunLengthEncodingKeepsEveryPixel) {
    for (int bits : {4, 8}) {
        for (int width : {1, 2, 3, 17, 300}) {
            SCOPED_TRACE(std::to_string(bits) + " bits, width " + std::to_string(width));
            CDib section;
            tovtest::MakePatternPicture(section, width, 9, bits);
            CDib dib;
            dib = section;   // sections are not compressed: a copy on the heap is
            // Long runs, short runs and lone pixels in the same rows.
            if (bits == 8)
                for (int x = 0; x < width / 2; ++x)
                    *dib.GetPixelAddress(x, 4) = 3;
            // Bits are stored bottom-up, so the first two StorageWidth spans are the two bottom
            // rows. 0x99 gives both 4-bit nibbles index 9, which creates long runs next to the
            // pattern's varied pixels.
            std::memset(dib.GetBits(), bits == 8 ? 9 : 0x99, dib.StorageWidth() * 2);   // two bottom rows
            const QImage before = dib.CreateBitmap();
            const DWORD uncompressedSize = dib.GetSizeImage();

            // Encoding switches to RLE8 or RLE4 with biSizeImage equal to the encoded size,
            // renders the same, and leaves no pixel addresses. Decoding with false restores BI_RGB
            // and the padded size.
            ASSERT_TRUE(dib.Compress(nullptr, true));
            EXPECT_EQ(dib.GetInfoHeader().biCompression, bits == 8 ? BI_RLE8 : BI_RLE4);
            EXPECT_EQ(dib.GetInfoHeader().biSizeImage, dib.GetSizeImage());
            EXPECT_EQ(dib.CreateBitmap(), before);
            EXPECT_EQ(dib.GetPixelAddress(0, 0), nullptr) << "encoded bits have no pixel addresses";

            ASSERT_TRUE(dib.Compress(nullptr, false));
            EXPECT_EQ(dib.GetInfoHeader().biCompression, BI_RGB);
            EXPECT_EQ(dib.GetSizeImage(), uncompressedSize);
            EXPECT_EQ(dib.CreateBitmap(), before);
        }
    }
    CDib rgb;
    tovtest::MakePatternPicture(rgb, 4, 4, 24);
    // 24-bit pictures and sections cannot be encoded.
    EXPECT_FALSE(rgb.Compress(nullptr, true));
    CDib section(QSize(4, 4), 8);
    section.CreateSection();
    EXPECT_FALSE(section.Compress(nullptr, true)) << "a section is not compressed";
}

// The 6 x 3 block has 8-byte rows. Row 0 is filled by 3 + 3 pixels. The delta then lands at x = 2
// of row 2, so row 1 stays zero, and the fours cover x = 2 to 5, which is 4 pixels.
TEST(DibCompress, DecodesHandWrittenRunsDeltasAndAbsoluteRuns) {
    CDib dib(QSize(6, 3), 8);
    ASSERT_TRUE(dib.CreateSection());
    DibLayout layout;
    // CheckDibBlock supplies the block's layout; only its compression is then changed to RLE8.
    ASSERT_EQ(CheckDibBlock(dib.GetPictureBlock().data(), dib.GetPictureBlock().size(), layout), DibError::None);
    layout.header.biCompression = BI_RLE8;
    const Bytes stream = {
        3, 7,              // bottom row: 7 7 7
        0, 3, 1, 2, 9, 0,  // then 1 2 9 (absolute, padded)
        0, 0,              // next row
        0, 2, 2, 1,        // delta: right 2, up 1
        250, 4,            // a run that runs off the row: cut off
        0, 1,              // end of bitmap
        5, 5,              // never read
    };
    Bytes rows(layout.RowsSize(), 0);
    DecodeRle(layout, stream.data(), stream.size(), rows.data());
    // Rows are 8 bytes apart, so they start at 0, 8 and 16, and only the first 6 bytes of each are
    // pixels.
    const Bytes bottom(rows.begin(), rows.begin() + 6);
    const Bytes middle(rows.begin() + 8, rows.begin() + 14);
    const Bytes top(rows.begin() + 16, rows.begin() + 22);
    EXPECT_EQ(bottom, (Bytes{7, 7, 7, 1, 2, 9}));
    EXPECT_EQ(middle, (Bytes{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(top, (Bytes{0, 0, 4, 4, 4, 4}));
}

// Only the exact stated size expands. Every other size, a cut stream and non-zlib data give
// Decompression and leave out empty, even though out held the good block just before.
TEST(DibStoredBlock, ExpandsOnlyToExactlyTheStatedSize) {
    CDib dib;
    tovtest::MakePatternPicture(dib, 20, 10, 8);
    const Bytes block = dib.GetPictureBlock();
    const Bytes blob = tovtest::CompressedBlock(block);
    const auto size = static_cast<std::int64_t>(block.size());
    Bytes out;
    EXPECT_EQ(ExpandStoredPicture(blob.data(), blob.size(), size, out), DibError::None);
    EXPECT_EQ(out, block);

    struct Case { const char* name; Bytes blob; std::int64_t size; } const cases[] = {
        {"stated too large", blob, size + 1},
        {"stated too small", blob, size - 1},
        {"zero", blob, 0},
        {"negative", blob, -5},
        {"beyond what zlib can expand", blob, static_cast<std::int64_t>(blob.size()) * 2000},
        {"stream cut", Bytes(blob.begin(), blob.end() - 9), size},
        {"not zlib", Bytes(blob.size(), 0x55), size},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExpandStoredPicture(c.blob.data(), c.blob.size(), c.size, out), DibError::Decompression) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
    }
    // Valid zlib of the right size that is not a bitmap gives HeaderSize instead.
    Bytes notABitmap(block.size(), 0x11);
    const Bytes wrong = tovtest::CompressedBlock(notABitmap);
    EXPECT_EQ(ExpandStoredPicture(wrong.data(), wrong.size(), size, out), DibError::HeaderSize);
}

// CopyToMapFile puts the picture on a mapped file that pixel writes go through to.
TEST_F(DibTest, MappedFilesAreUsedInPlaceAndCopiesMadeAnew) {
    CDib dib;
    tovtest::MakePatternPicture(dib, 10, 4, 8);
    const Bytes bits = Bits(dib);
    const std::string path = AppFile("mapped.bmp");
    ASSERT_TRUE(dib.CopyToMapFile(path));
    EXPECT_EQ(Bits(dib), bits);
    *dib.GetPixelAddress(0, 0) = 99;   // writes through to the file
    dib.DetachMapFile();
    EXPECT_FALSE(dib.HasHeader());

    const std::string file = tovtest::ReadFile(path);
    // The file is 54 + 1024 + 48 = 1126 bytes, so the size field's low byte is 1126 & 0xFF = 102.
    // Pixel (0, 0), in the last stored row, sits at 1078 + 12 * 3 = 1114.
    ASSERT_EQ(file.size(), 54u + 1024 + 48);
    EXPECT_EQ(static_cast<std::uint8_t>(file[2]), (54 + 1024 + 48) & 0xFF) << "the true size this time";
    EXPECT_EQ(static_cast<std::uint8_t>(file[54 + 1024 + 36]), 99);

    CDib mapped;
    ASSERT_TRUE(mapped.AttachMapFile(path, false));
    EXPECT_EQ(*mapped.GetPixelAddress(0, 0), 99);
    // A copy onto the file the picture is mapped from.
    ASSERT_TRUE(mapped.CopyToMapFile(path));
    EXPECT_EQ(*mapped.GetPixelAddress(0, 0), 99);
    EXPECT_EQ(*mapped.GetPixelAddress(5, 2), bits[12 * 1 + 5]);
    CDib reread;
    ASSERT_TRUE(reread.AttachMapFile(path, false));
    EXPECT_EQ(Bits(reread), Bits(mapped)) << "the file holds the copy";
    // No file whose name contains "mapped.bmp." may be left in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(AppFolder()))
        EXPECT_EQ(entry.path().filename().string().find("mapped.bmp."), std::string::npos) << "no scratch file left";

    const Bytes before = Bits(mapped);
    // A copy into a missing folder fails and leaves the mapped picture as it was.
    EXPECT_FALSE(mapped.CopyToMapFile(AppFile("no/such/folder/x.bmp")));
    EXPECT_EQ(Bits(mapped), before) << "unchanged after a failed copy";

    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "Empty bitmap file");
    // A file that does not exist is reported as an empty bitmap file.
    EXPECT_FALSE(mapped.AttachMapFile(AppFile("missing.bmp"), false));
}

// Another program cuts the file short while a picture uses it: the picture stays
// whole and drawable, a picture only looked at leaves the file as that program
// left it, a changed one puts itself back whole, and the cut file is refused.
TEST_F(DibTest, FileCutShortUnderAPictureChangesNothingInIt) {
    CDib original;
    // 300 x 200 at 8 bits has 300-byte rows with no padding: 60000 bytes of bits and a 61078-byte
    // file.
    tovtest::MakePatternPicture(original, 300, 200, 8);   // bits over many pages
    const Bytes block = original.GetPictureBlock();
    const QImage image = original.CreateBitmap();
    const std::string path = AppFile("cut.bmp");
    // PatternIndex(7, 9, 256) is 49 + 117 + 3 = 169, so the mark is 170, which differs from the
    // pattern there.
    const auto mark = static_cast<std::uint8_t>(tovtest::PatternIndex(7, 9, 256) + 1);
    // Four runs: mapped by CopyToMapFile or by AttachMapFile, then either only read or written
    // once.
    for (const bool copied : {false, true}) {
        for (const bool written : {false, true}) {
            SCOPED_TRACE(std::string(copied ? "copied" : "attached") + (written ? ", written" : ", looked at"));
            CDib dib;
            if (copied) {
                dib = original;
                ASSERT_TRUE(dib.CopyToMapFile(path));
            } else {
                const Bytes file = WriteToBytes(original);
                tovtest::WriteFile(path, std::string(file.begin(), file.end()));
                ASSERT_TRUE(dib.AttachMapFile(path, false));
            }
            // The file is cut to 100 bytes while the picture still uses it.
            std::filesystem::resize_file(path, 100);

            QImage canvas(300, 200, QImage::Format_RGB32);
            {
                QPainter painter(&canvas);
                ASSERT_TRUE(dib.Draw(&painter, 0, 0));
            }
            EXPECT_EQ(canvas, image);
            EXPECT_EQ(dib.GetPictureBlock(), block);
            int differing = 0;
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 300; ++x)
                    differing += *dib.GetPixelAddress(x, y) != tovtest::PatternIndex(x, y, 256);
            EXPECT_EQ(differing, 0);

            if (written)
                *dib.GetPixelAddress(7, 9) = mark;
            dib.DetachMapFile();
            // A written picture restores all 61078 bytes on detach. One that was only looked at
            // leaves the 100 bytes, which AttachMapFile then refuses.
            EXPECT_EQ(std::filesystem::file_size(path), written ? 54u + 1024 + 60000 : 100u);
            if (written) {
                ASSERT_TRUE(dib.AttachMapFile(path, false));
                EXPECT_EQ(*dib.GetPixelAddress(7, 9), mark);
            } else {
                tovtest::ScriptedPrompter prompts;
                prompts.ExpectMessageBox(IDOK, "AttachMemory error");
                EXPECT_FALSE(dib.AttachMapFile(path, false));
            }
        }
    }

    // A change that cannot be put back is said, not lost in silence.
    std::filesystem::create_directory(AppFile("gone"));
    // The folder is removed under the mapped copy, so the pixel write cannot be put back.
    // Detaching shows the write-error box and empties the picture.
    CDib dib;
    dib = original;
    ASSERT_TRUE(dib.CopyToMapFile(AppFile("gone/x.bmp")));
    std::filesystem::remove_all(AppFile("gone"));
    *dib.GetPixelAddress(0, 0) = mark;
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "write error");
    dib.DetachMapFile();
    EXPECT_FALSE(dib.HasHeader());
}

// Changing the copy leaves the original alone, self-assignment keeps the content, and assigning a
// default CDib empties the picture.
TEST(DibCopy, AssignmentMakesAnIndependentCopy) {
    CDib original;
    tovtest::MakePatternPicture(original, 6, 6, 8);
    CDib copy;
    copy = original;
    ASSERT_EQ(Bits(copy), Bits(original));
    *copy.GetPixelAddress(1, 1) = 250;
    EXPECT_NE(*original.GetPixelAddress(1, 1), 250);
    const CDib& itself = copy;
    copy = itself;
    EXPECT_EQ(*copy.GetPixelAddress(1, 1), 250);
    copy = CDib();
    EXPECT_FALSE(copy.HasHeader());
}

}  // namespace
