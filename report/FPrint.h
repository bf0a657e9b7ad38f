#pragma once
// TfPrint: the print settings dialog of the report window. It starts from
// DefaultPrintOptions and keeps its groups consistent: a group switched on
// with none of its boxes checked gets all of them; unchecking the last box of
// the single values or the graph switches that group off; the print button
// shows only while something is to be printed.

#include <QDialog>

#include "report/ReportPrint.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace sonvera {

class TfPrint : public QDialog {
    Q_OBJECT
  public:
    // `name`: the measurement's name (its event, or the file name).
    TfPrint(const TDaten& d, const ReportPrintOptions& start, const QString& name,
            QWidget* parent = nullptr);

    // The choices as they stand, with the rules of the dialog applied.
    ReportPrintOptions options() const;

    QCheckBox* cbProt = nullptr;
    QCheckBox *cbLeq = nullptr, *cbLeqk = nullptr, *cbPeak = nullptr;
    QCheckBox* cbLeq120 = nullptr;
    QCheckBox* cbLeqFull = nullptr;
    QLabel* lFullLeq = nullptr;
    QCheckBox* cbEinzel = nullptr;
    QCheckBox *cbwLeq = nullptr, *cbwLeqk = nullptr, *cbwPeak = nullptr;
    QCheckBox* cbMarkMax = nullptr;
    QCheckBox* cbGrafik = nullptr;
    QCheckBox *cbkLeq = nullptr, *cbkLeqK = nullptr, *cbkPeak = nullptr;
    QCheckBox* cbPrintColor = nullptr;
    QComboBox* language = nullptr;
    QPushButton* printButton = nullptr;

  protected:
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void groupSwitched(QCheckBox* group, std::initializer_list<QCheckBox*> boxes,
                       std::initializer_list<QCheckBox*> extra = {});
    void boxChanged(QCheckBox* group, std::initializer_list<QCheckBox*> boxes);
    void refresh();

    ReportPrintOptions start_;
    bool leq120Offered_ = false;
    bool leqFullOffered_ = false;
};

}  // namespace sonvera
