/*
 * Adapts TextFold's case-blind comparison and LIKE matching to SQLite's callback signatures and
 * registers both on a connection.
 */
#include "platform/data/SqlFunctions.h"

#include "platform/data/TextFold.h"

#include <sqlite3.h>

#include <string_view>

namespace {

// SQLite passes byte lengths and texts without an ending NUL, so each text is wrapped with its
// length; because the collation is registered as UTF-8, the texts of a UTF-16 file arrive already
// converted.
int CollateNoCase(void*, int n1, const void* s1, int n2, const void* s2) {
    return CompareTextNoCase(std::string_view(static_cast<const char*>(s1), static_cast<std::size_t>(n1)),
                             std::string_view(static_cast<const char*>(s2), static_cast<std::size_t>(n2)));
}

std::string_view TextOf(sqlite3_value* v) {
    // The text is fetched before its byte count, so the count is that of the UTF-8 form; a null
    // pointer gives an empty view.
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(v))) : std::string_view();
}

// like(pattern, text [, escape]): "text LIKE pattern [ESCAPE escape]".
void Like(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return;  // NULL result
    char32_t escape = 0;
    if (argc == 3) {
        if (!Utf8SingleChar(TextOf(argv[2]), escape)) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
    }
    sqlite3_result_int(ctx, LikeMatch(TextOf(argv[0]), TextOf(argv[1]), escape) ? 1 : 0);
}

}  // namespace

int RegisterTextFunctions(sqlite3* db) {
    int rc = sqlite3_create_collation_v2(db, kNoCaseCollation, SQLITE_UTF8, nullptr, CollateNoCase, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    // LIKE without ESCAPE calls the two-argument like() and LIKE with ESCAPE the three-argument
    // one, so both are replaced.
    rc = sqlite3_create_function_v2(db, "like", 2, flags, nullptr, Like, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    return sqlite3_create_function_v2(db, "like", 3, flags, nullptr, Like, nullptr, nullptr, nullptr);
}
