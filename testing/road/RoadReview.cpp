/*
 * Reopens one stored session the way the session viewer does, on a new session model. It gathers
 * the session's traces, writes its report and, when asked, prints it to a PDF through a scripted
 * print dialog. It then keeps a copy of the page and checks that each trace row's picture decodes
 * as a PNG. Every failing step returns at once with its error text; `ok` is set only after the
 * last step. FormatReview and ParseReview turn a Review into tab-separated lines and back, so
 * another process can pass the result on.
 */
#include "testing/road/RoadReview.h"

#include "app/session/SessionModel.h"
#include "app/session/SessionViewerModel.h"
#include "platform/base/Result.h"
#include "platform/ui/Prompter.h"
#include "testing/Regex.h"
#include "testing/ScriptedPrompter.h"
#include "testing/WhenModal.h"

#include <QImageReader>

#include <fstream>
#include <sstream>

namespace road {

Review ReviewSession(long clientId, long sessionId, const std::string& pdf) {
    Review review;
    CSessionModel model;
    // InitDatabase signals success with 1; any other value ends the review.
    if (model.InitDatabase() != 1) {
        review.error = "the session database did not open";
        return review;
    }
    // Viewer 0 is the main window's; a session viewer window's model comes next.
    if (!model.NewViewerModel() || !model.NewViewerModel()) {
        review.error = "no viewer model";
        return review;
    }
    // Id 1 is the second viewer model created above, the one a session viewer window would use.
    CSessionViewerModel* viewer = model.FindViewerModel(1);
    // The client's session list is loaded first, so that SelectViewerSession can pick sessionId
    // from it; the traces are read only after this selection.
    if (FAILED(viewer->m_Sessions.LoadList(&model, clientId)) ||
        model.SelectViewerSession(nullptr, viewer->GetViewerId(), static_cast<int>(sessionId)) != 1) {
        review.error = "the session did not load";
        return review;
    }
    for (const CMeasurementTrace* trace : viewer->m_Traces)
        review.traces.push_back({trace->m_PointString, trace->m_Peak, trace->m_Hold, trace->m_Drop, trace->m_Samples});

    // The report folders are created before the report is written into them.
    CSessionModel::CreateReportFolders();
    if (viewer->WriteSessionReport() != 1) {
        review.error = "the report was not written";
        return review;
    }
    // The viewer's own report file name is kept only until the page has been read back below.
    review.page = viewer->GetReportFileName();
    if (!pdf.empty()) {
        // The viewer's print command as a user gives it: "&Print" in the print
        // options dialog, the print dialog answered with a PDF file.
        tovtest::ScriptedPrompter prompts;
        // This scripts one print prompt, answered with `pdf`; a prompt still pending after
        // printing means the print dialog never came.
        prompts.ExpectPrint("", pdf);
        // This handler answers the print options dialog with OK, its "&Print" button.
        tovtest::WhenModal([](QWidget* dialog) { tovtest::ClickButton(dialog, IDOK); });
        viewer->PrintSession(nullptr);
        if (prompts.Pending() != 0) {
            review.error = "the print dialog was not asked";
            return review;
        }
        review.pdf = pdf;
    }
    // The page is read before the session model's destructor removes its report pages from the
    // disk.
    std::ifstream in(review.page, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The page as written, kept under a name of its own: the session model takes
    // its report pages off the disk when it ends.
    review.page = CSessionModel::GetReportFolder() + "reviewed_page.htm";
    std::ofstream(review.page, std::ios::binary | std::ios::trunc) << text.str();
    // The picture paths are taken from the page text as written, so each is checked at the path
    // the page names.
    for (const std::string& image : PictureRows(text.str())) {
        QImageReader reader(QString::fromStdString(image), "png");
        review.images.push_back({image, !reader.read().isNull()});
    }
    review.ok = true;
    return review;
}

std::vector<std::string> PictureRows(const std::string& page) {
    std::vector<std::string> images;
    // Each match starts at a `<tr>` and reaches that row's first img src without crossing a
    // `</tr>`, so rows without a picture give nothing; "<tr><td>x</td></tr><tr><td><img
    // src="a.png">" yields one path, "a.png".
    static const std::regex row("<tr>(?:(?!</tr>)[\\s\\S])*?<img src=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), row); it != std::sregex_iterator(); ++it)
        images.push_back((*it)[1]);
    return images;
}

std::string FormatReview(const Review& review) {
    // Writes one line per trace, then one per image, then the page, the pdf and a closing ok or
    // error line; a trace with samples {3,5} becomes "trace\tP\t10\t8\t2\t3,5".
    std::ostringstream out;
    for (const ReviewedTrace& trace : review.traces) {
        out << "trace\t" << trace.point << '\t' << trace.peak << '\t' << trace.hold << '\t' << trace.drop << '\t';
        for (std::size_t i = 0; i < trace.samples.size(); ++i)
            out << (i ? "," : "") << trace.samples[i];
        out << '\n';
    }
    for (const ReviewedImage& image : review.images)
        out << "image\t" << image.path << '\t' << (image.png ? 1 : 0) << '\n';
    out << "page\t" << review.page << "\npdf\t" << review.pdf << '\n';
    out << (review.ok ? "ok" : "error\t" + review.error) << '\n';
    return out.str();
}

Review ParseReview(const std::string& text) {
    Review review;
    std::istringstream in(text);
    // Lines are split on tabs; unknown tags and lines with too few fields are skipped, so a
    // missing line leaves its default.
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '\t');)
            fields.push_back(field);
        if (fields.empty())
            continue;
        // A trace with no samples is written with a trailing tab, and getline yields no field
        // after it, so such a line has exactly five fields and its samples stay empty.
        if (fields[0] == "trace" && fields.size() >= 5) {
            ReviewedTrace trace{fields[1], std::stol(fields[2]), std::stol(fields[3]), std::stol(fields[4]), {}};
            if (fields.size() > 5) {
                std::istringstream samples(fields[5]);
                for (std::string sample; std::getline(samples, sample, ',');)
                    trace.samples.push_back(std::stoi(sample));
            }
            review.traces.push_back(trace);
        } else if (fields[0] == "image" && fields.size() > 2) {
            review.images.push_back({fields[1], fields[2] == "1"});
        } else if (fields[0] == "page" && fields.size() > 1) {
            review.page = fields[1];
        } else if (fields[0] == "pdf" && fields.size() > 1) {
            review.pdf = fields[1];
        } else if (fields[0] == "ok") {
            review.ok = true;
        } else if (fields[0] == "error" && fields.size() > 1) {
            review.error = fields[1];
        }
    }
    return review;
}

}  // namespace road
