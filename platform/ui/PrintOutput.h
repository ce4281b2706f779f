// A print job that writes a file (a PDF chosen in the print dialog) follows the
// rule for every file the programs write (platform/base/OutputFile.h): never over a
// file the program is using (the open database), never into a FIFO or a device,
// and through a temporary file that is renamed over the chosen one only when the
// job ended whole. The file is readable and writable by its owner alone (0600),
// the temporary one too: a report holds client data. A print that fails says so
// instead of ending silently.
#pragma once

#include "platform/base/OutputFile.h"

#include <functional>
#include <string>

class QPrinter;

class CPrintOutput {
public:
    // After the print dialog, before painting. When the printer writes a file, the
    // file is checked and the printer is pointed at a temporary file beside it.
    // False, after a message, when the file may not be written.
    bool Begin(QPrinter& printer);
    // After painting, with whether painting went well (the painter began and ended).
    // A file is checked to be whole and renamed over the chosen one; the printer
    // writes to the chosen name again. A failure shows a message (none in a print
    // preview, nor when `cancelled`: the user stopped the job, and a file keeps what
    // was printed when it is whole). True when printed.
    bool End(bool painted, bool cancelled = false);

private:
    QPrinter* m_pPrinter = nullptr;
    bool m_bPreview = false;
    bool m_bFile = false;
    std::string m_strTarget;
    COutputFile m_file;
};

// Begin, `paint`, End. `paint` answers whether it painted. A printer in a print
// preview writes no file and is painted directly.
bool PrintThrough(QPrinter& printer, const std::function<bool(QPrinter&)>& paint);
