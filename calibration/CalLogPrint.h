#pragma once
// The printed calibration log: the rows of the list window's filter, laid
// out by CalLogPrintLayout and painted page by page on a printer, a PDF file
// or an image.

#include <QDateTime>
#include <QFont>
#include <QStringList>
#include <vector>

#include "calibration/CalLogPrintLayout.h"
#include "calibration/ShowCalTableModel.h"

class QPainter;
class QPaintDevice;
class QPrinter;

namespace sonvera {

class CalLogPrintout {
  public:
    // Measures the fonts on `device` (a page of pageWidth x pageHeight device
    // pixels) and lays the model's rows out on pages.
    CalLogPrintout(const ShowCalTableModel& model, const QPaintDevice& device, double pageWidth,
                   double pageHeight, const QDateTime& printed);

    int pageCount() const { return static_cast<int>(pages_.size()); }
    const std::vector<CalLogPrintPage>& pages() const { return pages_; }
    const CalLogPrintGeometry& geometry() const { return g_; }
    // Paints page `page` (0-based) in black on whatever the painter's page holds.
    void paintPage(QPainter& p, int page) const;

  private:
    void paintHeader(QPainter& p, int page) const;
    void paintEntry(QPainter& p, const CalLogPrintEntry& e) const;

    const ShowCalTableModel& model_;
    QFont body_, bold_, title_;
    double ascent_ = 0;  // of the body font
    CalLogPrintGeometry g_;
    bool kindLines_ = false;
    QString printed_;
    std::vector<QStringList> calibrator_, remark_;  // wrapped, per row
    std::vector<CalLogPrintPage> pages_;
};

// Prints the model's rows on `printer` (a printer chosen in the print dialog
// or a PDF file). The number of pages printed, or -1 when the printer could
// not be started (for a PDF file: it could not be written).
int PrintCalLog(const ShowCalTableModel& model, QPrinter& printer);

}  // namespace sonvera
