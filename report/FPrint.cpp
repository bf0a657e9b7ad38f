/*
 * Lets the operator choose what a printout contains and in which language. The constructor fills
 * the boxes from the start options and from what the measurement forces or offers, and connects
 * the signals afterwards. The single values and the graph each have a group box that works both
 * ways with its three quantity boxes: groupSwitched() passes the group's state down, boxChanged()
 * passes an empty selection up. Both finish in refresh(), which shows the print button while there
 * is something to print. After the dialog is accepted, options() reads the boxes back.
 */
#include "report/FPrint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/Daten.h"
#include "display/DrawPrimitives.h"
#include "display/MemoStyle.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace w = textid::reportwin;

TfPrint::TfPrint(const TDaten& d, const ReportPrintOptions& start, const QString& name,
                 QWidget* parent)
    : QDialog(parent), start_(start) {
    setObjectName(QStringLiteral("fPrint"));
    setWindowTitle(GetText(w::kPrintSettings));
    // Done before the first show, since changing the flags of a visible window hides it.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setPalette(DialogPalette(palette(), CurrentLayout()));
    setAutoFillBackground(true);
    setFont(DisplayFont(9));
    // The quantity labels exist here in German or English; any other program language gets the
    // English ones.
    const int lang = CurrentLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
    const QString leqLabel = d.GetLEQLabel(lang);
    const QString leqKLabel = d.GetLEQKurzLabel(lang);
    const QString peakLabel = d.GetPeakLabel(lang);
    // The boxes start as children of the dialog; adding them to a group's layout moves them into
    // that group box. The tick is set before any signal is connected, so the presets trigger
    // nothing.
    auto box = [this](const QString& text, const char* name, bool on) {
        auto* b = new QCheckBox(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setChecked(on);
        return b;
    };
    auto* all = new QVBoxLayout(this);

    auto* gName = new QGroupBox(GetText(w::kMeasurement), this);
    auto* nameLayout = new QVBoxLayout(gName);
    nameLayout->addWidget(new QLabel(name, gName));
    all->addWidget(gName);

    auto* gReport = new QGroupBox(GetText(w::kReportGroup), this);
    auto* rl = new QVBoxLayout(gReport);
    cbProt = box(GetText(w::kPrintReport), "cbProt", start.report);
    // A quantity the measurement forces into the report stays chosen.
    cbLeq = box(leqLabel, "cbLeq", start.choices.leq || d.ForceProtLeq());
    // A disabled box still reports its tick, so options() returns a forced quantity as chosen even
    // if the start options had it off.
    cbLeq->setEnabled(!d.ForceProtLeq());
    cbLeqk = box(leqKLabel, "cbLeqk", start.choices.leqK || d.ForceProtLeqK());
    cbLeqk->setEnabled(!d.ForceProtLeqK());
    cbPeak = box(peakLabel, "cbPeak", start.choices.peak || d.ForceProtPeak());
    cbPeak->setEnabled(!d.ForceProtPeak());
    leq120Offered_ = d.GetLEQ120() > 10;
    cbLeq120 = box(GetText(w::kShowLeq120), "cbLeq120", start.choices.leq120);
    // The hidden box may still carry a tick from the start options, which is why options() also
    // tests leq120Offered_.
    cbLeq120->setVisible(leq120Offered_);
    // Times count in days, so the difference is turned into seconds and then minutes. A run of 3
    // minutes can offer the whole-time Leq, one of 90 seconds gives 1.5 and does not.
    const double minutes = (d.GetStopTime() - d.GetStartTime()) * kSecondsPerDay / 60.0;
    leqFullOffered_ = minutes >= 2 && d.GetLeqFull() > 30;
    cbLeqFull = box(QString(), "cbLeqFull", leqFullOffered_ && start.choices.leqFull);
    lFullLeq = new QLabel(GetText(w::kLeqWhole) + QLatin1Char(' ') +
                              QString::number(d.GetDauerInMinuten()) + QLatin1Char(' ') +
                              GetText(w::kMinutes),
                          gReport);
    lFullLeq->setObjectName(QStringLiteral("lFullLeq"));
    auto* full = new QHBoxLayout;
    full->addWidget(cbLeqFull);
    full->addWidget(lFullLeq, 1);
    cbLeqFull->setVisible(leqFullOffered_);
    lFullLeq->setVisible(leqFullOffered_);
    for (QWidget* wdg : {static_cast<QWidget*>(cbProt), static_cast<QWidget*>(cbLeq),
                         static_cast<QWidget*>(cbLeqk), static_cast<QWidget*>(cbPeak),
                         static_cast<QWidget*>(cbLeq120)})
        rl->addWidget(wdg);
    rl->addLayout(full);
    all->addWidget(gReport);

    auto* gValues = new QGroupBox(GetText(w::kSingleValuesGroup), this);
    auto* vl = new QVBoxLayout(gValues);
    cbEinzel = box(GetText(w::kPrintSingleValues), "cbEinzel", start.singleValues);
    cbwLeq = box(leqLabel, "cbwLeq", start.valueLeq);
    cbwLeqk = box(leqKLabel, "cbwLeqk", start.valueLeqK);
    cbwPeak = box(peakLabel, "cbwPeak", start.valuePeak);
    cbMarkMax = box(GetText(w::kMarkOverruns), "cbMarkMax", start.markMax);
    for (QCheckBox* b : {cbEinzel, cbwLeq, cbwLeqk, cbwPeak, cbMarkMax})
        vl->addWidget(b);
    all->addWidget(gValues);

    auto* gGraph = new QGroupBox(GetText(w::kGraphGroup), this);
    auto* gl = new QVBoxLayout(gGraph);
    cbGrafik = box(GetText(w::kPrintGraph), "cbGrafik", start.graph);
    cbkLeq = box(leqLabel, "cbkLeq", start.graphLeq);
    cbkLeqK = box(leqKLabel, "cbkLeqK", start.graphLeqK);
    cbkPeak = box(peakLabel, "cbkPeak", start.graphPeak);
    cbPrintColor = box(GetText(w::kPrintColoured), "cbPrintColor", start.colour);
    for (QCheckBox* b : {cbGrafik, cbkLeq, cbkLeqK, cbkPeak, cbPrintColor})
        gl->addWidget(b);
    all->addWidget(gGraph);

    auto* gLang = new QGroupBox(GetText(w::kPrintLanguage), this);
    auto* ll = new QVBoxLayout(gLang);
    language = new QComboBox(gLang);
    language->setObjectName(QStringLiteral("language"));
    language->addItem(GetText(w::kGerman), kLangGerman);
    language->addItem(GetText(w::kEnglish), kLangEnglish);
    // Index 0 is German and 1 English; keyPressEvent() relies on this order. A start language
    // other than German selects English.
    language->setCurrentIndex(start.lang == kLangGerman ? 0 : 1);
    ll->addWidget(language);
    all->addWidget(gLang);

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(GetText(w::kCancel), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    printButton = new QPushButton(GetText(w::kPrintButton), this);
    printButton->setObjectName(QStringLiteral("print"));
    printButton->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(printButton);
    all->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(printButton, &QPushButton::clicked, this, &QDialog::accept);

    // The report box does not switch the quantities below it on or off; it only matters for the
    // print button.
    connect(cbProt, &QCheckBox::toggled, this, [this] { refresh(); });
    connect(cbEinzel, &QCheckBox::toggled, this, [this] {
        groupSwitched(cbEinzel, {cbwLeq, cbwLeqk, cbwPeak}, {cbMarkMax});
    });
    connect(cbGrafik, &QCheckBox::toggled, this, [this] {
        groupSwitched(cbGrafik, {cbkLeq, cbkLeqK, cbkPeak}, {cbPrintColor});
    });
    for (QCheckBox* b : {cbwLeq, cbwLeqk, cbwPeak})
        connect(b, &QCheckBox::toggled, this, [this] {
            boxChanged(cbEinzel, {cbwLeq, cbwLeqk, cbwPeak});
        });
    for (QCheckBox* b : {cbkLeq, cbkLeqK, cbkPeak})
        connect(b, &QCheckBox::toggled, this, [this] {
            boxChanged(cbGrafik, {cbkLeq, cbkLeqK, cbkPeak});
        });
    // The presets were set without signals, so both groups are brought into line once by hand.
    // This enables or disables their boxes, fills a group that starts on without a quantity, and
    // sets the print button's visibility.
    groupSwitched(cbEinzel, {cbwLeq, cbwLeqk, cbwPeak}, {cbMarkMax});
    groupSwitched(cbGrafik, {cbkLeq, cbkLeqK, cbkPeak}, {cbPrintColor});
}

// The extra boxes follow the group's state but do not count as content: with only cbMarkMax
// ticked, cbEinzel still finds no quantity chosen.
void TfPrint::groupSwitched(QCheckBox* group, std::initializer_list<QCheckBox*> boxes,
                            std::initializer_list<QCheckBox*> extra) {
    const bool on = group->isChecked();
    bool any = false;
    for (QCheckBox* b : boxes) {
        b->setEnabled(on);
        any = any || b->isChecked();
    }
    for (QCheckBox* b : extra)
        b->setEnabled(on);
    // A group that is on must have at least one quantity, so an empty one gets all of them.
    // Existing ticks are kept: with just the peak ticked, nothing is added.
    if (on && !any)
        for (QCheckBox* b : boxes) {
            // Without the blocker each tick would run boxChanged(); the one refresh() below is
            // enough.
            const QSignalBlocker quiet(b);
            b->setChecked(true);
        }
    refresh();
}

// Unticking the last quantity switches the group off, whose signal runs groupSwitched() and
// disables the boxes, all still unticked. Switching the group on again therefore ticks all three.
void TfPrint::boxChanged(QCheckBox* group, std::initializer_list<QCheckBox*> boxes) {
    bool any = false;
    for (QCheckBox* b : boxes)
        any = any || b->isChecked();
    if (!any && group->isChecked()) group->setChecked(false);  // switches the group off
    refresh();
}

void TfPrint::refresh() {
    printButton->setVisible(cbProt->isChecked() || cbEinzel->isChecked() || cbGrafik->isChecked());
}

// Starts from the options passed in, so settings without a box in this dialog keep their values.
ReportPrintOptions TfPrint::options() const {
    ReportPrintOptions o = start_;
    o.report = cbProt->isChecked();
    o.choices.leq = cbLeq->isChecked();
    o.choices.leqK = cbLeqk->isChecked();
    o.choices.peak = cbPeak->isChecked();
    o.choices.leq120 = leq120Offered_ && cbLeq120->isChecked();
    o.choices.leqFull = leqFullOffered_ && cbLeqFull->isChecked();
    o.singleValues = cbEinzel->isChecked();
    // The quantity flags are returned as ticked even while their group is off, and so are those of
    // the graph. The reader has to look at singleValues and graph first; markMax alone is already
    // combined with its group.
    o.valueLeq = cbwLeq->isChecked();
    o.valueLeqK = cbwLeqk->isChecked();
    o.valuePeak = cbwPeak->isChecked();
    o.markMax = o.singleValues && cbMarkMax->isChecked();
    o.graph = cbGrafik->isChecked();
    o.graphLeq = cbkLeq->isChecked();
    o.graphLeqK = cbkLeqK->isChecked();
    o.graphPeak = cbkPeak->isChecked();
    o.colour = cbPrintColor->isChecked();
    // Taken from the entry's data, not its position in the list.
    o.lang = language->currentData().toInt();
    return o;
}

// Other keys go on to QDialog, which handles Return and Escape.
void TfPrint::keyPressEvent(QKeyEvent* e) {
    // Ctrl+D and Ctrl+E choose the printout's language, as in the report window.
    if (e->modifiers() & Qt::ControlModifier) {
        if (e->key() == Qt::Key_D) {
            language->setCurrentIndex(0);
            return;
        }
        if (e->key() == Qt::Key_E) {
            language->setCurrentIndex(1);
            return;
        }
    }
    QDialog::keyPressEvent(e);
}

}  // namespace sonvera
