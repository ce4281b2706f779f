/*
 * Builds the benchmarks' starting data: new databases from a shipped schema with SQL rows
 * appended, the SQL for sessions and for points, a synthetic 8-bit body picture, and a filled
 * measurement trace. Each function stands alone; the row builders return text that MakeDatabase
 * runs after the schema.
 */
#include "bench/BenchFixtures.h"

#include "bench/BenchSupport.h"
#include "platform/base/Result.h"
#include "platform/data/DatabaseFile.h"
#include "store/anatomy/Dib.h"
#include "store/session/MeasurementTrace.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace bench {

bool MakeDatabase(const std::string& path, const char* kind, const std::string& rows) {
    // An unreadable schema file gives an empty string, so nothing is created and the result is
    // false.
    const std::string schema = ReadText(std::string(TOVRIC_SOURCE_DIR) + "/resources/" + kind + ".sql");
    return !schema.empty() && SUCCEEDED(CreateDatabaseFromSchema(path, schema + rows));
}

std::string SessionRows(int sessions) {
    std::string sql = "INSERT INTO tblPatients (PatientID, FirstName, LastName) VALUES (1, 'Jane', 'Doe');\n"
                      "INSERT INTO tblTesters (TesterID, FirstName, LastName) VALUES (1, 'Eva', 'Zeller');\n"
                      "INSERT INTO tblHoldTrays (TrayID, DisplayName, DisplayOrder) VALUES (1, 'Tray A', 0);\n";
    // Sessions are numbered from 1, so a count of 0 or less leaves only the patient, tester and
    // tray rows.
    for (int s = 1; s <= sessions; ++s)
        sql += "INSERT INTO tblSessions (SessionID, PatientID, TesterID, Date, Description, Notes) VALUES (" +
               std::to_string(s) + ", 1, 1, 46000.5, 'Session " + std::to_string(s) + "', '');\n";
    return sql;
}

std::string PointRows(int imageId, int count, int width, int height) {
    std::string sql = "INSERT INTO tblMeridians (MID, MeridianCode, MeridianName) VALUES (1, 'LU', 'Lung');\n";
    char line[256];
    for (int i = 0; i < count; ++i) {
        // Each coordinate stays within 50 pixels of the edges and needs width and height above
        // 100; for example i = 3 and width 600 give X = 50 + 291 % 500 = 341.
        std::snprintf(line, sizeof line,
                      "INSERT INTO tblPoints (PID, IID, MID, PointCode, ModifierID, SeqOrder, Symmetry, Description, "
                      "X, Y, X2, Y2) VALUES (%d, %d, 1, '%d', 0, %d, %d, 'Point %d', %d, %d, 0, 0);\n",
                      i + 1, imageId, i + 1, i, i % 3, i, 50 + (i * 97) % (width - 100),
                      50 + (i * 131) % (height - 100));
        sql += line;
    }
    return sql;
}

void MakeBodyPicture(CDib& picture, int width, int height, int bodyRadius) {
    picture = CDib(QSize(width, height), 8);
    // The section is created before any row address is taken from it.
    picture.CreateSection();
    for (int i = 0; i < 256; ++i)
        picture.SetColorEntry(i, RGB(i, i, std::min(255, i + 20)));
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = picture.GetPixelAddress(0, y);
        for (int x = 0; x < width; ++x) {
            const int dx = x - width / 2, dy = y - height / 2;
            // Doubling dx's weight halves the width, so bodyRadius 400 spans |dx| < 200 and |dy| <
            // 400.
            const bool body = dx * dx * 4 + dy * dy < bodyRadius * bodyRadius;
            std::uint8_t v = body ? static_cast<std::uint8_t>(150 + (dx * dx + dy * dy) / 40000 % 100) : 255;
            // These pixels form the diagonal lines drawn over both ground and body.
            if ((x + y) % 97 == 0 || (x * 3 + y) % 211 == 0)
                v = 40;
            row[x] = v;
        }
    }
}

std::unique_ptr<CMeasurementTrace> MakeTrace(int t, int samples) {
    auto trace = std::make_unique<CMeasurementTrace>();
    trace->m_dwCreationTick = static_cast<std::uint32_t>(1000 + t);
    trace->m_ItemString = "Item " + std::to_string(t) + " of the test run";
    trace->m_PointString = "LI " + std::to_string(t % 20 + 1);
    trace->m_Peak = 800 + t;
    trace->m_Hold = 500;
    trace->m_Drop = 30;
    trace->m_Samples.resize(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i)
        trace->m_Samples[static_cast<std::size_t>(i)] = (i * 37 + t * 11) % 1000;
    return trace;
}

}  // namespace bench
