/*
 * Counts the rows a list passes over and turns them into one message box, shown at most once for
 * each pair of connection serial and text. Add counts each row and keeps the names of the first
 * five; Text builds the sentence from the count and those names. Say checks the shared set under
 * g_saidLock and, while a transaction is open on the connection, parks the text in g_waiting
 * instead of showing it. SayWaiting later shows that connection's parked texts in the order they
 * were parked.
 */
#include "store/core/PassedOver.h"

#include "platform/data/Connection.h"
#include "platform/data/DataSource.h"
#include "platform/ui/Prompter.h"

#include <sqlite3.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <utility>

namespace {

// The rows named in the box; the others are counted.
constexpr std::size_t kNamed = 5;

// What has been said, by connection: a list read again does not say it again; and
// what waits for a transaction to end.
std::mutex g_saidLock;
// Keyed by serial and the whole text, so a list whose count or names changed makes a new pair and
// is shown again.
std::set<std::pair<std::uint64_t, std::string>> g_said;
std::vector<std::pair<std::uint64_t, std::string>> g_waiting;   // in the order the lists were read

bool TransactionRuns(const CDataSource& source) {
    // SQLite reports autocommit as 0 while a transaction is open on the handle.
    return sqlite3_get_autocommit(source.Connection()->Handle()) == 0;
}

void Show(const std::string& text) {
    AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
}

}  // namespace

CPassedOver::CPassedOver(std::string one, std::string many, std::string key,
                         std::function<std::string(const CCommand& row)> name)
    : m_one(std::move(one)), m_many(std::move(many)), m_key(std::move(key)), m_name(std::move(name)) {}

void CPassedOver::Add(const CCommand& row) {
    ++m_count;
    if (m_name && m_names.size() < kNamed)
        m_names.push_back(m_name(row));
}

std::string CPassedOver::Text() const {
    if (m_count == 0)
        return {};
    const bool one = m_count == 1;
    std::string text = std::to_string(m_count) + " " + (one ? m_one + " is" : m_many + " are") +
                       " not listed, because " + (one ? "its " : "their ") + m_key +
                       " is 0, empty or too large for this program to know " + (one ? "it" : "them") + " by";
    if (m_names.empty())
        return text + ".";
    text += ": ";
    for (std::size_t i = 0; i < m_names.size(); ++i)
        text += (i ? "; " : "") + (m_names[i].empty() ? std::string("(no name)") : m_names[i]);
    // With 7 rows passed over and 5 names kept, the text ends "; and 2 more."
    if (m_count > m_names.size())
        text += "; and " + std::to_string(m_count - m_names.size()) + " more";
    return text + ".";
}

void CPassedOver::Say(const CDataSource& source) const {
    if (m_count == 0 || !source.Connection())
        return;
    std::pair<std::uint64_t, std::string> said(source.Connection()->Serial(), Text());
    {
        const std::lock_guard<std::mutex> lock(g_saidLock);
        if (g_said.count(said) != 0)
            return;
        const auto waiting = std::find(g_waiting.begin(), g_waiting.end(), said);
        // The pair stays out of g_said here, so the next Say or SayWaiting after the transaction
        // ends can still show it.
        if (TransactionRuns(source)) {
            if (waiting == g_waiting.end())
                g_waiting.push_back(std::move(said));
            return;
        }
        if (waiting != g_waiting.end())
            g_waiting.erase(waiting);
        g_said.insert(said);
    }
    // Shown after the lock is released, so a box left open does not block other callers of Say or
    // SayWaiting.
    Show(said.second);
}

void CPassedOver::SayWaiting(const CDataSource& source) {
    if (!source.Connection() || TransactionRuns(source))
        return;
    const std::uint64_t serial = source.Connection()->Serial();
    std::vector<std::string> texts;
    {
        const std::lock_guard<std::mutex> lock(g_saidLock);
        for (auto it = g_waiting.begin(); it != g_waiting.end();) {
            if (it->first != serial) {
                ++it;
                continue;
            }
            // A pair that a Say showed meanwhile is dropped without a second box; the waiting
            // entry is erased either way.
            if (g_said.insert(*it).second)
                texts.push_back(it->second);
            it = g_waiting.erase(it);
        }
    }
    for (const std::string& text : texts)
        Show(text);
}
