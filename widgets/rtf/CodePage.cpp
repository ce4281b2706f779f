// Code pages of RTF text: Windows-1252 from the platform's table, the others through iconv.
#include "widgets/rtf/CodePage.h"

#include <cerrno>
#include <cstdio>
#include <cstdint>

namespace rtf {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
const iconv_t kNoHandle = reinterpret_cast<iconv_t>(-1);

}  // namespace

int CodePageOfCharset(int charset) {
    switch (charset) {
    case 2: return kCodePage1252;   // symbol fonts: their bytes read as the ANSI page
    case 77: return 10000;          // Macintosh
    case 128: return 932;           // Shift JIS
    case 129: return 949;           // Hangul
    case 130: return 1361;          // Johab
    case 134: return 936;           // GB 2312
    case 136: return 950;           // Big5
    case 161: return 1253;          // Greek
    case 162: return 1254;          // Turkish
    case 163: return 1258;          // Vietnamese
    case 177: return 1255;          // Hebrew
    case 178: return 1256;          // Arabic
    case 186: return 1257;          // Baltic
    case 204: return 1251;          // Cyrillic
    case 222: return 874;           // Thai
    case 238: return 1250;          // Central European
    case 254: return 437;           // PC 437
    case 255: return 850;           // OEM
    default: return 0;
    }
}

CCodePageDecoder::~CCodePageDecoder() {
    for (auto& [page, handle] : m_handles)
        if (handle != kNoHandle)
            iconv_close(handle);
}

iconv_t CCodePageDecoder::Handle(int codePage) {
    auto found = m_handles.find(codePage);
    if (found != m_handles.end())
        return found->second;
    char name[16];
    if (codePage == 10000)
        std::snprintf(name, sizeof name, "MACINTOSH");
    else
        std::snprintf(name, sizeof name, "CP%d", codePage);
    iconv_t handle = iconv_open("UTF-32LE", name);
    m_handles.emplace(codePage, handle);
    return handle;
}

void CCodePageDecoder::Decode(int codePage, std::string_view bytes, std::u32string& out) {
    iconv_t handle = codePage == kCodePage1252 ? kNoHandle : Handle(codePage);
    if (handle == kNoHandle) {
        for (char b : bytes)
            out.push_back(DecodeCp1252(static_cast<unsigned char>(b)));
        return;
    }
    // iconv wants writable pointers; it only reads through the input one.
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char buffer[256];
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        std::size_t done = iconv(handle, &in, &inLeft, &outPtr, &outLeft);
        int error = done == static_cast<std::size_t>(-1) ? errno : 0;
        for (const char* p = buffer; p + 4 <= outPtr; p += 4) {
            auto byte = [p](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])); };
            out.push_back(static_cast<char32_t>(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24));
        }
        if (error == EILSEQ) {
            out.push_back(kReplacement);
            ++in;
            --inLeft;
        } else if (error == EINVAL) {
            out.push_back(kReplacement);  // a multi-byte character cut off at the end
            break;
        } else if (error != 0 && error != E2BIG) {
            out.push_back(kReplacement);
            break;
        }
    }
    iconv(handle, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
}

}  // namespace rtf
