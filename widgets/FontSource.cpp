// The font sources: the Qt font database, and the slot for another one.
#include "widgets/FontSource.h"

#include "widgets/rtf/RichText.h"

#include <QFontDatabase>
#include <QStringList>

#include <cstring>

namespace {

// Builds one LOGFONT per family of the Qt font database and hands each to the caller's callback.
class CQtFontSource : public IFontSource {
public:
    void EnumFonts(const std::function<bool(const LOGFONT&, DWORD)>& proc) override {
        const QStringList families = QFontDatabase::families();
        for (const QString& family : families) {
            // Private families are never reported.
            if (QFontDatabase::isPrivateFamily(family))
                continue;
            const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(family);
            const bool latin = systems.contains(QFontDatabase::Latin);
            LOGFONT font;
            font.lfHeight = 16;
            font.lfWeight = FW_NORMAL;
            // Latin coverage wins over symbol coverage: a family with both gets ANSI_CHARSET, so
            // only symbol fonts without Latin become SYMBOL_CHARSET.
            font.lfCharSet = latin ? ANSI_CHARSET
                                   : systems.contains(QFontDatabase::Symbol) ? SYMBOL_CHARSET : DEFAULT_CHARSET;
            font.lfOutPrecision = 3;   // stroke precision, as enumerated outline fonts have it
            font.lfClipPrecision = 2;
            font.lfQuality = 1;
            font.lfPitchAndFamily = QFontDatabase::isFixedPitch(family) ? FIXED_PITCH : VARIABLE_PITCH;
            SetFaceName(font, family.toStdString());
            const DWORD type = QFontDatabase::isScalable(family) ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE;
            // A false answer from proc stops the enumeration at once.
            if (!proc(font, type))
                return;
        }
    }
};

CQtFontSource g_qtSource;
IFontSource* g_source = nullptr;

}  // namespace

std::string GetFaceName(const LOGFONT& font) {
    // strnlen keeps the read within the 32-byte array, even for a name that fills it without a
    // zero.
    return std::string(font.lfFaceName, strnlen(font.lfFaceName, sizeof font.lfFaceName));
}

void SetFaceName(LOGFONT& font, const std::string& face) {
    const std::string fitted = rtf::FitFaceName(face);
    // Zeroing the whole array first leaves a terminator after the copied bytes, which FitFaceName
    // keeps to 31.
    std::memset(font.lfFaceName, 0, sizeof font.lfFaceName);
    std::memcpy(font.lfFaceName, fitted.data(), fitted.size());
}

IFontSource& GetFontSource() {
    // A null g_source means the built-in Qt source is in use.
    return g_source != nullptr ? *g_source : g_qtSource;
}

IFontSource* SetFontSource(IFontSource* source) {
    IFontSource* previous = g_source;
    // The previous pointer goes back to the caller, who can reinstall it later.
    g_source = source;
    return previous;
}
