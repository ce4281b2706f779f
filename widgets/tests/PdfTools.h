// Reading back the PDF files the print tests write, with poppler's pdfinfo and
// pdftotext.
#pragma once

#include "testing/Waits.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

#include <string>
#include <vector>

namespace pdftools {

// Looks the tool up on the PATH and gives an empty string when it is not installed, which the
// tests check before running it.
inline std::string Tool(const char* name) {
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
    return path.toStdString();
}

// Runs a poppler tool with an argument vector; its standard output.
inline std::string RunTool(const char* name, const QStringList& args) {
    // A tool that was not found has an empty path here, so the process cannot start and the wait
    // below fails.
    QProcess process;
    process.start(QString::fromStdString(Tool(name)), args);
    // A timeout after tovtest::kHangMs or a non-zero exit records a non-fatal test failure with
    // the tool's standard error and returns empty text, so the caller's parsing finds nothing.
    if (!process.waitForFinished(tovtest::kHangMs) || process.exitCode() != 0) {
        ADD_FAILURE() << name << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput().toStdString();
}

// Reads the page count from pdfinfo's "Pages:" line, e.g. "Pages:    3" gives 3; returns -1 when
// that line is absent, as with empty output from a failed run.
inline int PdfPages(const std::string& pdf) {
    const std::string info = RunTool("pdfinfo", {QString::fromStdString(pdf)});
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromStdString(info));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Giving the same page to -f and -l limits the text to that page, and "-" sends it to standard
// output for RunTool to capture.
inline std::string PdfText(const std::string& pdf, int page) {
    return RunTool("pdftotext", {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                 QString::number(page), QString::fromStdString(pdf), QStringLiteral("-")});
}

// The words of a page with their boxes, in points from the page's top left.
struct PdfWord {
    std::string text;
    // y grows downward, so a word on a lower line has larger yMin and yMax.
    double xMin, yMin, xMax, yMax;
};

// With -bbox, pdftotext writes HTML in which each word is an element carrying its box; words whose
// attributes are not in this exact order are skipped, and failed or empty output gives an empty
// vector.
inline std::vector<PdfWord> PdfWords(const std::string& pdf, int page) {
    const QString html = QString::fromStdString(
        RunTool("pdftotext", {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                              QStringLiteral("-l"), QString::number(page), QString::fromStdString(pdf),
                              QStringLiteral("-")}));
    std::vector<PdfWord> words;
    const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Captures 1 to 4 are the coordinates and capture 5 is the word, so the text comes first
        // to match the field order of PdfWord.
        words.push_back({m.captured(5).toStdString(), m.captured(1).toDouble(), m.captured(2).toDouble(),
                         m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    return words;
}

}  // namespace pdftools
