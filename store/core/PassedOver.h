// The rows a list passes over, and the words that say so. A list of a database
// shows every row it can use; a row whose key cannot stand for it (0, empty, or a
// number too large for the windows to hold it by: another program wrote it so) is
// left out of the list, never the end of it, and named once in a box, so that the
// user knows it is there and why it is not shown.
//
// Contract: Say shows the words of the rows passed over at most once for each open
// file (its connection) and list text: a list read again shows the box again only
// when what it passes over changed. Nothing is shown when no row was passed over.
// No box waits while a transaction runs on the file's connection (it would hold
// other programs' writes): the words wait then, until SayWaiting or the next Say of
// that list once no transaction runs.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class CCommand;
class CDataSource;

class CPassedOver {
public:
    // `one` and `many` name a row of the list ("client", "clients"), `key` the
    // column it is known by; `name` names a row from the list's query (null: the
    // rows go unnamed).
    CPassedOver(std::string one, std::string many, std::string key,
                std::function<std::string(const CCommand& row)> name = {});

    void Add(const CCommand& row);
    std::size_t Count() const { return m_count; }
    // "1 client is not listed, because its PatientID is 0, empty or too large for
    // this program to know it by: Doe, Jane." Empty when no row was passed over.
    std::string Text() const;
    void Say(const CDataSource& source) const;
    // Shows what waited for a transaction on the file's connection to end.
    static void SayWaiting(const CDataSource& source);

private:
    std::string m_one;
    std::string m_many;
    std::string m_key;
    std::function<std::string(const CCommand& row)> m_name;
    std::size_t m_count = 0;
    std::vector<std::string> m_names;   // the first few
};
