/*
 * Builds the table shapes a keyed file is checked against from the table of references. It then
 * runs that check on a session of its own and turns each kind of failure into one message box.
 */
#include "store/core/KeyedTables.h"

#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/data/DataSource.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/Session.h"
#include "platform/ui/Prompter.h"
#include "store/core/OleDbErrors.h"

#include <algorithm>

const char* ReferencedKey(ReferenceDatabase database, const std::string& table) {
    // The first reference whose parent matches wins, so a table named by several references takes
    // the first one's key.
    for (const Reference& reference : References(database))
        if (table == reference.parent)
            return reference.key;
    return nullptr;
}

std::vector<TableShape> KeyedTableShapes(ReferenceDatabase database, std::vector<TableShape> more) {
    std::vector<TableShape> shapes;
    for (const Reference& reference : References(database)) {
        const auto known = [&](const TableShape& shape) { return shape.name == reference.parent; };
        // A parent named by several references, or one that `more` supplies, is added only once;
        // the entries of `more` follow in their own order.
        if (std::none_of(shapes.begin(), shapes.end(), known) && std::none_of(more.begin(), more.end(), known))
            shapes.push_back({reference.parent, {}, true, reference.key});
    }
    for (TableShape& shape : more) {
        // A key that `more` already gives is kept, even when the references name another.
        if (const char* key = ReferencedKey(database, shape.name); key != nullptr && shape.key.empty())
            shape.key = key;
        shapes.push_back(std::move(shape));
    }
    // These files never give a key again once it was given (each such table's key
    // is AUTOINCREMENT in the programs' schemas): a table made anew keeps to that.
    for (TableShape& shape : shapes)
        shape.autoincrement = !shape.key.empty();
    return shapes;
}

bool CheckKeyedFile(const CDataSource& source, const std::vector<TableShape>& shapes, const std::string& kind) {
    CSession session;
    std::string problem;
    HRESULT hr = session.Open(source);
    if (SUCCEEDED(hr))
        hr = CheckAndKeyTableShapes(session, shapes, problem);
    if (SUCCEEDED(hr))
        return true;
    // Missing tables or wrong shapes are the file's fault, so the thread's records are dropped and
    // the user reads the problem text the check filled in.
    if (hr == DB_E_NOTABLE || hr == DB_E_SCHEMAVIOLATION) {
        ClearErrorInfo();
        AfxMessageBox(StrFormat("This is not a valid Tovric %s database: %s. Nothing in the file was changed.",
                                kind.c_str(), problem.c_str()),
                      MB_OK | MB_ICONERROR);
        return false;
    }
    // With no problem described, the failure is shown through the thread's error records like any
    // other.
    if (problem.empty()) {
        DisplayOLEDBErrorRecords(hr);
        return false;
    }
    // The file needed a change that could not be written.
    std::vector<ErrorRecord> records;
    GetErrorInfo(records);
    // The first record's description is preferred; without records, the system message for hr,
    // with trailing whitespace trimmed, says why.
    const std::string why = records.empty() ? TrimRight(GetSystemMessageText(hr)) : records.front().description;
    AfxMessageBox(StrFormat("The %s database cannot be used as it is: %s, so that every new row gets a key of its "
                            "own, and the file could not be written.\n%s\nNothing in the file was changed.",
                            kind.c_str(), problem.c_str(), why.c_str()),
                  MB_OK | MB_ICONERROR);
    return false;
}
