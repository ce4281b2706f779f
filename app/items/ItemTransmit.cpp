#include "app/items/ItemTransmit.h"

#include "anatomy/TestKeys.h"
#include "app/items/HoldTrayList.h"
#include "app/items/HoldTraySession.h"
#include "app/items/ItemDisplayModel.h"
#include "platform/base/AppFolder.h"
#include "platform/base/CodePage.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/profile/PrivateProfile.h"
#include "platform/ui/Prompter.h"
#include "store/item/Item.h"
#include "store/session/HoldTray.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <hidapi.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kWriteTimeoutMs = 5000;
constexpr int kWaitSliceMs = 50;

// A printer port is a character device (/dev/lp0, a USB printer class device) or
// a FIFO that a stand-in for the device reads.
bool IsPortKind(mode_t mode) { return S_ISCHR(mode) || S_ISFIFO(mode); }

// The printer port: a character device or a FIFO, never created, held exclusively
// while open. Writes wait at most kWriteTimeoutMs in all.
class CParallelPort final : public ITransmitPort {
public:
    explicit CParallelPort(std::string path) : m_path(std::move(path)) {}
    ~CParallelPort() override { Close(); }

    bool Open() override {
        // Any other kind of file is refused before it is opened: a regular file may
        // be a database a program holds (the session database), whose start the
        // item names would overwrite, and opening some devices has effects of its
        // own. The descriptor is checked again, in case the path changed between.
        struct stat st {};
        if (::stat(m_path.c_str(), &st) != 0 || !IsPortKind(st.st_mode))
            return false;
        // Non-blocking: a FIFO nobody reads, or a printer that is off, must not
        // hang the program here.
        m_fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0)
            return false;
        // A port another program holds (the encoder's serial port, say) is locked.
        if (::fstat(m_fd, &st) != 0 || !IsPortKind(st.st_mode) || ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            Close();
            return false;
        }
        return true;
    }

    bool Write(const std::vector<std::uint8_t>& bytes) override {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
        std::size_t done = 0;
        while (m_fd >= 0 && done < bytes.size()) {
            const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            // In short slices: between them the windows repaint and Cancel works.
            pollfd wait {m_fd, POLLOUT, 0};
            ::poll(&wait, 1, static_cast<int>(std::min<long long>(left.count(), kWaitSliceMs)));
            if (!KeepWaiting())
                return false;
        }
        return done == bytes.size();
    }

    void Close() override {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    std::string m_path;
    int m_fd = -1;
};

class CHidPort final : public ITransmitPort {
public:
    CHidPort(std::uint16_t vendorId, std::uint16_t productId) : m_vendorId(vendorId), m_productId(productId) {}
    ~CHidPort() override { Close(); }

    bool Open() override {
        if (hid_init() != 0)
            return false;
        m_device = hid_open(m_vendorId, m_productId, nullptr);
        return m_device != nullptr;
    }
    bool Write(const std::vector<std::uint8_t>& bytes) override {
        return m_device && hid_write(m_device, bytes.data(), bytes.size()) == static_cast<int>(bytes.size());
    }
    void Close() override {
        if (m_device)
            hid_close(m_device);
        m_device = nullptr;
    }

private:
    std::uint16_t m_vendorId;
    std::uint16_t m_productId;
    hid_device* m_device = nullptr;
};

TransmitPortFactory& Factory() {
    static TransmitPortFactory factory;
    return factory;
}

std::unique_ptr<ITransmitPort> MakePort(int interfaceType) {
    if (Factory())
        return Factory()(interfaceType);
    if (interfaceType == kLumivaneParallel)
        return MakeParallelPort(GetParallelPortPath());
    return MakeHidPort(kLumivaneVendorId, kLumivaneProductId);
}

// The name in the device's code page.
std::vector<std::uint8_t> DeviceText(const std::string& name) {
    std::vector<std::uint8_t> bytes;
    std::size_t i = 0;
    char32_t c = 0;
    while (i < name.size()) {
        if (!DecodeUtf8(name, i, c)) {
            bytes.push_back('?');
            continue;
        }
        const int byte = EncodeCp1252(c);
        bytes.push_back(byte < 0 ? static_cast<std::uint8_t>('?') : static_cast<std::uint8_t>(byte));
    }
    return bytes;
}

// The status window of one transmission, closed with it; the window that had the
// focus gets it back.
class CTransmission {
public:
    CTransmission() : m_focus(QApplication::focusWidget()) {
        m_dialog = new CItemTransmitStatusDialog(true);
        m_dialog->setWindowModality(Qt::ApplicationModal);
        m_dialog->show();
    }
    ~CTransmission() { Close(); }
    void Close() {
        delete m_dialog.data();
        if (m_focus)
            m_focus->setFocus();
        m_focus = nullptr;
    }
    // Shows the item and lets the window repaint and take Cancel; false once cancelled.
    bool Progress(int position, const std::string& name) {
        if (CItemTransmitStatusDialog* dialog = m_dialog.data())
            dialog->SetLine(0, StrFormat("%d: %s", position, name.c_str()));
        return KeepGoing();
    }
    // Lets the window repaint and take Cancel; false once cancelled.
    bool KeepGoing() {
        QCoreApplication::processEvents();
        const CItemTransmitStatusDialog* dialog = m_dialog.data();
        return dialog != nullptr && !dialog->IsCancelled();
    }

private:
    QPointer<CItemTransmitStatusDialog> m_dialog;
    QPointer<QWidget> m_focus;
};

void ShowError(const char* text) {
    CTestKeysOff keysOff;
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
}

// Sends each item as `bytesOf` makes it, showing it in the window: the number sent
// (fewer after Cancel), or -1 after a failed write, which closed the window and the
// port and has been shown.
int SendItems(ITransmitPort& port, CTransmission& transmission, const std::vector<const CItem*>& items,
              std::vector<std::uint8_t> (*bytesOf)(const std::string&)) {
    int sent = 0;
    bool cancelled = false;
    // A device that takes its time keeps the window alive and Cancel working.
    port.SetWaiting([&] {
        cancelled = !transmission.KeepGoing();
        return !cancelled;
    });
    for (const CItem* item : items) {
        const bool written = port.Write(bytesOf(item->m_ItemName));
        if (cancelled)
            break;
        if (!written) {
            port.SetWaiting(nullptr);
            transmission.Close();
            port.Close();
            ShowError("Failed to write data.");
            return -1;
        }
        ++sent;
        if (!transmission.Progress(sent, item->m_ItemName))
            break;
    }
    port.SetWaiting(nullptr);
    return sent;
}

int TransmitItemsUsb(const std::vector<const CItem*>& items) {
    std::unique_ptr<ITransmitPort> port = MakePort(kLumivaneUsb);
    if (!port || !port->Open()) {
        ShowError("Failed to initialize Lumivane software.");
        return 0;
    }
    CTransmission transmission;
    if (SendItems(*port, transmission, items, UsbReport) < 0)
        return 0;
    transmission.Close();
    port->Close();
    return 1;
}

int TransmitItemsParallel(const std::vector<const CItem*>& items) {
    CTransmission transmission;
    std::unique_ptr<ITransmitPort> port = MakePort(kLumivaneParallel);
    if (!port || !port->Open()) {
        transmission.Close();
        ShowError("Could not open printer port LPT1.");
        return 0;
    }
    const int sent = SendItems(*port, transmission, items, ParallelBytes);
    if (sent < 0)
        return 0;
    port->Close();
    transmission.Close();
    {
        CTestKeysOff keysOff;
        AfxMessageBox(StrFormat("%d items transmitted.", sent), MB_OK);
    }
    return 1;
}

}  // namespace

std::unique_ptr<ITransmitPort> MakeParallelPort(const std::string& devicePath) {
    return std::make_unique<CParallelPort>(devicePath);
}

std::unique_ptr<ITransmitPort> MakeHidPort(std::uint16_t vendorId, std::uint16_t productId) {
    return std::make_unique<CHidPort>(vendorId, productId);
}

std::string GetParallelPortPath() {
    return GetPrivateProfileString("Lumivane", "ParallelPort", "/dev/lp0", GetIniFilePath());
}

void SetTransmitPortFactory(TransmitPortFactory factory) { Factory() = std::move(factory); }

std::vector<std::uint8_t> ParallelBytes(const std::string& name) {
    std::vector<std::uint8_t> bytes = DeviceText(name);
    bytes.push_back(' ');
    return bytes;
}

std::vector<std::uint8_t> UsbReport(const std::string& name) {
    std::vector<std::uint8_t> bytes{0};
    const std::vector<std::uint8_t> text = DeviceText(name);
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

CItemTransmitStatusDialog::CItemTransmitStatusDialog(bool showCancel, QWidget* parent)
    : CStatusLinesDialog(IDD, "Tovric", IDC_UPPER, IDC_LOWER, IDC_CANCEL, showCancel, parent) {
    m_pUpper->setText(QStringLiteral("Transmitting item data..."));
}

int TransmitItems(const std::vector<const CItem*>& items, int interfaceType) {
    if (interfaceType == kLumivaneNone)
        return 1;
    return interfaceType == kLumivaneParallel ? TransmitItemsParallel(items) : TransmitItemsUsb(items);
}

int CItemDisplayModel::GetTransmitInterfaceType() const {
    return m_pHoldTraySession ? m_pHoldTraySession->GetTransmitInterfaceType() : kLumivaneNone;
}

int CItemDisplayModel::TransmitItems(const std::vector<const CItem*>& items) {
    return ::TransmitItems(items, GetTransmitInterfaceType());
}

int CItemDisplayModel::TransmitSelectedItems() {
    std::vector<const CItem*> items;
    for (const auto& entry : GetDisplayItemSet())
        if (entry->m_nKind == CTraceDisplayItem::kItem && entry->IsSelected())
            if (const CItem* item = entry->GetItem())
                items.push_back(item);
    return TransmitItems(items);
}

int CItemDisplayModel::TransmitHoldTray(const CItemHoldListCtrl* list) {
    const CHoldTray* tray = list ? list->GetTray() : nullptr;
    if (!tray)
        return 0;
    std::vector<const CItem*> items;
    for (const CHoldTrayItem* trayItem : tray->m_Items)
        if (const CItem* item = FindItem(trayItem->m_ItemID))
            items.push_back(item);
    return TransmitItems(items);
}
