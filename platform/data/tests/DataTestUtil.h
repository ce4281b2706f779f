// Shared by the data layer's tests: a small schema shaped like the store's tables,
// a fixture that makes it in a fresh folder, and a reader of the error records.
#pragma once

#include "platform/base/Result.h"
#include "platform/data/Command.h"
#include "platform/data/DataSource.h"
#include "platform/data/DatabaseFile.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/Session.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace datatest {

inline const char* const kSchema = R"sql(
CREATE TABLE tblTesters (
  TesterID INTEGER PRIMARY KEY AUTOINCREMENT,
  FirstName TEXT(10) COLLATE NOCASEU CHECK (length(FirstName) <= 10),
  LastName TEXT(50) COLLATE NOCASEU NOT NULL UNIQUE CHECK (length(LastName) <= 50),
  Rate REAL,
  Level SMALLINT,
  Photo BLOB,
  Notes TEXT DEFAULT 'none');
CREATE TABLE tblSessions (
  SessionID INTEGER PRIMARY KEY AUTOINCREMENT,
  TesterID INTEGER REFERENCES tblTesters (TesterID),
  Notes TEXT);
)sql";

// The one record the last failing call left (and clears the error object).
inline ErrorRecord TakeSingleRecord() {
    std::vector<ErrorRecord> records;
    EXPECT_EQ(GetErrorInfo(records), S_OK) << "no error object";
    EXPECT_EQ(records.size(), 1u);
    return records.empty() ? ErrorRecord{} : records.front();
}

inline bool HasErrorObject() {
    std::vector<ErrorRecord> records;
    const bool has = GetErrorInfo(records) == S_OK;
    if (has)
        SetErrorRecords(records);  // put them back
    return has;
}

class DataTest : public tovtest::TovricTest {
protected:
    void SetUp() override {
        tovtest::TovricTest::SetUp();
        m_path = Root() + "/session.mdb";
        ASSERT_EQ(CreateDatabaseFromSchema(m_path, kSchema), S_OK);
        ASSERT_EQ(m_source.OpenFromFile(m_path), S_OK);
        ASSERT_EQ(m_session.Open(m_source), S_OK);
    }
    void TearDown() override {
        m_session.Close();
        m_source.Close();
        ClearErrorInfo();
        tovtest::TovricTest::TearDown();
    }

    HRESULT Exec(const std::string& sql, DBROWCOUNT* rows = nullptr) {
        CCommand cmd;
        return cmd.Execute(m_session, sql, rows);
    }

    // Single-value query: the first column of the first row as text ("" when none).
    std::string Scalar(const std::string& sql) {
        CCommand cmd;
        std::string value;
        if (cmd.Open(m_session, sql) == S_OK && cmd.MoveFirst() == S_OK)
            cmd.GetString(1, value);
        return value;
    }

    std::string m_path;
    CDataSource m_source;
    CSession m_session;
};

}  // namespace datatest
