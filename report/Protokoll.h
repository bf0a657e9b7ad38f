#pragma once
// TProtokoll: the report window. It shows one measurement (a file, or a copy
// of the running one) as the report text, as the list of single values with
// the exceedances marked, or as the level graph; from it the measurement is
// printed (on a printer, or into a PDF file where there is none) and its
// values exported. It paints a ProtokollModel.
//
// The main window creates it once and keeps it: closing only hides it.
// List moves are posted to the window and collapse, so that a key held down
// repaints once per turn of the event loop, not once per step.

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

#include "display/LeqGrafik.h"
#include "report/ProtokollModel.h"
#include "report/ReportPrint.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QStackedWidget;

namespace sonvera {

class TfPrint;

class TProtokoll : public QWidget {
    Q_OBJECT
  public:
    explicit TProtokoll(QWidget* parent = nullptr);
    ~TProtokoll() override;

    // Loads a measurement file and shows it; a missing file is reported in
    // the message window. False when nothing was loaded.
    bool LoadProt(const QString& fn);
    // Shows a copy of `daten` (the running measurement): graph and values only.
    bool LoadProt(const TDaten& daten);
    // Asks for a file: 2 cancelled, 1 loaded, 0 not loaded.
    int DoFileSelect();
    void SetMode(int anzeigeMode);
    int getMode() const { return model_.getMode(); }

    // The graph's colours and line width, as the main window's graph has them.
    void setGraphLook(const TLeqGrafik& from);

    // The print flow: the settings dialog, then the system's print dialog,
    // or a PDF file chosen by the operator when the system has no printer.
    void DoProt();
    // Prints with these settings on `printer`; the number of pages, -1 on failure.
    int printTo(QPrinter& printer, const ReportPrintOptions& o);
    // Writes the printout with these settings as a PDF file.
    SaveResult printToPdf(const QString& path, const ReportPrintOptions& o);
    // The settings the print dialog starts with.
    ReportPrintOptions printOptions() const;
    // Where a printout goes when the system has no printer: asks for a file
    // by default; tests answer for the operator.
    std::function<QString()> choosePdfFile;

    // The CSV export of the values (settings dialog, then the file).
    void exportCsv();

    ProtokollModel& model() { return model_; }
    const ProtokollModel& model() const { return model_; }
    // Posts a move of the list to `first` (collapses with moves still queued).
    void postListStart(int first);
    void navigate(ProtokollModel::Nav n);

    QPlainTextEdit* memo() const { return memo_; }
    QWidget* listView() const { return list_; }
    QWidget* graphView() const { return graph_; }
    QAction* printAction() const { return aPrintProt_; }
    // "Options": the graph's upper edge and span, its curves, the list's
    // columns and the time search.
    QMenu* optionsMenu() const { return options_; }
    QString statusText() const;

  signals:
    void closed();

  protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

  private:
    friend class ProtokollListPane;
    friend class ProtokollGraphPane;
    friend class ProtokollOverview;
    void afterLoad();
    void relabel();
    void refreshText();
    void graphMove(const std::function<void(TLeqGrafik&)>& move);
    void searchTime();
    void buildOptions();
    // Ticks and enables the option items from the record and the view.
    void updateOptions();
    void setGraphScale(int top, int span);
    int lang() const;

    ProtokollModel model_;
    TLeqGrafik lg_;
    QMenuBar* menu_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    QWidget* list_ = nullptr;
    QWidget* overview_ = nullptr;
    QWidget* graph_ = nullptr;
    QWidget* listPanel_ = nullptr;
    QWidget* graphPanel_ = nullptr;
    QLabel* status_ = nullptr;
    QAction *aLoad_ = nullptr, *aCsv_ = nullptr, *aPrintProt_ = nullptr, *aClose_ = nullptr;
    QAction *aText_ = nullptr, *aValues_ = nullptr, *aGraph_ = nullptr, *aShowAll_ = nullptr;
    QAction* aTime_ = nullptr;
    QMenu *options_ = nullptr, *topMenu_ = nullptr, *rangeMenu_ = nullptr;
    QMenu *curvesMenu_ = nullptr, *valuesMenu_ = nullptr;
    QAction *aCurveLeq_ = nullptr, *aCurveLeqK_ = nullptr, *aCurvePeak_ = nullptr;
    QAction *aValueLeq_ = nullptr, *aValueLeqK_ = nullptr, *aValuePeak_ = nullptr;
    int pendingStart_ = 0;
    bool movePosted_ = false;
};

}  // namespace sonvera
