// The layer's small parts: identifiers, the thread's error object, the mapping of
// SQLite's failures, streams and connection strings.
#include "platform/base/Guid.h"
#include "platform/base/Result.h"
#include "platform/data/DataSource.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/ResultMap.h"
#include "platform/data/SequentialStream.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <thread>

namespace {

// Checks the data layer's support pieces against fixed expectations: GUID text is written and
// parsed, error records are kept per thread and taken once, SQLite result codes and messages map
// to OLE DB codes with user-facing wording while SQLite's own words go to stderr, stream helpers
// read sources that deliver bytes in pieces or fail, and connection strings yield their values.
// kSample serves both as the expected parse result and as the preset output that a refused parse
// must leave untouched.
constexpr GUID kSample = {0x6B29FC40, 0xCA47, 0x1067, {0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA}};

TEST(Guid, WritesAndReadsTheRegistryForm) {
    EXPECT_EQ(GuidToString(kSample), "{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    EXPECT_EQ(GuidToString(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");
    GUID g{};
    // Lowercase hex parses to the same value that the writer prints in uppercase, so parsing
    // ignores case.
    ASSERT_TRUE(GuidFromString("{6b29fc40-ca47-1067-b31d-00dd010662da}", g));
    EXPECT_EQ(g, kSample);
    // A round trip through text must give back the library-defined identifier unchanged.
    ASSERT_TRUE(GuidFromString(GuidToString(IID_ISequentialStream), g));
    EXPECT_EQ(g, IID_ISequentialStream);
}

TEST(Guid, RefusesOtherTextsAndLeavesTheOutputAlone) {
    // Each text breaks one rule: it is empty, lacks both braces, lacks the closing brace, has a
    // dash in the wrong place, holds a non-hex digit, uses a wrong separator, or has trailing
    // characters.
    const char* bad[] = {
        "", "6B29FC40-CA47-1067-B31D-00DD010662DA", "{6B29FC40-CA47-1067-B31D-00DD010662DA",
        "{6B29FC40-CA47-1067-B31D00DD010662DA-}", "{6B29FC40-CA47-1067-B31D-00DD010662DG}",
        "{6B29FC40+CA47-1067-B31D-00DD010662DA}", "{6B29FC40-CA47-1067-B31D-00DD010662DA}x",
    };
    for (const char* text : bad) {
        // The preset value shows whether a failed parse wrote anything into the output, even
        // partly.
        GUID g = kSample;
        EXPECT_FALSE(GuidFromString(text, g)) << text;
        EXPECT_EQ(g, kSample) << text;
    }
}

TEST(ErrorInfo, IsTakenOnceAndBelongsToItsThread) {
    // Clearing first keeps records left on this thread by earlier tests from counting; an empty
    // store answers S_FALSE and leaves the vector empty.
    ClearErrorInfo();
    std::vector<ErrorRecord> records;
    EXPECT_EQ(GetErrorInfo(records), S_FALSE);
    EXPECT_TRUE(records.empty());

    // A provider error with three records keeps them in order.
    for (int i = 1; i <= 3; ++i) {
        ErrorRecord r;
        r.hr = E_FAIL;
        r.source = "source " + std::to_string(i);
        r.description = "record " + std::to_string(i);
        r.helpFile = "help.chm";
        r.helpContext = static_cast<DWORD>(i);
        r.guid = kSample;
        AddErrorRecord(r);
    }
    // Starting at true means the expectation passes only if the other thread actually ran and
    // found nothing of its own.
    bool otherThreadSaw = true;
    std::thread([&] {
        std::vector<ErrorRecord> other;
        otherThreadSaw = GetErrorInfo(other) == S_OK;
    }).join();
    EXPECT_FALSE(otherThreadSaw);

    // Taking the records empties this thread's store, which is why the next call returns S_FALSE.
    ASSERT_EQ(GetErrorInfo(records), S_OK);
    ASSERT_EQ(records.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i].description, "record " + std::to_string(i + 1));
        EXPECT_EQ(records[i].helpContext, static_cast<DWORD>(i + 1));
    }
    EXPECT_EQ(GetErrorInfo(records), S_FALSE);

    // ReportDataError returns the code it was given, so a caller can return its result directly;
    // SetErrorRecords with an empty list wipes the record it just made.
    EXPECT_EQ(ReportDataError(DB_E_NOTABLE, IID_ICommand, "gone"), DB_E_NOTABLE);
    SetErrorRecords({});
    EXPECT_EQ(GetErrorInfo(records), S_FALSE);

    ReportDataError(DB_E_NOTABLE, IID_ICommand, "gone");
    ASSERT_EQ(GetErrorInfo(records), S_OK);
    ASSERT_EQ(records.size(), 1u);
    // Records made by ReportDataError carry the layer's own source name and the interface id
    // passed in.
    EXPECT_EQ(records[0].source, kDataErrorSource);
    EXPECT_EQ(records[0].guid, IID_ICommand);
    EXPECT_EQ(records[0].hr, DB_E_NOTABLE);
}

TEST(ResultMap, MapsSqliteFailuresToOleDbCodes) {
    // SQLITE_ERROR alone maps to many codes, chosen by its message text, so the message is part of
    // the key; extended codes pick read or write faults, while others such as SQLITE_CORRUPT_INDEX
    // or SQLITE_BUSY_RECOVERY follow their primary code.
    const struct { int rc; const char* message; HRESULT expected; } cases[] = {
        {SQLITE_OK, "", S_OK},
        {SQLITE_DONE, "", S_OK},
        {SQLITE_NOTADB, "file is not a database", E_FAIL},
        {SQLITE_CORRUPT, "database disk image is malformed", STG_E_DOCFILECORRUPT},
        {SQLITE_CORRUPT_INDEX, "database disk image is malformed", STG_E_DOCFILECORRUPT},
        {SQLITE_CANTOPEN, "unable to open database file", E_FAIL},
        {SQLITE_IOERR_READ, "disk I/O error", STG_E_READFAULT},
        {SQLITE_IOERR_SHORT_READ, "disk I/O error", STG_E_READFAULT},
        {SQLITE_IOERR_WRITE, "disk I/O error", STG_E_WRITEFAULT},
        {SQLITE_IOERR_FSYNC, "disk I/O error", STG_E_WRITEFAULT},
        {SQLITE_BUSY, "database is locked", DB_E_RESOURCELOCKED},
        {SQLITE_BUSY_RECOVERY, "database is locked", DB_E_RESOURCELOCKED},
        {SQLITE_LOCKED_SHAREDCACHE, "database table is locked", DB_E_RESOURCELOCKED},
        {SQLITE_READONLY, "attempt to write a readonly database", DB_E_ERRORSOCCURRED},
        {SQLITE_READONLY_DBMOVED, "attempt to write a readonly database", DB_E_ERRORSOCCURRED},
        {SQLITE_ERROR, "no such table: tblX", DB_E_NOTABLE},
        {SQLITE_ERROR, "no such column: Foo", DB_E_BADCOLUMNID},
        {SQLITE_ERROR, "table tblX has no column named Foo", DB_E_BADCOLUMNID},
        {SQLITE_ERROR, "table tblX has 3 columns but 2 values were supplied", DB_E_SCHEMAVIOLATION},
        {SQLITE_ERROR, "table tblX already exists", DB_E_DUPLICATETABLEID},
        {SQLITE_ERROR, "near \"SELEC\": syntax error", DB_E_ERRORSINCOMMAND},
        {SQLITE_ERROR, "no such function: foo", DB_E_ERRORSINCOMMAND},
        {SQLITE_ERROR, "cannot start a transaction within a transaction", XACT_E_XTIONEXISTS},
        {SQLITE_ERROR, "cannot commit - no transaction is active", XACT_E_NOTRANSACTION},
        {SQLITE_CONSTRAINT_UNIQUE, "UNIQUE constraint failed: t.x", DB_E_INTEGRITYVIOLATION},
        {SQLITE_CONSTRAINT_PRIMARYKEY, "UNIQUE constraint failed: t.id", DB_E_INTEGRITYVIOLATION},
        {SQLITE_CONSTRAINT_NOTNULL, "NOT NULL constraint failed: t.x", DB_E_INTEGRITYVIOLATION},
        {SQLITE_CONSTRAINT_FOREIGNKEY, "FOREIGN KEY constraint failed", DB_E_INTEGRITYVIOLATION},
        {SQLITE_CONSTRAINT_CHECK, "CHECK constraint failed: length(x) <= 5", DB_E_DATAOVERFLOW},
        {SQLITE_TOOBIG, "string or blob too big", DB_E_DATAOVERFLOW},
        {SQLITE_MISMATCH, "datatype mismatch", DB_E_CANTCONVERTVALUE},
        {SQLITE_NOMEM, "out of memory", E_OUTOFMEMORY},
        {SQLITE_FULL, "database or disk is full", STG_E_MEDIUMFULL},
        {SQLITE_INTERRUPT, "interrupted", DB_E_CANCELED},
        {SQLITE_RANGE, "column index out of range", DB_E_BADORDINAL},
        {SQLITE_MISUSE, "bad parameter or other API misuse", E_UNEXPECTED},
        {SQLITE_PERM, "access permission denied", DB_SEC_E_PERMISSIONDENIED},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapSqliteResult(c.rc, c.message), c.expected) << c.rc << " " << c.message;
}

// A lock says in words what to do; the statement is for the log, not for the user.
TEST(ResultMap, ALockIsWordedForTheUserAndTheStatementGoesToTheLog) {
    // stderr is captured because ReportSqliteError writes SQLite's wording and the statement
    // there, not into the error record.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReportSqliteError(nullptr, SQLITE_BUSY, IID_ICommand, "UPDATE tblITEM SET ItemName = ?"),
              DB_E_RESOURCELOCKED);
    const std::string log = testing::internal::GetCapturedStderr();
    std::vector<ErrorRecord> records;
    ASSERT_EQ(GetErrorInfo(records), S_OK);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].hr, DB_E_RESOURCELOCKED);
    EXPECT_EQ(records[0].description, "The database is in use by another program. Please try again.");
    EXPECT_NE(log.find("database is locked (UPDATE tblITEM SET ItemName = ?)"), std::string::npos) << log;
    // The record's text equals the system message text for the same code once its trailing CRLF is
    // taken into account, so both sources give the user the same words.
    EXPECT_EQ(GetSystemMessageText(DB_E_RESOURCELOCKED), records[0].description + "\r\n");
}

// A full or failing disk, a damaged file and a value beyond the length limit say in
// words what happened and what was kept; SQLite's words go to the log. A width
// CHECK keeps SQLite's words, which name the column.
TEST(ResultMap, DiskAndFileFailuresAreWordedForTheUserAndSQLitesWordsGoToTheLog) {
    struct Case {
        int rc;
        HRESULT hr;
        const char* description;   // null: SQLite's words with the context
    } const cases[] = {
        {SQLITE_FULL, STG_E_MEDIUMFULL, kDiskFullText},
        {SQLITE_CORRUPT, STG_E_DOCFILECORRUPT, kFileDamagedText},
        {SQLITE_IOERR_WRITE, STG_E_WRITEFAULT, kDiskErrorText},
        {SQLITE_IOERR_READ, STG_E_READFAULT, kDiskErrorText},
        {SQLITE_TOOBIG, DB_E_DATAOVERFLOW, kValueTooLargeText},
        {SQLITE_CONSTRAINT_CHECK, DB_E_DATAOVERFLOW, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rc);
        testing::internal::CaptureStderr();
        EXPECT_EQ(ReportSqliteError(nullptr, c.rc, IID_ICommand, "UPDATE tblITEM SET Notes = ?"), c.hr);
        const std::string log = testing::internal::GetCapturedStderr();
        std::vector<ErrorRecord> records;
        ASSERT_EQ(GetErrorInfo(records), S_OK);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].hr, c.hr);
        // The log line takes the form of SQLite's text for the code with the statement in
        // parentheses, e.g. "database or disk is full (UPDATE tblITEM SET Notes = ?)" for
        // SQLITE_FULL.
        const std::string sqlite = std::string(sqlite3_errstr(c.rc)) + " (UPDATE tblITEM SET Notes = ?)";
        if (c.description) {
            EXPECT_EQ(records[0].description, c.description);
            EXPECT_EQ(GetWordedFailureText(c.hr), std::string(c.description));
            EXPECT_NE(log.find(sqlite), std::string::npos) << log;
        } else {
            // For a CHECK failure the user sees exactly the log form, and nothing is written to
            // stderr.
            EXPECT_EQ(records[0].description, sqlite);
            EXPECT_EQ(log, "");
        }
    }
}

// A stream that hands out its bytes in pieces of at most `piece`, like a slow source.
class CPieceStream : public ISequentialStream {
public:
    // A failing failAfter code makes every Read after the first bytes were delivered return that
    // code, which models a source that breaks partway through.
    CPieceStream(std::vector<std::uint8_t> bytes, ULONG piece, HRESULT failAfter = S_OK)
        : m_bytes(std::move(bytes)), m_piece(piece), m_fail(failAfter) {}
    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        // Checking m_pos > 0 lets the first read succeed, so the failure comes in the middle of
        // the data and not at the start.
        if (FAILED(m_fail) && m_pos > 0)
            return m_fail;
        // n is the smallest of the request, the piece size and what remains; with 9000 bytes,
        // pieces of 4096 and reads of 4096, the reads give 4096, 4096, then 808.
        const std::size_t n = std::min<std::size_t>({cb, m_piece, m_bytes.size() - m_pos});
        std::memcpy(pv, m_bytes.data() + m_pos, n);
        m_pos += n;
        *pcbRead = static_cast<ULONG>(n);
        // A short read answers S_FALSE, as ISequentialStream does, which is how the reader learns
        // that the end has come.
        return n == cb ? S_OK : S_FALSE;
    }
    HRESULT Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
    ULONG m_piece;
    HRESULT m_fail;
};

// Neighbouring bytes differ, so a chunk that is shifted, repeated or dropped in the output would
// fail the comparison.
std::vector<std::uint8_t> Bytes(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return v;
}

TEST(SequentialStream, MemoryStreamReadsLikeACOMStream) {
    CMemoryReadStream stream({1, 2, 3, 4});
    std::uint8_t buf[10] = {};
    ULONG got = 99;
    // A null buffer is refused, and the count is still set to 0 on that failure.
    EXPECT_EQ(stream.Read(nullptr, 4, &got), STG_E_INVALIDPOINTER);
    EXPECT_EQ(got, 0u);
    // A zero-byte read succeeds without moving the position.
    EXPECT_EQ(stream.Read(buf, 0, &got), S_OK);
    EXPECT_EQ(stream.Read(buf, 3, &got), S_OK);
    EXPECT_EQ(got, 3u);
    // Asking for 10 bytes with only 1 left gives 1 and S_FALSE; the next read gives 0 and S_FALSE
    // again.
    EXPECT_EQ(stream.Read(buf + 3, 10, &got), S_FALSE);
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(stream.Read(buf, 10, &got), S_FALSE);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(buf, buf + 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(stream.Write(buf, 1, &got), STG_E_ACCESSDENIED);
    // A null count pointer is accepted; the read still reports reaching the end.
    EXPECT_EQ(stream.Read(buf, 1, nullptr), S_FALSE);
}

TEST(SequentialStream, ReadsStreamsFullyOrToALength) {
    // Sizes around the 4096-byte chunk, delivered whole or in odd pieces.
    for (std::size_t size : {0u, 1u, 4095u, 4096u, 4097u, 10000u}) {
        // These pieces are smaller than, equal to, and far larger than the chunk, so every size is
        // read both in fragments and in a single delivery.
        for (ULONG piece : {ULONG(1000), ULONG(4096), ULONG(1) << 20}) {
            CPieceStream stream(Bytes(size), piece);
            std::vector<std::uint8_t> out;
            // The third argument is the expected length; the read must gather exactly that many
            // bytes over however many pieces it takes.
            EXPECT_EQ(ReadStreamFully(stream, out, size), S_OK) << size << "/" << piece;
            EXPECT_EQ(out, Bytes(size)) << size << "/" << piece;
        }
        CMemoryReadStream whole(Bytes(size));
        std::vector<std::uint8_t> out;
        EXPECT_EQ(ReadStreamFully(whole, out), S_OK);
        EXPECT_EQ(out, Bytes(size));
    }
    CMemoryReadStream shortStream(Bytes(10));
    std::vector<std::uint8_t> out;
    // A stream that ends before the requested length gives E_FAIL, not a shorter result.
    EXPECT_EQ(ReadStreamFully(shortStream, out, 11), E_FAIL);
    CMemoryReadStream longer(Bytes(10));
    EXPECT_EQ(ReadStreamFully(longer, out, 0), S_OK);  // a length of 0 takes nothing
    EXPECT_TRUE(out.empty());
    CPieceStream failing(Bytes(9000), 4096, STG_E_READFAULT);
    // A failure from the stream is passed back unchanged, not replaced by a generic code.
    EXPECT_EQ(ReadStreamFully(failing, out), STG_E_READFAULT);
}

TEST(ConnectionString, FindsTheDataSourcePath) {
    // As these cases require, a semicolon ends the path only when the next segment contains '=',
    // keys match regardless of case and surrounding spaces, quotes protect semicolons inside them,
    // and a missing key gives an empty path.
    const struct { const char* text; const char* path; } cases[] = {
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/a/b/session.mdb;Persist Security Info=False", "/a/b/session.mdb"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/a;b/session.mdb;Persist Security Info=False", "/a;b/session.mdb"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/x;y;z/s.mdb;", "/x;y;z/s.mdb"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/x;y;z/s.mdb", "/x;y;z/s.mdb"},
        {"data source = /a b/c.mdb ; mode=Read", "/a b/c.mdb"},
        {"Data Source=\"/q;Mode=x/d.mdb\";Mode=Read", "/q;Mode=x/d.mdb"},
        {"Data Source=/p/e.mdb;Jet OLEDB:Engine Type=5", "/p/e.mdb"},
        {"Data Source=/a=b/c.mdb", "/a=b/c.mdb"},
        {"Provider=Microsoft.Jet.OLEDB.4.0", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CDataSource::GetDataSourcePath(c.text), c.path) << c.text;
    // The key lookup also ignores case, so "mode" finds "Mode", and a trailing semicolon does not
    // end up in the value.
    EXPECT_EQ(CDataSource::GetConnectionStringValue("Data Source=/a;b.mdb;Mode=Read;", "mode"), "Read");
    EXPECT_EQ(CDataSource::GetConnectionStringValue("Data Source=/a;b.mdb", "Provider"), "");
}

}  // namespace
