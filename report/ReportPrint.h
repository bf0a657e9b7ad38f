#pragma once
// The printed measurement report: the report pages of the evaluation
// (TAuswertung::Protokoll), then the single-values attachment, then the
// level graph, each page under the same header, painted on a printer chosen
// in the print dialog or on a PDF file.
//
// All positions are fractions of the page's paintable area in device
// pixels, so that the pages look the same on any printer and resolution.

#include <QString>

#include "display/Colors.h"
#include "presets/SafeSave.h"
#include "report/LEQAuswertung.h"

class QPagedPaintDevice;

namespace sonvera {

class TDaten;

// What the operator chose in the print dialog.
struct ReportPrintOptions {
    bool report = true;     // the report pages
    ReportChoices choices;  // its rated and informative quantities
    bool singleValues = false;
    bool valueLeq = true, valueLeqK = true, valuePeak = true;  // its columns
    bool markMax = true;                                       // frame the values above a limit
    bool graph = true;
    bool graphLeq = true, graphLeqK = true, graphPeak = true;  // its curves
    bool colour = false;  // else black curves, the short Leq dashed, the peak dotted
    int lang = 2;         // 1 German, 2 English
    QString fileName;     // written at the bottom of every page when not empty
    // Colours of a coloured graph: those of the program's graph.
    Argb leqColour = Rgb(0, 160, 0);
    Argb leqKColour = Rgb(0, 0, 255);
    Argb peakColour = Rgb(220, 0, 0);
    Argb labelColour = Rgb(34, 34, 34);

    // What is printed after the choices are applied (a part needs at least
    // one quantity, column or curve).
    bool printsReport(const TDaten& d) const;
    bool printsSingleValues() const { return singleValues && (valueLeq || valueLeqK || valuePeak); }
    bool printsGraph() const { return graph && (graphLeq || graphLeqK || graphPeak); }
};

// The print dialog's starting choices for this measurement: the report with
// the evaluation's default quantities, the graph with the measurement's
// displayed curves, no single values.
ReportPrintOptions DefaultPrintOptions(const TDaten& d, int lang);

// Paints the printout on `device`, starting on its current (empty) page.
// The number of pages painted; 0 when nothing was to be printed; -1 when
// the device could not be painted on or refused a new page.
int PrintReport(TDaten& d, const ReportPrintOptions& o, QPagedPaintDevice& device);

// The printout as a PDF file of A4 pages: written beside `path` and renamed
// into place (presets/SafeSave.h). `pages` receives the page count. Fails
// with a reason when nothing is to be printed.
SaveResult WriteReportPdf(TDaten& d, const ReportPrintOptions& o, const QString& path,
                          ExistingFile existing, int* pages = nullptr);

}  // namespace sonvera
