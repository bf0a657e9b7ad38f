#pragma once
// TShowCalTable: the calibration log's list window. The entries of a filter,
// newest first, in a table; below it the selected entry's kind, remark and
// calibrator (or, without a selection, the mean and spread of the values);
// Edit opens the remark editor, Clear removes the entry after a question.
// Menu "List": Print, Clear list, Close; menu "Filter": calibrations,
// checks, all. The owner keeps one window and saves the log on logChanged().

#include <QDialog>

#include "calibration/ShowCalTableModel.h"

class QAction;
class QLabel;
class QPrinter;
class QTableWidget;

namespace sonvera {

class PadButton;
class TCalLog;

class TShowCalTable : public QDialog {
    Q_OBJECT
  public:
    explicit TShowCalTable(TCalLog& log, QWidget* parent = nullptr);

    ShowCalTableModel& model() { return model_; }
    // Shows the entries whose cMode AND newFilter is above 0.
    void DoFilter(int newFilter);
    // Re-reads the log (after a change made elsewhere).
    void refresh();

    // Prints the shown entries on `printer`; the number of pages, or -1.
    int printTo(QPrinter& printer);

    QTableWidget* table() const { return table_; }
    PadButton* editButton() const { return edit_; }
    PadButton* clearButton() const { return clear_; }
    PadButton* closeButton() const { return close_; }
    QAction* filterAction(int filter) const;
    QAction* printAction() const { return print_; }
    QAction* clearListAction() const { return clearList_; }

  signals:
    // A remark was stored, an entry removed or the list cleared: the log
    // in memory differs from its file.
    void logChanged();

  private:
    void fillTable();
    void showSelection();
    void onRowClicked(int row);
    void editSelected();
    void removeSelected();
    void clearList();
    void print();

    ShowCalTableModel model_;
    TCalLog& log_;
    QTableWidget* table_ = nullptr;
    QLabel* kind_ = nullptr;
    QLabel* remark_ = nullptr;
    QLabel* calibrator_ = nullptr;
    PadButton* edit_ = nullptr;
    PadButton* clear_ = nullptr;
    PadButton* close_ = nullptr;
    QAction* print_ = nullptr;
    QAction* clearList_ = nullptr;
    QAction* filterCal_ = nullptr;
    QAction* filterChecks_ = nullptr;
    QAction* filterAll_ = nullptr;
    bool filling_ = false;
};

}  // namespace sonvera
