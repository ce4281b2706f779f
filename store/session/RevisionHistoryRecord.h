// CRevisionHistoryRecord: the row of tblRevisionHistory, through which a database
// says which revisions of its layout it has been through. The session database reads
// it to decide on its upgrade to revision 6.0; the item database reads it for its own
// revision check.
//
// Use: Open on a data source runs the default command on a new session and reads
// the first row into the fields; MoveNext reads the next one. Both answer S_OK on a
// row and DB_S_ENDOFROWSET past the last one (the fields are then cleared), or the
// layer's failure with its error record. Texts keep to their column widths (Rev_ver
// 50 characters, Rev_desc 255, Rev_author 50, Rev_memo 1023); NULL texts read as
// empty, a NULL date as the date value 0.
//
// RevisionNumber gives a version text's number: the integer value of its leading
// digits (after optional blanks and a sign), so "5.1" counts as 5 and "7b" as 7; a
// text without digits counts 0.
#pragma once

#include "platform/base/OleDateTime.h"
#include "platform/base/Types.h"
#include "platform/data/Command.h"
#include "platform/data/Session.h"

#include <string>

class CDataSource;

class CRevisionHistoryRecord {
public:
    CRevisionHistoryRecord();
    ~CRevisionHistoryRecord();
    CRevisionHistoryRecord(const CRevisionHistoryRecord&) = delete;
    CRevisionHistoryRecord& operator=(const CRevisionHistoryRecord&) = delete;

    HRESULT Open(const CDataSource& source);
    HRESULT MoveNext();
    void Close();
    void ClearRecord();

    static int RevisionNumber(const std::string& version);

    static const char* const kDefaultCommand;

    long m_Rev_id = 0;
    std::string m_Rev_ver;
    std::string m_Rev_desc;
    std::string m_Rev_author;
    COleDateTime m_Rev_date;
    std::string m_Rev_memo;

private:
    HRESULT ReadRow(HRESULT fetch);

    CSession m_session;
    CCommand m_command;
};
