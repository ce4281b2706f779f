// The item search of CItemDatabase: the condition map and the statement built from
// it. Every condition adds its own copy of tblDESCR to the joins, all copies tied
// by IID to the first one, and a multistate condition asks its copy for its
// (CID, CSID); so the statement finds the items that carry every condition's
// state, each once, in name order:
//
//   SELECT DISTINCT tblITEM.IID,ItemName FROM ((tblDESCR INNER JOIN tblDESCR AS
//   tblDESCR_1 ON tblDESCR.IID=tblDESCR_1.IID) INNER JOIN tblITEM ON
//   tblDESCR.IID=tblITEM.IID) WHERE((tblDESCR.CID=12)AND(tblDESCR.CSID=340) AND
//   (tblDESCR_1.CID=9)AND(tblDESCR_1.CSID=77)) ORDER BY ItemName COLLATE NOCASEU;
//
// (one line). The numbers come from the program's own conditions and are written
// with "%ld"; no outside text enters the statement. A condition of another type
// joins its copy but adds no term, and " AND " stands only between terms, so the
// statement stays valid whatever the mix.
#include "store/item/ItemDatabase.h"

#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/data/Command.h"
#include "platform/data/Session.h"
#include "store/core/OleDbErrors.h"
#include "store/item/AttributeTreeNode.h"
#include "store/item/ItemRecords.h"

namespace {

constexpr const char* kLinkTable = "tblDESCR";
constexpr const char* kItemTable = "tblITEM";
constexpr const char* kNodeStateSql = "SELECT * FROM tblCS WHERE CID=? AND CSID=?;";

}  // namespace

int CItemDatabase::AddCondition(int key, long cid, const std::string& typeCode, long csid,
                                const std::string& stateName, int value) {
    m_IdentMap.SetAt(key, CIdentCond(cid, typeCode, csid, stateName, value));
    return key;
}

bool CItemDatabase::AddConditionNode(CAttributeTreeNode* node) {
    if (node == nullptr || node->m_CID == 0)
        return false;
    const int key = static_cast<int>(node->m_nNodeId);
    CIdentCond held;
    if (m_IdentMap.Lookup(key, held))
        return true;

    CSession session;
    CCommand command;
    HRESULT hr = session.Open(m_dataSource);
    if (SUCCEEDED(hr))
        hr = command.Open(session, kNodeStateSql,
                          {CDBValue::Integer(node->m_CID), CDBValue::Integer(node->m_CSID)});
    if (SUCCEEDED(hr))
        hr = command.MoveFirst();
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return false;
    }
    CCharStateRecord record;
    if (hr == S_OK)
        record.GetRow(command);
    const long csid = record.m_CSID.Usable() ? record.m_CSID.value : 0;
    AddCondition(key, node->m_CID, "UM", csid, node->m_strText, 0);
    return true;
}

bool CItemDatabase::DropCondition(int key) {
    const bool removed = m_IdentMap.RemoveKey(key);
    LoadSqlItems(GetSQLStatement(), nullptr);
    return removed;
}

bool CItemDatabase::DropConditionNode(CAttributeTreeNode* node) {
    if (node == nullptr || node->m_CID == 0)
        return false;
    if (node->m_nNodeId < 0)
        return true;
    return m_IdentMap.RemoveKey(static_cast<int>(node->m_nNodeId));
}

void CItemDatabase::ClearAllCond() {
    m_IdentMap.RemoveAll();
    LoadSqlItems(GetSQLStatement(), nullptr);
}

void CItemDatabase::EnumIdentMap(void* context, IdentCondCallback callback) const {
    if (context == nullptr || callback == nullptr)
        return;
    for (POSITION pos = m_IdentMap.GetStartPosition(); pos != nullptr;) {
        int key = 0;
        CIdentCond condition;
        m_IdentMap.GetNextAssoc(pos, key, condition);
        if (condition.IsMultistate())
            callback(context, &condition);
    }
}

void CItemDatabase::FieldName_Split(const std::string& name, std::string& table, std::string& field) {
    const std::string trimmed = Trim(name);
    const std::size_t dot = trimmed.find('.');
    if (dot == std::string::npos) {
        table.clear();
        field = trimmed;
        return;
    }
    table = trimmed.substr(0, dot);
    field = trimmed.substr(dot);
}

std::string CItemDatabase::AutoAlias(const std::string& name, int n) {
    if (n <= 0 || name.empty())
        return name;
    std::string table;
    std::string field;
    FieldName_Split(name, table, field);
    if (table.empty())
        return StrFormat("%s_%d", name.c_str(), n);
    return name;
}

void CItemDatabase::Eval_AddJoin(const std::string& table, std::string& alias, std::string& joins, int& counter) {
    alias = counter == 0 ? table : AutoAlias(table, counter);
    ++counter;
    const std::string expression = alias == table ? table : table + " AS " + alias;
    if (joins.empty()) {
        joins = expression;
        m_strJoinAlias = alias;
        return;
    }
    joins = "(" + joins + " INNER JOIN " + expression + " ON " + m_strJoinAlias + ".IID=" + alias + ".IID)";
}

std::string CItemDatabase::GetSQLStatement() {
    if (m_IdentMap.IsEmpty())
        return {};
    std::string joins;
    std::string where;
    std::string alias;
    int counter = 0;
    for (POSITION pos = m_IdentMap.GetStartPosition(); pos != nullptr;) {
        int key = 0;
        CIdentCond condition;
        m_IdentMap.GetNextAssoc(pos, key, condition);
        Eval_AddJoin(kLinkTable, alias, joins, counter);
        if (!condition.IsMultistate())
            continue;
        if (!where.empty())
            where += " AND ";
        where += StrFormat("(%s.CID=%ld)AND(%s.CSID=%ld)", alias.c_str(), condition.m_CID, alias.c_str(),
                           condition.m_CSID);
    }
    where = Trim(where);
    if (!where.empty())
        where = " WHERE(" + where + ")";
    counter = 0;
    Eval_AddJoin(kItemTable, alias, joins, counter);
    return "SELECT DISTINCT tblITEM.IID,ItemName FROM " + joins + where + " ORDER BY ItemName COLLATE NOCASEU;";
}
