#include "platform/data/KeyRemake.h"

#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/data/Command.h"
#include "platform/data/Connection.h"
#include "platform/data/DBTypes.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/Session.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace {

std::string Quoted(const std::string& name) {
    std::string text = "\"";
    for (const char c : name)
        text += c == '"' ? std::string("\"\"") : std::string(1, c);
    return text + "\"";
}

// --- reading a CREATE TABLE statement ----------------------------------------------

// A token of SQL: a word (a keyword, a bare name, a number), a quoted name or a
// string (both may name a column), or one character of punctuation. Spaces and
// comments lie between tokens.
struct Token {
    enum class Kind { Word, Name, Punct };
    Kind kind;
    std::size_t begin;
    std::size_t end;
};

bool WordChar(unsigned char c) {
    return std::isalnum(c) != 0 || c == '_' || c == '$' || c >= 0x80;
}

// False when a quote or comment does not end.
bool Tokenize(std::string_view sql, std::vector<Token>& tokens) {
    tokens.clear();
    std::size_t i = 0;
    while (i < sql.size()) {
        const unsigned char c = static_cast<unsigned char>(sql[i]);
        if (std::isspace(c) != 0) {
            ++i;
        } else if (sql.substr(i, 2) == "--") {
            const std::size_t end = sql.find('\n', i);
            i = end == std::string_view::npos ? sql.size() : end + 1;
        } else if (sql.substr(i, 2) == "/*") {
            const std::size_t end = sql.find("*/", i + 2);
            i = end == std::string_view::npos ? sql.size() : end + 2;
        } else if (c == '"' || c == '\'' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : static_cast<char>(c);
            std::size_t j = i + 1;
            for (;;) {
                j = sql.find(close, j);
                if (j == std::string_view::npos)
                    return false;
                // A doubled quote stands for itself; brackets have no escape.
                if (close != ']' && j + 1 < sql.size() && sql[j + 1] == close) {
                    j += 2;
                    continue;
                }
                break;
            }
            tokens.push_back({Token::Kind::Name, i, j + 1});
            i = j + 1;
        } else if (WordChar(c)) {
            std::size_t j = i;
            while (j < sql.size() && WordChar(static_cast<unsigned char>(sql[j])))
                ++j;
            tokens.push_back({Token::Kind::Word, i, j});
            i = j;
        } else {
            tokens.push_back({Token::Kind::Punct, i, i + 1});
            ++i;
        }
    }
    return true;
}

class CreateStatement {
public:
    explicit CreateStatement(const std::string& sql) : m_sql(sql) {}

    bool Read() { return Tokenize(m_sql, m_tokens); }
    std::size_t Count() const { return m_tokens.size(); }
    const Token& At(std::size_t i) const { return m_tokens[i]; }

    bool IsWord(std::size_t i, std::string_view word) const {
        return i < m_tokens.size() && m_tokens[i].kind == Token::Kind::Word && EqualsNoCase(Text(i), word);
    }
    bool IsAnyWord(std::size_t i, std::initializer_list<std::string_view> words) const {
        return std::any_of(words.begin(), words.end(), [&](std::string_view word) { return IsWord(i, word); });
    }
    bool IsPunct(std::size_t i, char c) const {
        return i < m_tokens.size() && m_tokens[i].kind == Token::Kind::Punct && m_sql[m_tokens[i].begin] == c;
    }
    std::string_view Text(std::size_t i) const {
        return std::string_view(m_sql).substr(m_tokens[i].begin, m_tokens[i].end - m_tokens[i].begin);
    }
    // The text from token `first` through token `last`, as written; empty when first > last.
    std::string Span(std::size_t first, std::size_t last) const {
        if (first > last || last >= m_tokens.size())
            return {};
        return m_sql.substr(m_tokens[first].begin, m_tokens[last].end - m_tokens[first].begin);
    }
    // A name as SQLite reads it: a quoted one without its quotes.
    std::string Name(std::size_t i) const {
        const std::string_view text = Text(i);
        if (m_tokens[i].kind != Token::Kind::Name)
            return std::string(text);
        const char close = text.front() == '[' ? ']' : text.front();
        std::string name;
        for (std::size_t k = 1; k + 1 < text.size(); ++k) {
            name += text[k];
            if (close != ']' && text[k] == close)
                ++k;   // the second quote of a doubled one
        }
        return name;
    }
    // The token closing the parenthesis opened at `open`, or Count().
    std::size_t Closing(std::size_t open) const {
        int depth = 0;
        for (std::size_t i = open; i < m_tokens.size(); ++i) {
            if (IsPunct(i, '('))
                ++depth;
            else if (IsPunct(i, ')') && --depth == 0)
                return i;
        }
        return m_tokens.size();
    }

private:
    const std::string& m_sql;
    std::vector<Token> m_tokens;
};

// The words that begin a column's constraint, and so end its type.
bool BeginsConstraint(const CreateStatement& s, std::size_t i) {
    return s.IsAnyWord(i, {"CONSTRAINT", "PRIMARY", "NOT", "NULL", "UNIQUE", "CHECK", "DEFAULT", "COLLATE",
                           "REFERENCES", "GENERATED", "AS"});
}

// A PRIMARY KEY constraint at token `at` (PRIMARY): where it ends (its last
// token), its conflict clause and whether it has AUTOINCREMENT.
struct PrimaryKeyClause {
    std::size_t last = 0;
    std::string conflict;   // " ON CONFLICT ..." or empty
    bool autoincrement = false;
};

PrimaryKeyClause ReadPrimaryKey(const CreateStatement& s, std::size_t at, std::size_t end) {
    PrimaryKeyClause clause;
    std::size_t i = at + 2;   // past PRIMARY KEY
    for (; i < end; ++i) {
        if (s.IsAnyWord(i, {"ASC", "DESC"}))
            continue;
        if (s.IsWord(i, "AUTOINCREMENT")) {
            clause.autoincrement = true;
            continue;
        }
        if (s.IsWord(i, "ON") && s.IsWord(i + 1, "CONFLICT") && i + 2 < end) {
            clause.conflict = " ON CONFLICT " + std::string(s.Text(i + 2));
            i += 2;
            continue;
        }
        break;
    }
    clause.last = i - 1;
    return clause;
}

// The column definition of tokens [first, end) written anew: `key` true makes it
// the INTEGER PRIMARY KEY (AUTOINCREMENT where it was so or `autoincrement` asks
// for it), else a primary key it has becomes a UNIQUE one.
std::string ColumnDefinition(const CreateStatement& s, std::size_t first, std::size_t end, bool key,
                             bool autoincrement) {
    // The type: the tokens after the name up to the first constraint outside parentheses.
    std::size_t constraints = first + 1;
    for (int depth = 0; constraints < end; ++constraints) {
        if (depth == 0 && BeginsConstraint(s, constraints))
            break;
        if (s.IsPunct(constraints, '('))
            ++depth;
        else if (s.IsPunct(constraints, ')'))
            --depth;
    }
    std::size_t primary = end;
    for (std::size_t i = constraints, depth = 0; i < end; ++i) {
        if (s.IsPunct(i, '('))
            ++depth;
        else if (s.IsPunct(i, ')'))
            --depth;
        else if (depth == 0 && s.IsWord(i, "PRIMARY") && s.IsWord(i + 1, "KEY")) {
            primary = i;
            break;
        }
    }
    if (!key) {
        if (primary == end)
            return s.Span(first, end - 1);
        const PrimaryKeyClause clause = ReadPrimaryKey(s, primary, end);
        std::string text = s.Span(first, primary - 1) + " UNIQUE" + clause.conflict;
        if (clause.last + 1 < end)
            text += " " + s.Span(clause.last + 1, end - 1);
        return text;
    }
    std::string text = std::string(s.Text(first)) + " INTEGER PRIMARY KEY";
    std::size_t before = primary;   // the constraints before the primary key's, less its name
    std::size_t after = end;
    if (primary != end) {
        const PrimaryKeyClause clause = ReadPrimaryKey(s, primary, end);
        text += clause.conflict;
        autoincrement = autoincrement || clause.autoincrement;
        after = clause.last + 1;
        if (before >= constraints + 2 && s.IsWord(before - 2, "CONSTRAINT"))
            before -= 2;
    }
    if (autoincrement)
        text += " AUTOINCREMENT";
    if (constraints < before)
        text += " " + s.Span(constraints, before - 1);
    if (after < end)
        text += " " + s.Span(after, end - 1);
    return text;
}

// A table constraint of tokens [first, end): dropped (empty) when it is a primary
// key of the key column alone; another primary key becomes a UNIQUE one.
std::string TableConstraint(const CreateStatement& s, std::size_t first, std::size_t end, const std::string& key) {
    std::size_t primary = first;
    if (s.IsWord(primary, "CONSTRAINT"))
        primary += 2;
    if (!(s.IsWord(primary, "PRIMARY") && s.IsWord(primary + 1, "KEY")))
        return s.Span(first, end - 1);
    const std::size_t open = primary + 2;
    if (!s.IsPunct(open, '('))
        return s.Span(first, end - 1);
    const std::size_t close = s.Closing(open);
    bool keyAlone = close < end && open + 1 < close && EqualsNoCase(s.Name(open + 1), key);
    for (std::size_t i = open + 1; keyAlone && i < close; ++i)
        keyAlone = !s.IsPunct(i, ',');
    if (keyAlone)
        return {};
    std::string text = primary > first ? s.Span(first, primary - 1) + " " : std::string();
    return text + "UNIQUE " + s.Span(open, end - 1);
}

// --- the table as the file holds it --------------------------------------------------

struct TableFacts {
    std::string name;   // as the file spells it
    bool table = false;
    bool withoutRowid = false;
    std::vector<std::string> columns;
    std::string keyColumn;   // as the file spells it; empty: none
    std::string keyType;
    std::int32_t keyPosition = 0;
    int keyColumns = 0;
};

HRESULT ReadTable(const CSession& session, const std::string& table, const std::string& key, TableFacts& facts) {
    facts = TableFacts();
    CCommand object;
    HRESULT hr = object.Open(session,
                             "SELECT name, type, wr FROM pragma_table_list WHERE schema = 'main' AND name = ? "
                             "COLLATE NOCASE;",
                             {CDBValue::Text(table)});
    if (SUCCEEDED(hr))
        hr = object.MoveFirst();
    if (FAILED(hr))
        return hr;
    if (hr != S_OK)
        return S_OK;
    std::string type;
    std::int32_t withoutRowid = 0;
    object.GetString(1, facts.name);
    object.GetString(2, type);
    object.GetInt32(3, withoutRowid);
    object.Close();
    facts.table = EqualsNoCase(type, "table");
    facts.withoutRowid = withoutRowid != 0;
    if (!facts.table)
        return S_OK;
    CCommand columns;
    hr = columns.Open(session, "SELECT name, type, pk FROM pragma_table_xinfo(?);", {CDBValue::Text(facts.name)});
    for (hr = SUCCEEDED(hr) ? columns.MoveFirst() : hr; hr == S_OK; hr = columns.MoveNext()) {
        std::string name;
        std::int32_t position = 0;
        columns.GetString(1, name);
        columns.GetInt32(3, position);
        if (position > 0)
            ++facts.keyColumns;
        if (EqualsNoCase(name, key)) {
            facts.keyColumn = name;
            columns.GetString(2, facts.keyType);
            facts.keyPosition = position;
        }
        facts.columns.push_back(std::move(name));
    }
    return FAILED(hr) ? hr : S_OK;
}

HRESULT IsAlias(const CSession& session, const TableFacts& facts, bool& alias) {
    alias = facts.table && !facts.withoutRowid && !facts.keyColumn.empty() && facts.keyPosition == 1 &&
            facts.keyColumns == 1 && EqualsNoCase(facts.keyType, "INTEGER");
    if (!alias)
        return S_OK;
    // A primary key that needs an index of its own is no alias of the rowid
    // ("INTEGER PRIMARY KEY DESC").
    CCommand index;
    HRESULT hr = index.Open(session, "SELECT count(*) FROM pragma_index_list(?) WHERE origin = 'pk';",
                            {CDBValue::Text(facts.name)});
    if (SUCCEEDED(hr))
        hr = index.MoveFirst();
    if (FAILED(hr))
        return hr;
    std::int32_t indexes = 0;
    index.GetInt32(1, indexes);
    alias = indexes == 0;
    return S_OK;
}

// The first value of a one-column query as SQL writes it (quote()), or empty.
HRESULT FirstValue(const CSession& session, const std::string& sql, std::string& value,
                   const std::vector<CDBValue>& params = {}) {
    value.clear();
    CCommand command;
    HRESULT hr = command.Open(session, sql, params);
    if (SUCCEEDED(hr))
        hr = command.MoveFirst();
    if (FAILED(hr))
        return hr;
    if (hr == S_OK)
        command.GetString(1, value, 40);
    return S_OK;
}

HRESULT Run(const CSession& session, const std::string& sql, const std::vector<CDBValue>& params = {}) {
    CCommand command;
    return command.Execute(session, sql, params);
}

HRESULT Refuse(std::string& problem, std::string text) {
    problem = std::move(text);
    return ReportDataError(DB_E_SCHEMAVIOLATION, IID_ICommand, problem);
}

// Where the table made anew (`work`) numbers its `key` on from its sequence
// (AUTOINCREMENT), the sequence goes on from the greatest number it or the file's
// sequence of the table it replaces (`table`, a row another tool may have left)
// has given, as one row that the rename takes along: a key once given is never
// given again.
HRESULT CarrySequence(const CSession& session, const std::string& table, const std::string& work,
                      const std::string& key) {
    int autoincrement = 0;
    if (sqlite3_table_column_metadata(session.Connection()->Handle(), "main", work.c_str(), key.c_str(), nullptr,
                                      nullptr, nullptr, nullptr, &autoincrement) != SQLITE_OK ||
        autoincrement == 0)
        return S_OK;
    const std::vector<CDBValue> names = {CDBValue::Text(work), CDBValue::Text(table)};
    const std::string rows = " FROM sqlite_sequence WHERE name = ? OR name = ? COLLATE NOCASE";
    CCommand given;
    HRESULT hr = given.Open(session, "SELECT max(seq)" + rows + ";", names);
    if (SUCCEEDED(hr))
        hr = given.MoveFirst();
    if (FAILED(hr))
        return hr;
    std::int64_t greatest = 0;
    const bool any = hr == S_OK && given.GetInt64(1, greatest) == DBSTATUS_S_OK;
    given.Close();
    if (!any)
        return S_OK;
    if (FAILED(hr = Run(session, "DELETE" + rows + ";", names)))
        return hr;
    return Run(session, "INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?);",
               {CDBValue::Text(work), CDBValue::Integer(greatest)});
}

// One table, inside the caller's transaction.
HRESULT RemakeKeyTable(const CSession& session, const KeyedTable& wanted, bool& remade, std::string& problem) {
    remade = false;
    TableFacts facts;
    HRESULT hr = ReadTable(session, wanted.table, wanted.key, facts);
    if (FAILED(hr))
        return hr;
    if (!facts.table)
        return facts.name.empty() ? S_OK : Refuse(problem, wanted.table + " is not a table");
    bool alias = false;
    if (FAILED(hr = IsAlias(session, facts, alias)))
        return hr;
    if (alias)
        return S_OK;
    if (facts.keyColumn.empty())
        return Refuse(problem, facts.name + " has no column " + wanted.key);
    const std::string table = Quoted(facts.name);
    const std::string key = Quoted(facts.keyColumn);

    // The keys must stay what they are: each a whole number, none on two rows.
    std::string value;
    if (FAILED(hr = FirstValue(session,
                               "SELECT quote(" + key + ") FROM " + table + " WHERE " + key + " IS NOT NULL AND typeof(" +
                                   key + ") <> 'integer' LIMIT 1;",
                               value)))
        return hr;
    if (!value.empty())
        return Refuse(problem, facts.name + " has a row whose " + facts.keyColumn + " is " + value +
                                   ", which is not a whole number");
    if (FAILED(hr = FirstValue(session,
                               "SELECT " + key + " FROM " + table + " WHERE " + key + " IS NOT NULL GROUP BY " + key +
                                   " HAVING count(*) > 1 LIMIT 1;",
                               value)))
        return hr;
    if (!value.empty())
        return Refuse(problem, "More than one row of " + facts.name + " has the " + facts.keyColumn + " " + value);

    std::string createSql;
    CCommand definition;
    hr = definition.Open(session, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?;",
                         {CDBValue::Text(facts.name)});
    if (SUCCEEDED(hr) && (hr = definition.MoveFirst()) == S_OK)
        definition.GetString(1, createSql);
    definition.Close();
    if (FAILED(hr))
        return hr;
    const std::string work = "tovric_key_" + facts.name;
    if (FAILED(hr = FirstValue(session, "SELECT name FROM sqlite_master WHERE name = ? COLLATE NOCASE;", value,
                               {CDBValue::Text(work)})))
        return hr;
    const std::string newSql = RowidKeyTableSql(createSql, work, facts.keyColumn, wanted.autoincrement);
    if (newSql.empty() || !value.empty())
        return Refuse(problem, "The definition of " + facts.name + " could not be read to make " + facts.keyColumn +
                                   " its INTEGER PRIMARY KEY");

    // What the table's drop takes with it, made again afterwards as the file had it.
    // A trigger is the table's whatever the letter case its statement names it in.
    std::vector<std::string> dependents;
    CCommand objects;
    hr = objects.Open(session,
                      "SELECT sql FROM sqlite_master WHERE tbl_name = ? COLLATE NOCASE AND type IN ('index', "
                      "'trigger') AND sql IS NOT NULL ORDER BY type = 'trigger', rowid;",
                      {CDBValue::Text(facts.name)});
    for (hr = SUCCEEDED(hr) ? objects.MoveFirst() : hr; hr == S_OK; hr = objects.MoveNext()) {
        std::string sql;
        objects.GetString(1, sql);
        dependents.push_back(std::move(sql));
    }
    objects.Close();
    if (FAILED(hr))
        return hr;

    if (FAILED(hr = Run(session, newSql)))
        return hr;
    TableFacts made;
    if (FAILED(hr = ReadTable(session, work, facts.keyColumn, made)) || FAILED(hr = IsAlias(session, made, alias)))
        return hr;
    const auto sameNames = [](const std::vector<std::string>& a, const std::vector<std::string>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const std::string& x, const std::string& y) { return EqualsNoCase(x, y); });
    };
    if (!alias || !sameNames(made.columns, facts.columns))
        return Refuse(problem, facts.name + " could not be made anew with " + facts.keyColumn +
                                   " as its INTEGER PRIMARY KEY");

    std::string columns;
    for (const std::string& column : facts.columns)
        columns += (columns.empty() ? "" : ", ") + Quoted(column);
    const std::string copy = "INSERT INTO " + Quoted(work) + " (" + columns + ") SELECT " + columns + " FROM " + table;
    // The rows with a key first, so that a row without one gets a key above all
    // (and above all the sequence gave).
    if (FAILED(hr = Run(session, copy + " WHERE " + key + " IS NOT NULL;")) ||
        FAILED(hr = CarrySequence(session, facts.name, work, facts.keyColumn)) ||
        FAILED(hr = Run(session, copy + " WHERE " + key + " IS NULL" +
                                     (facts.withoutRowid ? std::string(";") : " ORDER BY rowid;"))))
        return hr;
    std::string before;
    std::string after;
    if (FAILED(hr = FirstValue(session, "SELECT count(*) FROM " + table + ";", before)) ||
        FAILED(hr = FirstValue(session, "SELECT count(*) FROM " + Quoted(work) + ";", after)))
        return hr;
    if (before != after)
        return Refuse(problem, facts.name + " could not be copied whole");
    if (FAILED(hr = Run(session, "DROP TABLE " + table + ";")) ||
        FAILED(hr = Run(session, "ALTER TABLE " + Quoted(work) + " RENAME TO " + table + ";")))
        return hr;
    for (const std::string& sql : dependents)
        if (FAILED(hr = Run(session, sql)))
            return hr;
    remade = true;
    return S_OK;
}

// A pragma's value on the connection (an integer), or -1.
int PragmaValue(sqlite3* db, const char* name) {
    const std::string sql = std::string("PRAGMA ") + name + ";";
    sqlite3_stmt* statement = nullptr;
    int value = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

void SetPragma(sqlite3* db, const char* name, int value) {
    const std::string sql = std::string("PRAGMA ") + name + " = " + std::to_string(value) + ";";
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

}  // namespace

std::string RowidKeyTableSql(const std::string& createSql, const std::string& name, const std::string& key,
                             bool autoincrement) {
    CreateStatement s(createSql);
    if (!s.Read() || !s.IsWord(0, "CREATE"))
        return {};
    std::size_t open = 0;
    while (open < s.Count() && !s.IsPunct(open, '('))
        ++open;
    const std::size_t close = s.Closing(open);
    if (close >= s.Count())
        return {};
    std::vector<std::string> definitions;
    bool keyFound = false;
    for (std::size_t first = open + 1; first < close;) {
        std::size_t end = first;
        for (int depth = 0; end < close && !(depth == 0 && s.IsPunct(end, ',')); ++end) {
            if (s.IsPunct(end, '('))
                ++depth;
            else if (s.IsPunct(end, ')'))
                --depth;
        }
        if (end == first)
            return {};
        std::string definition;
        if (s.IsAnyWord(first, {"CONSTRAINT", "PRIMARY", "UNIQUE", "CHECK", "FOREIGN"})) {
            definition = TableConstraint(s, first, end, key);
        } else {
            const bool isKey = EqualsNoCase(s.Name(first), key);
            keyFound = keyFound || isKey;
            definition = ColumnDefinition(s, first, end, isKey, autoincrement);
        }
        if (!definition.empty())
            definitions.push_back(std::move(definition));
        first = end + 1;
    }
    if (!keyFound)
        return {};
    std::string sql = "CREATE TABLE " + Quoted(name) + " (";
    for (std::size_t i = 0; i < definitions.size(); ++i)
        sql += (i ? ", " : "") + definitions[i];
    sql += ")";
    // The table's options but WITHOUT ROWID: its key is to be the rowid.
    std::string options;
    for (std::size_t first = close + 1; first < s.Count();) {
        std::size_t end = first;
        while (end < s.Count() && !s.IsPunct(end, ',') && !s.IsPunct(end, ';'))
            ++end;
        if (end > first && !(s.IsWord(first, "WITHOUT") && s.IsWord(first + 1, "ROWID")))
            options += (options.empty() ? " " : ", ") + s.Span(first, end - 1);
        first = end + 1;
    }
    return sql + options;
}

HRESULT IsRowidKey(const CSession& session, const std::string& table, const std::string& key, bool& alias) {
    alias = false;
    TableFacts facts;
    const HRESULT hr = ReadTable(session, table, key, facts);
    return FAILED(hr) ? hr : IsAlias(session, facts, alias);
}

HRESULT RemakeKeyTables(CSession& session, const std::vector<KeyedTable>& tables, std::string& problem,
                        std::vector<std::string>* remade) {
    problem.clear();
    if (remade)
        remade->clear();
    if (!session.IsOpen())
        return ReportDataError(E_UNEXPECTED, IID_ITransactionLocal, "The session is not open.");
    // Which tables need it, read before any lock is taken: most files need nothing.
    std::vector<const KeyedTable*> needed;
    for (const KeyedTable& table : tables) {
        TableFacts facts;
        bool alias = false;
        HRESULT hr = ReadTable(session, table.table, table.key, facts);
        if (SUCCEEDED(hr))
            hr = IsAlias(session, facts, alias);
        if (FAILED(hr))
            return hr;
        if (!alias && !facts.name.empty())   // a table the file lacks is the caller's to judge
            needed.push_back(&table);
    }
    if (needed.empty()) {
        ClearErrorInfo();
        return S_OK;
    }
    sqlite3* db = session.Connection()->Handle();
    const int foreignKeys = PragmaValue(db, "foreign_keys");
    const int legacyAlter = PragmaValue(db, "legacy_alter_table");
    SetPragma(db, "foreign_keys", 0);
    SetPragma(db, "legacy_alter_table", 1);
    HRESULT hr = session.StartTransaction();
    std::vector<std::string> written;
    for (std::size_t i = 0; SUCCEEDED(hr) && i < needed.size(); ++i) {
        bool made = false;
        std::string refusal;
        hr = RemakeKeyTable(session, *needed[i], made, refusal);
        if (FAILED(hr))
            problem = !refusal.empty() ? refusal
                                       : needed[i]->table + " must be made anew with " + needed[i]->key +
                                             " as its INTEGER PRIMARY KEY";
        if (made)
            written.push_back(needed[i]->table);
    }
    if (SUCCEEDED(hr))
        hr = session.Commit();
    // The transaction could not begin or end (the file is read-only, or another
    // program reads or writes it longer than the connection waits).
    if (FAILED(hr) && problem.empty())
        problem = needed.front()->table + " must be made anew with " + needed.front()->key +
                  " as its INTEGER PRIMARY KEY";
    if (FAILED(hr) && session.InTransaction()) {
        std::vector<ErrorRecord> records;
        GetErrorInfo(records);
        session.Abort();
        SetErrorRecords(std::move(records));
    }
    if (legacyAlter >= 0)
        SetPragma(db, "legacy_alter_table", legacyAlter);
    if (foreignKeys >= 0)
        SetPragma(db, "foreign_keys", foreignKeys);
    if (FAILED(hr))
        return hr;
    if (remade)
        *remade = std::move(written);
    ClearErrorInfo();
    return S_OK;
}
