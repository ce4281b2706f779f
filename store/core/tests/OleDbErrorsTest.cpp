/*
 * Tests how database failures are reported. CrackStrVariant and FormatCurrency turn values into
 * text, and DisplayOLEDBErrorRecords shows pending error records as message boxes. CErrorsDialog
 * lists the records, and ShowCaughtException chooses between the dialog, one worded box and
 * silence. Records are put in place with SetErrorRecords; a GetErrorInfo result of S_FALSE
 * confirms that a reporter took them. A stack-held object that counts its references checks that
 * the dialog and the exception hold it and let it go.
 */
#include "store/core/CrackStrVariant.h"
#include "store/core/ErrorsDialog.h"
#include "store/core/OleDbErrors.h"

#include "platform/data/DBTypes.h"
#include "platform/data/ErrorInfo.h"
#include "platform/ui/ControlId.h"
#include "platform/ui/StringTable.h"
#include "testing/ScriptedPrompter.h"
#include "testing/TestEnvironment.h"
#include "testing/WhenModal.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cmath>
#include <functional>
#include <stdexcept>

namespace {

// Two GUIDs whose formatted text the cases compare, so the placement of each field inside the
// braces is checked.
constexpr GUID kGuidA = {0x0C733A63, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
constexpr GUID kGuidB = {0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};

// Builds a record with hr set to E_FAIL; tests that need another code set hr afterwards.
ErrorRecord Record(const std::string& source, const std::string& description, const GUID& guid,
                   DWORD helpContext = 0, const std::string& helpFile = {}) {
    ErrorRecord r;
    r.hr = E_FAIL;
    r.source = source;
    r.description = description;
    r.guid = guid;
    r.helpContext = helpContext;
    r.helpFile = helpFile;
    return r;
}

// A failing object as the database layer hands it over: it tells for which one
// interface it leaves error records, and counts its holders (it lives on the stack,
// so the count can be read after the last Release).
class FailingObject : public ISupportErrorInfo {
public:
    // supported is the one interface for which InterfaceSupportsErrorInfo answers S_OK. With
    // speaksSupportErrorInfo false, QueryInterface refuses ISupportErrorInfo and gives only
    // IUnknown.
    explicit FailingObject(const IID& supported, bool speaksSupportErrorInfo = true)
        : m_supported(supported), m_speaks(speaksSupportErrorInfo) {}

    // Clears *ppv before answering, so a refused interface leaves null; a successful answer adds a
    // reference, as COM requires.
    HRESULT QueryInterface(const IID& riid, void** ppv) override {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || (m_speaks && riid == IID_ISupportErrorInfo)) {
            *ppv = static_cast<ISupportErrorInfo*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT InterfaceSupportsErrorInfo(const IID& riid) override {
        return riid == m_supported ? S_OK : S_FALSE;
    }

    // Starts at 1 for the test's own hold, so a reporter that leaves it above 1 has kept a
    // reference.
    ULONG refs = 1;

private:
    IID m_supported;
    bool m_speaks;
};

class OleDbErrorsTest : public tovtest::TovricTest {
protected:
    // Clearing in both SetUp and TearDown keeps records left by one test from reaching the next.
    void SetUp() override {
        tovtest::TovricTest::SetUp();
        ClearErrorInfo();
    }
    void TearDown() override {
        ClearErrorInfo();
        tovtest::TovricTest::TearDown();
    }
};

// Only vt is set; each caller fills the union member it tests.
VARIANT Typed(VARTYPE vt) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    return v;
}

TEST(CrackStrVariant, GivesTheTextOfEachKind) {
    CComVariant text(std::string("Schulter – rechts"));
    VARIANT i2 = Typed(VT_I2);
    i2.iVal = -1234;
    VARIANT i4 = Typed(VT_I4);
    i4.lVal = 2147483647;
    VARIANT r4 = Typed(VT_R4);
    r4.fltVal = 1.5f;
    VARIANT r8 = Typed(VT_R8);
    r8.dblVal = -0.000125;
    VARIANT cy = Typed(VT_CY);
    cy.cyVal.int64 = 125000;   // 12.5
    VARIANT cyWhole = Typed(VT_CY);
    cyWhole.cyVal.int64 = 1000000;
    VARIANT cySmall = Typed(VT_CY);
    cySmall.cyVal.int64 = -1;
    VARIANT date = Typed(VT_DATE);
    date.date = COleDateTime(2004, 3, 7, 13, 30, 0);
    VARIANT badDate = Typed(VT_DATE);
    // A date value of 1e9 days lies far outside any date that can be formatted.
    badDate.date = 1e9;
    VARIANT yes = Typed(VT_BOOL);
    yes.boolVal = VARIANT_TRUE;
    VARIANT no = Typed(VT_BOOL);
    no.boolVal = VARIANT_FALSE;
    VARIANT byte = Typed(VT_UI1);
    byte.bVal = 0x0A;
    // target is still 7 after every case, which shows by-reference variants are described, not
    // written through.
    int target = 7;
    VARIANT refI4 = Typed(VT_BYREF | VT_I4);
    refI4.plVal = &target;
    VARIANT refBool = Typed(VT_BYREF | VT_BOOL);
    refBool.byref = &target;
    VARIANT arrayI4 = Typed(VT_ARRAY | VT_I4);
    VARIANT arrayRefR8 = Typed(VT_ARRAY | VT_BYREF | VT_R8);
    VARIANT arrayDecimal = Typed(VT_ARRAY | VT_DECIMAL);
    VARIANT refEmpty = Typed(VT_BYREF | VT_EMPTY);

    // Empty and null give NULL; integers print in decimal and floats in %e form. Currency prints
    // as its shortest decimal, dates as month, day and two-digit year, booleans as TRUE or FALSE,
    // and the byte in hex. Named types print by their VT_ name, and types without an entry as
    // "Fish". Arrays print as "Array of" plus the element name, by-reference values as "Fish" and
    // "Pointer to" plus the name.
    const struct {
        const char* name;
        VARIANT value;
        const char* expected;
    } cases[] = {
        {"empty", Typed(VT_EMPTY), "NULL"},
        {"null", Typed(VT_NULL), "NULL"},
        {"16-bit", i2, "-1234"},
        {"32-bit", i4, "2147483647"},
        {"float widened", r4, "1.500000e+00"},
        {"double", r8, "-1.250000e-04"},
        {"currency", cy, "12.5"},
        {"whole currency", cyWhole, "100"},
        {"smallest negative currency", cySmall, "-0.0001"},
        {"date", date, "03 07 04"},
        {"invalid date", badDate, "Invalid DateTime"},
        {"string", text, "Schulter – rechts"},
        {"true", yes, "TRUE"},
        {"false", no, "FALSE"},
        {"unsigned byte", byte, "0x0A"},
        {"dispatch", Typed(VT_DISPATCH), "VT_DISPATCH"},
        {"unsigned 32-bit", Typed(VT_UI4), "VT_UI4"},
        {"class id", Typed(VT_CLSID), "VT_CLSID"},
        {"streamed object", Typed(VT_STREAMED_OBJECT), "VT_STREAMED_OBJECT"},
        {"no entry: decimal", Typed(VT_DECIMAL), "Fish"},
        {"no entry: unknown number", Typed(99), "Fish"},
        {"no entry: vector", Typed(VT_VECTOR | VT_I4), "Fish"},
        {"array of 32-bit", arrayI4, "Array of VT_I4"},
        {"by-reference 32-bit", refI4, "FishPointer to VT_I4"},
        {"by-reference boolean is not returned early", refBool, "FishPointer to VT_BOOL"},
        {"by-reference empty", refEmpty, "FishPointer to VT_EMPTY"},
        {"array of pointers", arrayRefR8, "Array of Pointer to VT_R8"},
        {"array of a type without a name", arrayDecimal, "Array of "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CrackStrVariant(c.value), c.expected) << c.name;
    EXPECT_EQ(target, 7);
}

TEST(CrackStrVariant, CurrencyCoversTheWholeRange) {
    // Currency counts ten-thousandths in 64 bits with trailing zeros dropped. For example, 10000
    // is "1" and -123456789 is "-12345.6789". The INT64 limits check the widest values of both
    // signs.
    const struct {
        std::int64_t value;
        const char* expected;
    } cases[] = {
        {0, "0"},
        {10000, "1"},
        {-10000, "-1"},
        {5, "0.0005"},
        {-123456789, "-12345.6789"},
        {INT64_MAX, "922337203685477.5807"},
        {INT64_MIN, "-922337203685477.5808"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatCurrency(CY{c.value}), c.expected) << c.value;
}

// With no records pending there is one box, and the code in its text is fixed rather than the
// DB_E_NOTABLE passed in.
TEST_F(OleDbErrorsTest, NoErrorObjectGivesExactlyOneBoxWithTheFixedCode) {
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK);
    DisplayOLEDBErrorRecords(DB_E_NOTABLE);

    const auto shown = prompts.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "No OLE DB Error Information found: hr = 0x80004005\n");
    EXPECT_EQ(shown[0].caption, "OLE DB Error Message");
    EXPECT_EQ(shown[0].type, MB_OK);
    EXPECT_FALSE(shown[0].hasParent);
}

TEST_F(OleDbErrorsTest, ShowsOneBoxPerRecordInOrderAndTakesTheRecords) {
    // Each box lists source, description, help file, help context right-aligned in at least four
    // characters, and the GUID in braces. Empty strings show as empty quotes and a null GUID as
    // all zeros.
    SetErrorRecords({Record("Tovric data", "Table \"Client\" is missing.", kGuidA, 7, "tovric.chm"),
                     Record("Second", "", kGuidB, 12345),
                     Record("", "Third description", GUID_NULL)});
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK).ExpectMessageBox(IDOK).ExpectMessageBox(IDOK);
    DisplayOLEDBErrorRecords(E_FAIL);

    const auto shown = prompts.Shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text,
              "Source:\"Tovric data\"\nDescription:\"Table \"Client\" is missing.\"\n"
              "Help File:\"tovric.chm\"\nHelp Context:   7\n"
              "GUID:{0C733A63-2A1C-11CE-ADE5-00AA0044773D}\n");
    EXPECT_EQ(shown[1].text,
              "Source:\"Second\"\nDescription:\"\"\nHelp File:\"\"\nHelp Context:12345\n"
              "GUID:{12345678-9ABC-DEF0-0123-456789ABCDEF}\n");
    EXPECT_EQ(shown[2].text,
              "Source:\"\"\nDescription:\"Third description\"\nHelp File:\"\"\nHelp Context:   0\n"
              "GUID:{00000000-0000-0000-0000-000000000000}\n");
    for (const auto& box : shown) {
        EXPECT_EQ(box.caption, "OLE DB Error Message");
        EXPECT_EQ(box.type, MB_OK);
        EXPECT_FALSE(box.hasParent);
    }

    // S_FALSE here means no records remain, so the boxes consumed them.
    std::vector<ErrorRecord> left;
    EXPECT_EQ(GetErrorInfo(left), S_FALSE);
}

// Another program holding the file: one worded box, in place of the records and of
// the dialog, whatever way the failure is shown.
TEST_F(OleDbErrorsTest, ALockIsOneWordedBoxWithoutTheRecordsOrTheDialog) {
    // Two identical lock records still give one box, whether the failure arrives through
    // DisplayOLEDBErrorRecords or through a caught COLEDBException.
    ErrorRecord lock = Record("Tovric data", kDatabaseInUseText, GUID_NULL);
    lock.hr = DB_E_RESOURCELOCKED;
    FailingObject object(IID_IRowset);
    const std::function<void()> shows[] = {
        [] { DisplayOLEDBErrorRecords(DB_E_RESOURCELOCKED); },
        [&object] {
            try {
                throw COLEDBException(&object, IID_IRowset);
            } catch (...) {
                ShowCaughtException();
            }
        },
    };
    for (const auto& show : shows) {
        SetErrorRecords({lock, lock});
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK);
        show();
        const auto shown = prompts.Shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, "The database is in use by another program. Please try again.");
        EXPECT_EQ(shown[0].type, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
        std::vector<ErrorRecord> left;
        EXPECT_EQ(GetErrorInfo(left), S_FALSE);
    }
}

// A full or failing disk, a damaged file and a value too large are one box that
// says what happened and what was kept, never the records' raw box or the dialog.
// A record of the same code in SQLite's words (a width CHECK) is shown as it is.
TEST_F(OleDbErrorsTest, DiskAndFileFailuresAreOneWordedBoxWithoutTheRecordsOrTheDialog) {
    struct Case {
        HRESULT hr;
        const char* description;
        const char* shown;   // the start of the one box's text
        UINT type;
    } const cases[] = {
        {STG_E_MEDIUMFULL, kDiskFullText, kDiskFullText, MB_OK | MB_ICONERROR},
        {STG_E_WRITEFAULT, kDiskErrorText, kDiskErrorText, MB_OK | MB_ICONERROR},
        {STG_E_READFAULT, kDiskErrorText, kDiskErrorText, MB_OK | MB_ICONERROR},
        {STG_E_DOCFILECORRUPT, kFileDamagedText, kFileDamagedText, MB_OK | MB_ICONERROR},
        {DB_E_DATAOVERFLOW, kValueTooLargeText, kValueTooLargeText, MB_OK | MB_ICONERROR},
        {DB_E_DATAOVERFLOW, "CHECK constraint failed: length(Notes) <= 5", "Source:\"Tovric data\"", MB_OK},
    };
    FailingObject object(IID_IRowset);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        ErrorRecord record = Record("Tovric data", c.description, GUID_NULL);
        record.hr = c.hr;
        // Each worded case runs both directly and through a thrown exception. The plain-record
        // case runs only directly, since through an exception it would open the dialog.
        for (int viaException = 0; viaException < 2; ++viaException) {
            if (viaException && c.type == MB_OK)
                continue;   // the records' dialog, not a box
            SetErrorRecords({record});
            tovtest::ScriptedPrompter prompts;
            prompts.ExpectMessageBox(IDOK);
            if (viaException) {
                try {
                    throw COLEDBException(&object, IID_IRowset);
                } catch (...) {
                    ShowCaughtException();
                }
            } else {
                DisplayOLEDBErrorRecords(c.hr);
            }
            const auto shown = prompts.Shown();
            ASSERT_EQ(shown.size(), 1u);
            // rfind at position 0 matches only at the start, so this checks that the text begins
            // with the expected words.
            EXPECT_EQ(shown[0].text.rfind(c.shown, 0), 0u) << shown[0].text;
            EXPECT_EQ(shown[0].type, c.type);
            std::vector<ErrorRecord> left;
            EXPECT_EQ(GetErrorInfo(left), S_FALSE);
        }
    }
}

TEST_F(OleDbErrorsTest, ALongMessageIsCutToTheBufferBetweenCharacters) {
    // "ä" is two bytes; the cut at 2047 bytes falls inside one of them for one of the
    // two paddings.
    for (const std::string pad : {"", "x"}) {
        std::string description = pad;
        for (int i = 0; i < 1500; ++i)
            description += "ä";
        SetErrorRecords({Record("S", description, kGuidA)});
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK);
        DisplayOLEDBErrorRecords();

        const std::string text = prompts.Shown().at(0).text;
        EXPECT_LE(text.size(), 2047u);
        EXPECT_GE(text.size(), 2046u);
        EXPECT_EQ(text.rfind("Source:\"S\"\nDescription:\"" + pad + "ä", 0), 0u);
        // A round trip through QString alters malformed UTF-8, so equality shows no half character
        // was left at the end.
        EXPECT_EQ(QString::fromStdString(text).toStdString(), text) << "cut inside a character";
    }
}

QString SourceEntry(const CErrorsDialog& dlg, int row) {
    return GetDlgItem<QListWidget>(&dlg, CErrorsDialog::IDC_SOURCE)->item(row)->text();
}
QString Description(const CErrorsDialog& dlg) {
    return GetDlgItem<QPlainTextEdit>(&dlg, CErrorsDialog::IDC_DESCRIPTION)->toPlainText();
}
QString GuidText(const CErrorsDialog& dlg) {
    return GetDlgItem<QLineEdit>(&dlg, CErrorsDialog::IDC_GUID)->text();
}

TEST_F(OleDbErrorsTest, DialogWithoutErrorInformationShowsTheLibrarysTexts) {
    FailingObject supportsOther(IID_IRowset);
    // The second object refuses ISupportErrorInfo entirely; the null entry stands for having no
    // object at all.
    FailingObject noSupportAtAll(IID_ICommand, false);
    const struct {
        const char* name;
        IUnknown* object;
    } cases[] = {
        {"supports another interface", &supportsOther},
        {"does not speak ISupportErrorInfo", &noSupportAtAll},
        {"no object", nullptr},
    };
    for (const auto& c : cases) {
        SetErrorRecords({Record("Left alone", "not for this dialog", kGuidA)});
        CErrorsDialog dlg;
        dlg.Init(c.object, IID_ICommand);
        // In all three cases the dialog falls back to one generic entry with no GUID and a
        // disabled Help button, and it leaves the pending records in place.
        EXPECT_TRUE(dlg.OnInitDialog());

        auto* list = GetDlgItem<QListWidget>(&dlg, CErrorsDialog::IDC_SOURCE);
        ASSERT_EQ(list->count(), 1) << c.name;
        EXPECT_EQ(SourceEntry(dlg, 0), "Unspecified error") << c.name;
        EXPECT_EQ(list->currentRow(), 0) << c.name;
        EXPECT_EQ(Description(dlg),
                  "An error occurred. However, no specific error information was available.")
            << c.name;
        EXPECT_EQ(GuidText(dlg), "") << c.name;
        auto* help = GetDlgItem<QPushButton>(&dlg, IDHELP);
        ASSERT_NE(help, nullptr) << c.name;
        EXPECT_FALSE(help->isEnabled()) << c.name;
        // Any index shows the same when there are no records.
        EXPECT_NO_THROW(dlg.SelectSource(5)) << c.name;

        std::vector<ErrorRecord> left;
        EXPECT_EQ(GetErrorInfo(left), S_OK) << c.name << ": records taken without support";
    }
    // Both counts are back at 1, so the destroyed dialogs released every reference they took.
    EXPECT_EQ(supportsOther.refs, 1u);
    EXPECT_EQ(noSupportAtAll.refs, 1u);
}

TEST_F(OleDbErrorsTest, DialogListsTheSourcesAndShowsTheSelectedRecord) {
    FailingObject object(IID_ICommand);
    SetErrorRecords({Record("Tovric data", "First failure", kGuidA),
                     Record("Jet Database Engine", "Second failure\nover two lines", kGuidB)});
    CErrorsDialog dlg;
    dlg.Init(&object, IID_ICommand);
    dlg.OnInitDialog();

    auto* list = GetDlgItem<QListWidget>(&dlg, CErrorsDialog::IDC_SOURCE);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(SourceEntry(dlg, 0), "Tovric data");
    EXPECT_EQ(SourceEntry(dlg, 1), "Jet Database Engine");
    EXPECT_EQ(Description(dlg), "First failure");
    EXPECT_EQ(GuidText(dlg), "{0C733A63-2A1C-11CE-ADE5-00AA0044773D}");
    EXPECT_EQ(dlg.windowTitle(), "OLE DB Errors Dialog");

    // setCurrentRow raises the same selection change as a click, which updates the description and
    // the GUID.
    list->setCurrentRow(1);   // as the user's click does
    EXPECT_EQ(dlg.GetSelected(), 1);
    EXPECT_EQ(Description(dlg), "Second failure\nover two lines");
    EXPECT_EQ(GuidText(dlg), "{12345678-9ABC-DEF0-0123-456789ABCDEF}");

    dlg.SelectSource(0);
    EXPECT_EQ(Description(dlg), "First failure");
    // With records present, an index outside them throws, unlike the no-record case where any
    // index is accepted.
    for (int bad : {-1, 2})
        EXPECT_THROW(dlg.SelectSource(bad), std::out_of_range) << bad;

    std::vector<ErrorRecord> left;
    EXPECT_EQ(GetErrorInfo(left), S_FALSE) << "the dialog takes the records";
}

TEST_F(OleDbErrorsTest, DialogAndExceptionHoldTheObjectWhileTheyLive) {
    FailingObject first(IID_ICommand);
    FailingObject second(IID_ICommand);
    {
        CErrorsDialog dlg;
        // Init takes a reference; a second Init drops the first object's reference before holding
        // the new one, and destroying the dialog drops the last.
        dlg.Init(&first, IID_ICommand);
        EXPECT_EQ(first.refs, 2u);
        dlg.Init(&second, IID_IRowset);
        EXPECT_EQ(first.refs, 1u);
        EXPECT_EQ(second.refs, 2u);
    }
    EXPECT_EQ(second.refs, 1u);

    {
        // Copying the exception adds a reference, so two exceptions plus the test's own hold make
        // 3; a default-constructed exception holds nothing.
        COLEDBException e(&first, IID_ICommand);
        COLEDBException copy = e;
        EXPECT_EQ(first.refs, 3u);
        EXPECT_EQ(copy.m_iid, IID_ICommand);
        EXPECT_EQ(COLEDBException().m_pUnknown.p, nullptr);
    }
    EXPECT_EQ(first.refs, 1u);
}

TEST_F(OleDbErrorsTest, CaughtExceptionShowsTheDialogModallyWithoutParent) {
    FailingObject object(IID_IRowset);
    SetErrorRecords({Record("Tovric data", "Row is gone", kGuidB)});

    QString description;
    QString caption;
    bool hasParent = true;
    // Reads the description, caption and parent while the dialog is modal, then presses OK so that
    // ShowCaughtException returns.
    tovtest::WhenModal([&](QWidget* modal) {
        description = GetDlgItem<QPlainTextEdit>(modal, CErrorsDialog::IDC_DESCRIPTION)->toPlainText();
        caption = modal->windowTitle();
        hasParent = modal->parentWidget() != nullptr;
        tovtest::ClickButton(modal, IDOK);
    });
    try {
        throw COLEDBException(&object, IID_IRowset);
    } catch (...) {
        ShowCaughtException();
    }
    EXPECT_EQ(description, "Row is gone");
    EXPECT_EQ(caption, "OLE DB Errors Dialog");
    EXPECT_FALSE(hasParent);
    // Back to 1 once the dialog has closed and the caught exception is gone.
    EXPECT_EQ(object.refs, 1u);

    // Any other exception of the operation is dropped without a word.
    tovtest::ScriptedPrompter prompts;
    try {
        throw std::runtime_error("out of memory");
    } catch (...) {
        ShowCaughtException();
    }
    EXPECT_TRUE(prompts.Shown().empty());
}

}  // namespace
