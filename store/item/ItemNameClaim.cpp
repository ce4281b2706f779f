#include "store/item/ItemNameClaim.h"

#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/data/Command.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/TextFold.h"
#include "store/item/Item.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The range bounds name their collation: compared by the column's declared one
// (none on a file made by another tool), they would miss twins that lie outside
// the ranges of that order. Which rows in the ranges are twins is decided by
// ItemNameKey, not by a collation.
constexpr const char* kNamesBetweenSql =
    "SELECT IID, ItemName FROM tblITEM WHERE ItemName >= ? COLLATE NOCASE AND ItemName < ? COLLATE NOCASE "
    "AND IID <> ?;";
constexpr const char* kNamesFromSql = "SELECT IID, ItemName FROM tblITEM WHERE ItemName >= ? COLLATE NOCASE AND IID <> ?;";
constexpr const char* kNameOfSql = "SELECT ItemName FROM tblITEM WHERE IID = ?;";

// What canonical decomposition makes of the characters: those that stand for one
// other character alone (the Kelvin sign for K), and those that are a letter with
// marks (é for e and an acute accent), by the folded letter.
struct Decompositions {
    std::unordered_map<char32_t, std::u32string> singletons;   // folded target -> characters
    std::unordered_map<char32_t, std::vector<std::pair<char32_t, std::u32string>>> byBase;   // folded base ->
                                                                                              // (character, marks)
};

std::u32string Decomposed(const std::u32string& text) {
    const QString decomposed = QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()))
                                   .normalized(QString::NormalizationForm_D);
    return decomposed.toStdU32String();
}

const Decompositions& TheDecompositions() {
    static const Decompositions table = [] {
        Decompositions built;
        for (char32_t c = 0x80; c < 0x30000; ++c) {
            if (c >= 0xD800 && c < 0xE000)
                continue;
            const std::u32string parts = Decomposed(std::u32string(1, c));
            if (parts.size() == 1 && parts[0] != c)
                built.singletons[FoldCase(parts[0])].push_back(c);
            else if (parts.size() > 1)
                built.byBase[FoldCase(parts[0])].emplace_back(c, parts.substr(1));
        }
        return built;
    }();
    return table;
}

bool IsMark(char32_t c) {
    return QChar::isMark(c) || QChar::combiningClass(c) != 0;
}

// Whether every mark of `some` is among `all` (as many times).
bool MarksWithin(std::u32string some, std::u32string all) {
    for (const char32_t mark : some) {
        const auto it = std::find(all.begin(), all.end(), mark);
        if (it == all.end())
            return false;
        all.erase(it);
    }
    return true;
}

// Where the names of one ItemNameKey as `name` lie in an index ordered by NOCASE.
// Each character of the name, composed, stands for itself in any case, or for a
// character that decomposes into it alone; the first that carries marks (an
// accented letter) may also be written as its letter and marks, or as another
// precomposed letter with some of them, so the names are followed up to there.
std::vector<NoCaseRange> NameRanges(std::string_view name) {
    if (!IsUtf8(name))
        return NoCaseIndexRanges(name);
    const std::u32string composed = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))
                                        .normalized(QString::NormalizationForm_C)
                                        .toStdU32String();
    const bool ascii = std::all_of(composed.begin(), composed.end(), [](char32_t c) { return c < 0x80; });
    const Decompositions* table = nullptr;
    std::vector<std::u32string> positions;
    for (std::size_t i = 0; i < composed.size();) {
        std::size_t end = i + 1;
        while (end < composed.size() && IsMark(composed[end]))
            ++end;
        const std::u32string parts = Decomposed(composed.substr(i, end - i));
        i = end;
        const char32_t base = parts[0];
        std::u32string alternatives(1, base);
        // The ASCII letters K, ';' and '`' are the only ASCII targets of a singleton.
        if (!ascii || base == 'K' || base == 'k' || base == ';' || base == '`') {
            if (table == nullptr)
                table = &TheDecompositions();
            if (const auto it = table->singletons.find(FoldCase(base)); it != table->singletons.end())
                alternatives += it->second;
        }
        if (parts.size() == 1) {
            positions.push_back(std::move(alternatives));
            continue;
        }
        if (table == nullptr)
            table = &TheDecompositions();
        if (const auto it = table->byBase.find(FoldCase(base)); it != table->byBase.end())
            for (const auto& [c, marks] : it->second)
                if (MarksWithin(marks, parts.substr(1)))
                    alternatives += c;
        positions.push_back(std::move(alternatives));
        break;
    }
    return NoCaseIndexRanges(positions);
}

}  // namespace

HRESULT FindItemNamed(const CSession& session, const std::string& name, long iid, long& holder, std::string& held) {
    const std::u32string key = ItemNameKey(name);
    CCommand query;
    for (const NoCaseRange& range : NameRanges(name)) {
        std::vector<CDBValue> params{CDBValue::Text(range.from)};
        if (!range.to.empty())
            params.push_back(CDBValue::Text(range.to));
        params.push_back(CDBValue::Integer(iid));
        HRESULT hr = query.Open(session, range.to.empty() ? kNamesFromSql : kNamesBetweenSql, params);
        if (SUCCEEDED(hr))
            hr = query.MoveFirst();
        for (; hr == S_OK; hr = query.MoveNext()) {
            std::string stored;
            if (query.GetString(2, stored) != DBSTATUS_S_OK || ItemNameKey(stored) != key)
                continue;
            std::int32_t found = 0;
            query.GetInt32(1, found);
            holder = found;
            held = std::move(stored);
            return S_OK;
        }
        if (FAILED(hr))
            return hr;
    }
    return S_FALSE;
}

CItemNameClaim::~CItemNameClaim() {
    if (m_own && m_session.InTransaction())
        m_session.Abort();
}

HRESULT CItemNameClaim::Begin(const CDataSource& source, const std::string& name, long iid) {
    HRESULT hr = m_session.Open(source);
    if (FAILED(hr))
        return hr;
    // A transaction of the caller's covers the write.
    if (!m_session.TransactionRuns()) {
        hr = m_session.StartTransaction();
        m_own = SUCCEEDED(hr);
        if (FAILED(hr))
            return hr;
    }

    long holder = 0;
    std::string held;
    hr = FindItemNamed(m_session, name, iid, holder, held);
    if (hr != S_OK)
        return FAILED(hr) ? hr : S_OK;   // S_FALSE: the name is free
    // A file from before the name rule may hold two items of one name already: the
    // one of them keeps its name (in any form), and stays editable.
    if (iid != 0) {
        CCommand own;
        std::string current;
        if (own.Open(m_session, kNameOfSql, {CDBValue::Integer(iid)}) == S_OK && own.MoveFirst() == S_OK &&
            own.GetString(1, current) == DBSTATUS_S_OK && ItemNameKey(Trim(current)) == ItemNameKey(name))
            return S_OK;
        ClearErrorInfo();
    }
    return ReportDataError(DB_E_INTEGRITYVIOLATION, IID_ICommand,
                           StrFormat("UNIQUE constraint failed: tblITEM.ItemName (item %d is called '%s')",
                                     static_cast<int>(holder), held.c_str()));
}

HRESULT CItemNameClaim::Commit() {
    if (!m_own)
        return S_OK;
    m_own = false;
    const HRESULT hr = m_session.Commit();
    if (FAILED(hr) && m_session.InTransaction()) {
        // The commit did not happen: the writes go, the reason stays the record.
        std::vector<ErrorRecord> records;
        GetErrorInfo(records);
        m_session.Abort();
        SetErrorRecords(std::move(records));
    }
    return hr;
}
