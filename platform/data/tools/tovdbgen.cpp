// tovdbgen: builds a database file from SQL text at build time (the shipped
// template and default databases come from the schemas under resources/).
//   tovdbgen <output.mdb> <input.sql>...
// The inputs run in the order given, in one transaction. An existing output is
// replaced; on any failure no output is left and the exit code is 1.
#include "platform/base/Result.h"
#include "platform/data/DatabaseFile.h"
#include "platform/data/ErrorInfo.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tovdbgen <output.mdb> <input.sql>...\n");
        return 2;
    }
    const std::string output = argv[1];
    std::string sql;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "tovdbgen: cannot read %s\n", argv[i]);
            return 1;
        }
        std::ostringstream text;
        text << in.rdbuf();
        sql += text.str();
        sql += "\n";
    }
    std::remove(output.c_str());
    const HRESULT hr = CreateDatabaseFromSchema(output, sql);
    if (FAILED(hr)) {
        std::vector<ErrorRecord> records;
        GetErrorInfo(records);
        std::fprintf(stderr, "tovdbgen: %s: %s (0x%08X)\n", output.c_str(),
                     records.empty() ? "failed" : records.front().description.c_str(),
                     static_cast<unsigned>(hr));
        return 1;
    }
    return 0;
}
