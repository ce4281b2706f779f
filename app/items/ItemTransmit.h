// Item transmit: the names of items go to a Lumivane item-transmit device, the
// model 2000 on the parallel port (plain text) or the model 3000 on USB (HID).
//
// Both paths reach their device through one port seam (ITransmitPort):
//  - parallel: the device path of [Lumivane] "ParallelPort" in Tovric.ini, by
//    default /dev/lp0: a character device or a FIFO (never a regular file, which
//    may be a database), opened for writing without waiting and without creating
//    anything, and held exclusively; each item goes as its name and one blank; a
//    write that cannot finish within 5000 ms fails;
//  - USB: the HID device with vendor 0x1781 and product 0x0DE8 through hidapi; each
//    item goes as one report: byte 0 = 0 (the report id), the name, a closing 0.
// Names go in the device's 8-bit code page (Windows-1252); a character it lacks
// becomes "?".
//
// While items go, CItemTransmitStatusDialog shows "<position>: <name>" and offers
// Cancel. It is application-modal: nothing else of the program can run in the
// middle of a transmission; between items, and while a write waits for a slow
// device, the window repaints and Cancel is read (a cancelled write is no failure).
// Every write is checked: a failure stops the transmission with "Failed to write
// data." and the answer 0. The parallel path ends with "<n> items transmitted.",
// n the items sent (after Cancel too).
#pragma once

#include "app/core/StatusLinesDialog.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CItem;

inline constexpr std::uint16_t kLumivaneVendorId = 0x1781;
inline constexpr std::uint16_t kLumivaneProductId = 0x0DE8;

// What the transmit commands (33007, 40048) say when a transmission failed.
inline constexpr const char* kTransmitFailedText =
    "There was an error transmitting the items. The Lumivane may be offline.";

// LumivaneInterfaceType of the session settings.
enum LumivaneInterface { kLumivaneParallel = 0, kLumivaneUsb = 1, kLumivaneNone = 2 };

class ITransmitPort {
public:
    virtual ~ITransmitPort() = default;
    // False when the device cannot be reached.
    virtual bool Open() = 0;
    // The whole buffer, or false.
    virtual bool Write(const std::vector<std::uint8_t>& bytes) = 0;
    virtual void Close() = 0;
    // Called again and again while a write waits for the device, so that the
    // program's windows stay alive; its false gives the write up (Cancel).
    void SetWaiting(std::function<bool()> waiting) { m_waiting = std::move(waiting); }

protected:
    // True to go on waiting.
    bool KeepWaiting() const { return !m_waiting || m_waiting(); }

private:
    std::function<bool()> m_waiting;
};

// The parallel port on a device path; the USB device through hidapi.
std::unique_ptr<ITransmitPort> MakeParallelPort(const std::string& devicePath);
std::unique_ptr<ITransmitPort> MakeHidPort(std::uint16_t vendorId, std::uint16_t productId);
// The parallel port's device path from Tovric.ini.
std::string GetParallelPortPath();

// Makes the port of an interface (kLumivaneParallel or kLumivaneUsb). Tests
// install their own; null restores the real ports.
using TransmitPortFactory = std::function<std::unique_ptr<ITransmitPort>(int interfaceType)>;
void SetTransmitPortFactory(TransmitPortFactory factory);

// The bytes of one item: the parallel text ("NAME ") or the USB report (0 NAME 0).
std::vector<std::uint8_t> ParallelBytes(const std::string& name);
std::vector<std::uint8_t> UsbReport(const std::string& name);

class CItemTransmitStatusDialog : public CStatusLinesDialog {
    Q_OBJECT
public:
    enum { IDD = 1018 };
    static constexpr int IDC_UPPER = 3235;
    static constexpr int IDC_LOWER = 3135;
    static constexpr int IDC_CANCEL = 3269;

    explicit CItemTransmitStatusDialog(bool showCancel, QWidget* parent = nullptr);
};

// Sends the items' names by interface type: 2 sends nothing and answers 1; 0 the
// parallel path, any other the USB path. 1 when all went (or the user cancelled),
// 0 after a failure, which has been shown.
int TransmitItems(const std::vector<const CItem*>& items, int interfaceType);
