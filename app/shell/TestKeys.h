// The test-key switch: while it is on, the program's test keys act; every modal
// dialog, message box and file dialog runs with it off and puts back what it found.
// This is the switch alone; the keys themselves come with the application object.
// User-interface thread only.
#pragma once

// Sets the switch and returns the previous value. Off at program start.
bool EnableTestKeys(bool enable);
bool AreTestKeysEnabled();

// Switches the test keys off for its lifetime, then restores the previous value.
class CTestKeysOff {
public:
    CTestKeysOff() : m_previous(EnableTestKeys(false)) {}
    ~CTestKeysOff() { EnableTestKeys(m_previous); }
    CTestKeysOff(const CTestKeysOff&) = delete;
    CTestKeysOff& operator=(const CTestKeysOff&) = delete;

private:
    bool m_previous;
};
