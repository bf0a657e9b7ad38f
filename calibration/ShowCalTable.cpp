/*
 * Shows the calibration log as a filtered table above a detail area, which describes the selected
 * row or, with no selection, gives the average and sigma texts. The model holds filter, rows and
 * selection, and the widgets only mirror it: an action changes the model first, then fillTable
 * rebuilds the table and showSelection updates texts and enabled states. While fillTable runs,
 * filling_ keeps the table's own selection signals from reaching the model. Storing a remark,
 * deleting an entry and clearing the list emit logChanged, so that others can follow.
 */
#include "calibration/ShowCalTable.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "calibration/CalLog.h"
#include "calibration/CalLogEdit.h"
#include "calibration/CalLogPrint.h"
#include "display/DrawPrimitives.h"
#include "display/MemoStyle.h"
#include "display/MessageModel.h"
#include "display/PadButton.h"
#include "display/TMessage.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace t = textid::callog;

namespace {

constexpr int kButtonHeight = 34;

// The order is shared with the header labels in the constructor and the texts array in fillTable;
// a new column must be added in all three, before ColumnCount.
enum Column { Mark, Date, Time, Reference, Deviation, Calibrator, Remark, ColumnCount };

}  // namespace

TShowCalTable::TShowCalTable(TCalLog& log, QWidget* parent)
    : QDialog(parent), model_(log), log_(log) {
    setObjectName(QStringLiteral("ShowCalTable"));
    setWindowTitle(GetText(t::kCaption));
    const QString point = QLocale().decimalPoint();
    // The model takes a single character, while the locale gives a string.
    if (!point.isEmpty()) model_.setDecimalSeparator(point.front());

    const int layout = CurrentLayout();
    QPalette pal = DialogPalette(palette(), layout);
    // The table's alternating rows are painted with this colour.
    pal.setColor(QPalette::AlternateBase, RoleColor(layout, ColorRole::DialogBackground));
    pal.setColor(QPalette::Button, RoleColor(layout, ColorRole::DialogBackground));
    pal.setColor(QPalette::ButtonText, RoleColor(layout, ColorRole::Text));
    // The selected row is tinted, its text stays readable.
    QColor tint = RoleColor(layout, ColorRole::Accent);
    // Out of 255, so the accent covers about 43 % in the dark layout and 35 % in the others.
    tint.setAlpha(layout == kLayoutDark ? 110 : 90);
    pal.setColor(QPalette::Highlight, tint);
    pal.setColor(QPalette::HighlightedText, RoleColor(layout, ColorRole::ControlText));
    setPalette(pal);
    setAutoFillBackground(true);

    auto* bar = new QMenuBar(this);
    QMenu* list = bar->addMenu(GetText(t::kMenuList));
    print_ = list->addAction(GetText(t::kPrint), this, &TShowCalTable::print);
    clearList_ = list->addAction(GetText(t::kClearList), this, &TShowCalTable::clearList);
    list->addSeparator();
    list->addAction(GetText(t::kClose), this, &TShowCalTable::close);
    QMenu* filters = bar->addMenu(GetText(t::kMenuFilter));
    auto* group = new QActionGroup(this);
    // The tick is set before the connection is made, and triggered comes only from a user's
    // choice, so building the menu does not start DoFilter. The group keeps one filter ticked at a
    // time.
    auto addFilter = [&](int textId, int filter) {
        QAction* a = filters->addAction(GetText(textId));
        a->setCheckable(true);
        a->setChecked(filter == model_.filter());
        group->addAction(a);
        // The filter is captured by value because the handler outlives this constructor.
        connect(a, &QAction::triggered, this, [this, filter] { DoFilter(filter); });
        return a;
    };
    filterCal_ = addFilter(t::kFilterCalibrations, CalLogFilter::Calibrations);
    filterChecks_ = addFilter(t::kFilterChecks, CalLogFilter::Checks);
    filterAll_ = addFilter(t::kFilterAll, CalLogFilter::All);

    table_ = new QTableWidget(0, ColumnCount, this);
    table_->setHorizontalHeaderLabels({QString(), GetText(t::kDate), GetText(t::kTime),
                                       GetText(t::kReference), GetText(t::kDeviation),
                                       GetText(t::kCalibrator), GetText(t::kRemark)});
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideRight);
    table_->setShowGrid(false);
    table_->setAlternatingRowColors(true);
    QHeaderView* h = table_->horizontalHeader();
    // Sets all columns, so the two exceptions must follow it.
    h->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Interactive lets the width set in fillTable stand; with ResizeToContents the header would
    // size the column itself.
    h->setSectionResizeMode(Calibrator, QHeaderView::Interactive);
    h->setSectionResizeMode(Remark, QHeaderView::Stretch);
    h->setHighlightSections(false);
    // A page of the list: twelve rows without scrolling.
    const int rowHeight = table_->verticalHeader()->defaultSectionSize();
    // Header, rows and both frame edges: with rows of 30 pixels the twelve take 360.
    table_->setMinimumHeight(h->sizeHint().height() + ShowCalTableModel::kPageRows * rowHeight +
                             2 * table_->frameWidth());
    connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
        // Without this, the clearSelection in fillTable would put -1 into the model, and the
        // selection could not be restored after the refill.
        if (filling_) return;
        const QList<QTableWidgetSelectionRange> r = table_->selectedRanges();
        // Only one row can be selected, so the top row of the first range is the selected one.
        model_.select(r.isEmpty() ? -1 : r.front().topRow());
        showSelection();
    });
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this] { editSelected(); });

    kind_ = new QLabel(this);
    QFont bold = kind_->font();
    bold.setBold(true);
    kind_->setFont(bold);
    remark_ = new QLabel(this);
    remark_->setWordWrap(true);
    remark_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    calibrator_ = new QLabel(this);
    calibrator_->setWordWrap(true);
    auto* info = new QVBoxLayout;
    info->addWidget(kind_);
    info->addWidget(remark_);
    info->addWidget(calibrator_);
    info->addStretch();

    edit_ = new PadButton(GetText(t::kEdit), this);
    clear_ = new PadButton(GetText(t::kClear), this);
    close_ = new PadButton(GetText(t::kClose), this);
    for (PadButton* b : {edit_, clear_, close_}) {
        // Clicking a button leaves the keyboard focus in the table, so the arrow keys go on moving
        // the selection.
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(b->preferredWidth(), kButtonHeight);
    }
    connect(edit_, &PadButton::clicked, this, &TShowCalTable::editSelected);
    connect(clear_, &PadButton::clicked, this, &TShowCalTable::removeSelected);
    connect(close_, &PadButton::clicked, this, &TShowCalTable::close);

    auto* bottom = new QHBoxLayout;
    bottom->addLayout(info, 1);
    bottom->addWidget(edit_, 0, Qt::AlignBottom);
    bottom->addWidget(clear_, 0, Qt::AlignBottom);
    bottom->addWidget(close_, 0, Qt::AlignBottom);
    auto* all = new QVBoxLayout(this);
    all->setMenuBar(bar);
    all->addWidget(table_, 1);
    all->addLayout(bottom);
    resize(900, 560);

    // Has to wait until labels, buttons and actions exist, because it ends in showSelection, which
    // uses them.
    fillTable();
    table_->setFocus();
}

// Gives null for an unknown filter; DoFilter then leaves the ticks as they are.
QAction* TShowCalTable::filterAction(int filter) const {
    switch (filter) {
        case CalLogFilter::Calibrations:
            return filterCal_;
        case CalLogFilter::Checks:
            return filterChecks_;
        case CalLogFilter::All:
            return filterAll_;
    }
    return nullptr;
}

void TShowCalTable::DoFilter(int newFilter) {
    model_.DoFilter(newFilter);
    // Needed when the filter is set from code and not from the menu. setChecked does not emit
    // triggered, so this does not call DoFilter again.
    if (QAction* a = filterAction(newFilter)) a->setChecked(true);
    fillTable();
}

// For changes made to the log outside the model, which has to read them before the table is filled
// from it.
void TShowCalTable::refresh() {
    model_.refresh();
    fillTable();
}

void TShowCalTable::fillTable() {
    filling_ = true;
    const std::vector<CalLogRow>& rows = model_.rows();
    // Clears only the table's selection; the model keeps its own, which is put back below.
    table_->clearSelection();
    table_->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const CalLogRow& r = rows[i];
        const QString texts[ColumnCount] = {r.mark, r.date, r.time, r.reference, r.deviation,
                                            r.calibrator,
                                            // One line per row: the bottom area shows it whole.
                                            OneLineText(r.remark)};
        for (int c = 0; c < ColumnCount; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            if (c == Reference || c == Deviation)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Both columns can be too narrow for their text. The remark's tip keeps the line
            // breaks that the cell drops.
            if (c == Calibrator || c == Remark) item->setToolTip(c == Remark ? r.remark : texts[c]);
            // The table takes ownership of the item and deletes the one it replaces.
            table_->setItem(i, c, item);
        }
    }
    // The calibrator column takes what the others leave, at most a third.
    table_->resizeColumnsToContents();
    // In a viewport of 870 pixels the limit is 290: a content width of 400 is cut to 290 and one
    // of 150 stays. At 300 pixels the third would be 100, so the limit is 120.
    table_->setColumnWidth(Calibrator, std::min(table_->columnWidth(Calibrator),
                                                std::max(120, table_->viewport()->width() / 3)));
    if (model_.selectedRow() >= 0) table_->selectRow(model_.selectedRow());
    filling_ = false;
    // Called directly, since the selection handler was muted during the refill.
    showSelection();
}

void TShowCalTable::showSelection() {
    const bool selected = model_.selectedRow() >= 0;
    if (selected) {
        kind_->setText(model_.bottomKind());
        remark_->setText(model_.bottomRemark());
        calibrator_->setText(GetText(t::kCalibrator) + QStringLiteral(": ") +
                             model_.bottomCalibrator());
    } else {
        kind_->clear();
        remark_->setText(model_.averageText());
        calibrator_->setText(model_.sigmaText());
    }
    edit_->setEnabled(selected);
    clear_->setEnabled(selected);
    // Depends on the whole log, while printing depends on the rows shown: a filter that hides all
    // entries disables Print but not this.
    clearList_->setEnabled(log_.NumEntries() > 0);
    print_->setEnabled(model_.rowCount() > 0);
}

void TShowCalTable::editSelected() {
    const int entry = model_.selectedEntry();
    if (entry < 0) return;
    TCalLogEdit editor(&log_, this);
    // When the editor cannot take the entry, nothing is shown and the table stays as it is.
    if (!editor.InitLog(entry, CalLogEditMode::List)) return;
    bool stored = false;
    // The signal arrives while exec() runs its own event loop, so the flag is final when exec()
    // returns.
    connect(&editor, &TCalLogEdit::remarkStored, this, [&stored] { stored = true; });
    editor.exec();
    // Done even when no remark was stored; only the signal to others depends on the flag.
    refresh();
    if (stored) emit logChanged();
}

void TShowCalTable::removeSelected() {
    const QString question = model_.deleteQuestion();
    // An empty question means there is nothing to delete.
    if (question.isEmpty()) return;
    const int answer = ShowMessageWindow(question, t::kCaption, t::kClear, t::kCancel, this);
    if (answer != msgresult::kLeft) return;
    const bool removed = model_.removeSelected();
    // Runs whether or not the removal worked, so the table shows what the model now holds.
    fillTable();
    if (removed) emit logChanged();
}

void TShowCalTable::clearList() {
    const int answer =
        ShowMessageWindow(GetText(t::kClearList), t::kCaption, t::kClear, t::kCancel, this);
    // The left button carries the clear text, so any other answer keeps the list.
    if (answer != msgresult::kLeft) return;
    model_.clearAll();
    // Sent before close(), while the dialog is still open.
    emit logChanged();
    close();
}

// Kept apart from the dialogs in print(), so a caller can pass a printer it has set up itself.
// print() takes a negative result as failure.
int TShowCalTable::printTo(QPrinter& printer) {
    return PrintCalLog(model_, printer);
}

void TShowCalTable::print() {
    QPrinter printer(QPrinter::HighResolution);
    // A starting value; the print dialog can still change it.
    printer.setPageSize(QPageSize(QPageSize::A4));
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        // No printer on this system: the list goes into a PDF file.
        QString file = QFileDialog::getSaveFileName(
            this, GetText(t::kPrint), QDir::home().filePath(QStringLiteral("CalLog.pdf")),
            QStringLiteral("PDF (*.pdf)"));
        if (file.isEmpty()) return;
        // "log" becomes "log.pdf", while "LOG.PDF" is kept because case is ignored.
        if (!file.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
            file += QStringLiteral(".pdf");
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
    } else {
        QPrintDialog dialog(&printer, this);
        dialog.setWindowTitle(GetText(t::kPrint));
        if (dialog.exec() != QDialog::Accepted) return;
    }
    if (printTo(printer) >= 0) return;
    // Asks the printer and not which branch ran, because a print dialog may itself switch the
    // output to a PDF file. The message then names the file, else the printer.
    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat;
    ShowMessageWindow(toFile ? printer.outputFileName() : printer.printerName(),
                      toFile ? textid::files::kCouldNotSave : t::kPrint, textid::kNone, t::kClose,
                      this);
}

}  // namespace sonvera
