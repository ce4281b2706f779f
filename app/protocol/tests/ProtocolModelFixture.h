// What the protocol model, anatomy view and image form tests share: the synthetic
// protocol database of the protocol store's tests (ProtocolFixture.h) with a few
// more rows, an observer that writes each notification as a line of text, and a
// point sound that records what it was asked to play.
//
// Extra rows: point 108 on image 1 names meridian 99, which does not exist;
// protocols 4 "Lung three" (104, 101, 102, all on the Lung meridian) and
// 5 "Lost" (108).
#pragma once

#include "app/protocol/ProtocolModel.h"
#include "platform/mvc/MvcDefObserver.h"
#include "testing/TestEnvironment.h"

#include <memory>
#include <string>
#include <vector>

class CProtocolDatabase;
class MvcCommand;

namespace apptest {

// "select 101 on", "text 101", "text none", "image 1 mode 1", "protocol Lung",
// "protocol none", "list", "meridian Lung", "link 1", "draw 101", "erase 101",
// "editor-draw 101", "add 101", "redraw", "refresh", or the number in hexadecimal.
std::string DescribePointCmd(const MvcCommand* cmd);

class PointRecorder : public MvcDefObserver {
public:
    void OnModelNotify(MvcModel* model, MvcCommand* cmd) override;
    // The lines that start with `prefix`.
    std::vector<std::string> Only(const std::string& prefix) const;
    std::vector<std::string> seen;
};

class RecordingSound : public IPointSound {
public:
    void PlayPointSound(CProtocolDatabase* database, long pid) override;
    void PlayWaveFile(const std::string& path) override { played.push_back("wave " + path); }
    std::vector<std::string> played;   // "point 102", "wave /x.wav"
};

// Counts the beeps of its lifetime by type.
class BeepRecorder {
public:
    BeepRecorder();
    ~BeepRecorder();
    BeepRecorder(const BeepRecorder&) = delete;
    BeepRecorder& operator=(const BeepRecorder&) = delete;
    std::vector<unsigned> beeps;
};

std::string ExtraProtocolRows();

class ProtocolModelTest : public tovtest::TovricTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Makes the database (fixture rows, the extra rows and `moreSql`) and opens it.
    void OpenDatabase(const std::string& moreSql = {});
    // The same with pattern pictures: images 1 and 2 of 640 x 480 pixels, 3 and 4
    // of 320 x 240.
    void OpenDatabaseWithPictures(const std::string& moreSql = {});
    // A model of view number `view` on the database, with the recorder attached and
    // the recording sound; owned by the model list until the test ends.
    CProtocolModel& NewModel(int view = 0);
    std::string DatabasePath() const { return AppFile("protocol.mdb"); }
    std::string IniFile() const { return AppFile("Tovric.ini"); }

    std::unique_ptr<CProtocolDatabase> m_database;
    PointRecorder m_recorder;
    RecordingSound m_sound;
    std::vector<int> m_views;
};

}  // namespace apptest
