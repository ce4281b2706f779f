#include "platform/ui/PrintOutput.h"

#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/ui/Prompter.h"

#include <QPaintEngine>
#include <QPrinter>

#include <cstdio>

namespace {

constexpr const char* kFailedToStart = "Could not start print job.";
constexpr const char* kFailedToCreate = "Failed to create file '%s'. (%s)";

// A print preview draws on its own engine: it writes nothing and reports nothing.
bool InPreview(QPrinter& printer) {
    const QPaintEngine* engine = printer.paintEngine();
    return engine && engine->type() == QPaintEngine::Picture;
}

// A PDF the engine finished: it ends with its end-of-file marker. A disk that
// filled up, or a job cut short, leaves a file without it.
bool IsWholePdf(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    char tail[64] = {};
    std::size_t n = 0;
    if (std::fseek(file, -static_cast<long>(sizeof tail), SEEK_END) == 0 || std::fseek(file, 0, SEEK_SET) == 0)
        n = std::fread(tail, 1, sizeof tail, file);
    std::fclose(file);
    return TrimRight(std::string_view(tail, n)).ends_with("%%EOF");
}

void ReportFileFailure(const std::string& path, long err) {
    AfxMessageBox(StrFormat(kFailedToCreate, path.c_str(), OutputFileErrorText(err).c_str()),
                  MB_OK | MB_ICONERROR);
}

}  // namespace

bool CPrintOutput::Begin(QPrinter& printer) {
    m_pPrinter = &printer;
    m_bPreview = InPreview(printer);
    m_bFile = !m_bPreview && !printer.outputFileName().isEmpty();
    if (!m_bFile)
        return true;
    m_strTarget = printer.outputFileName().toStdString();
    // A printed report holds a client's name and notes: the file is its owner's
    // alone, as the data folder is, from the moment the temporary file is made,
    // whatever the umask or a file replaced allowed.
    m_file.SetMode(kPrivateFileMode);
    if (const long err = m_file.Create(m_strTarget)) {
        ReportFileFailure(m_strTarget, err);
        return false;
    }
    printer.setOutputFileName(QString::fromStdString(m_file.TempPath()));
    return true;
}

bool CPrintOutput::End(bool painted, bool cancelled) {
    if (!m_bFile) {
        if (!painted && !m_bPreview && !cancelled)
            AfxMessageBox(kFailedToStart, MB_OK | MB_ICONEXCLAMATION);
        return painted;
    }
    m_pPrinter->setOutputFileName(QString::fromStdString(m_strTarget));
    long err = painted ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
    // Every file a printer writes here is a PDF.
    if (err == ERROR_SUCCESS && !IsWholePdf(m_file.TempPath()))
        err = ERROR_DISK_FULL;
    if (err == ERROR_SUCCESS)
        err = m_file.Commit();
    m_bFile = false;
    if (err != ERROR_SUCCESS && !cancelled)
        ReportFileFailure(m_strTarget, err);
    return err == ERROR_SUCCESS;
}

bool PrintThrough(QPrinter& printer, const std::function<bool(QPrinter&)>& paint) {
    CPrintOutput output;
    if (!output.Begin(printer))
        return false;
    return output.End(paint(printer));
}
