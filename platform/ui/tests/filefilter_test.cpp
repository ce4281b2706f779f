// Framework filter strings become Qt name filters; default extensions are added only
// to names without one.
#include "platform/ui/FileFilter.h"

#include <gtest/gtest.h>

namespace {

TEST(FileFilter, ConvertsFrameworkFiltersToQtForm) {
    const struct {
        const char* framework;
        const char* qt;
    } cases[] = {
        {"Text Files (*.txt)|*.txt|All Files (*.*)|*.*||", "Text Files (*.txt);;All Files (*)"},
        {"Database Files (*.mdb)|*.mdb|All Files (*.*)|*.*||",
         "Database Files (*.mdb);;All Files (*)"},
        // Several patterns: ';' in the framework, ' ' for Qt.
        {"Rich Text Files (*.rtf)|*.rtf|Text Files (*.txt)|*.txt|All Files (*.*)|*.*||",
         "Rich Text Files (*.rtf);;Text Files (*.txt);;All Files (*)"},
        {"Images (*.bmp;*.png)|*.bmp;*.png||", "Images (*.bmp *.png)"},
        // A label whose group is not the real pattern list gets the list instead, since
        // Qt filters by the group.
        {"Web Files (.htm;.html;.htx;.asp;.alx;.stm;.shtml)|*.htm;*.html;*.htx;*.asp;*.alx;"
         "*.stm;*.shtml|All Files (*.*)|*.*||",
         "Web Files (*.htm *.html *.htx *.asp *.alx *.stm *.shtml);;All Files (*)"},
        // A label without patterns gets them appended.
        {"Protocols|*.pro||", "Protocols (*.pro)"},
        // Missing final "||", a dangling label, an empty filter.
        {"Wave Files (*.wav)|*.wav", "Wave Files (*.wav)"},
        {"Wave Files (*.wav)|*.wav|Dangling", "Wave Files (*.wav)"},
        {"", ""},
        // Text after the terminator is not part of the filter.
        {"A (*.a)|*.a||B (*.b)|*.b", "A (*.a)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToQtFilterString(c.framework), c.qt) << c.framework;
}

TEST(FileFilter, ParseKeepsLabelsAndSplitsPatterns) {
    const auto filters = ParseFileFilter("Images (*.bmp;*.png)| *.bmp ; *.png |All Files (*.*)|*.*||");
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].label, "Images (*.bmp;*.png)");
    EXPECT_EQ(filters[0].patterns, (std::vector<std::string>{"*.bmp", "*.png"}));
    EXPECT_EQ(filters[1].patterns, (std::vector<std::string>{"*.*"}));
}

TEST(FileFilter, DefaultExtensionOnlyForNamesWithoutOne) {
    const struct {
        const char* path;
        const char* ext;
        const char* expected;
    } cases[] = {
        {"/data/out", "pro", "/data/out.pro"},
        {"/data/out", ".pro", "/data/out.pro"},
        {"/data/out.txt", "pro", "/data/out.txt"},
        {"/data/out.PRO", "pro", "/data/out.PRO"},
        {"out", "mdb", "out.mdb"},
        // A dot in a folder name is not an extension of the file.
        {"/data/v1.2/out", "mdb", "/data/v1.2/out.mdb"},
        {"/data/out", "", "/data/out"},
        {"/data/", "mdb", "/data/"},
        {"", "mdb", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApplyDefaultExtension(c.path, c.ext), c.expected) << c.path << " + " << c.ext;
}

}  // namespace
