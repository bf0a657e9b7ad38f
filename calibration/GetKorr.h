#pragma once
// TaKorr: the correction procedure's window. It paints its model
// (GetKorrModel), hands every click, key and timer tick to it, and drives the
// model's three timers with QTimers; what the procedure does lives in the
// model. It closes by itself when the model reaches a result: accepted() for
// Ok, rejected() for Cancel.

#include <QDialog>
#include <QTimer>
#include <array>

#include "calibration/GetKorrModel.h"

class QCheckBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTreeView;

namespace sonvera {

class PadButton;
class StepList;
class KorrMonitor;
class KorrResultView;
class KorrLocList;

// The procedure's questions, asked through the program's message window.
class KorrMessageQuestions final : public KorrQuestions {
  public:
    explicit KorrMessageQuestions(QWidget* owner = nullptr) : owner_(owner) {}
    bool reuseLocations(const QString& text, const QString& title, const QString& left,
                        const QString& right) override;
    bool removeLocation(const QString& text, const QString& title, const QString& left,
                        const QString& right) override;

  private:
    QWidget* owner_;
};

class TaKorr : public QDialog {
    Q_OBJECT
  public:
    // `folder` is where the file page's tree opens (the user's folder).
    TaKorr(GetKorrModel& model, const QString& folder, QWidget* parent = nullptr);

    GetKorrModel& model() { return model_; }
    // Re-reads the model into the widgets (after every action).
    void refresh();

    PadButton* leftPadButton() const { return left_; }
    PadButton* middlePadButton() const { return middle_; }
    PadButton* rightPadButton() const { return right_; }
    QPlainTextEdit* memo() const { return memo_; }
    QRadioButton* methodBox(int kMode) const;

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    QWidget* buildArt();
    QWidget* buildConfig();
    QWidget* buildEdit();
    QWidget* buildImmi();
    QWidget* buildDualInfo();
    QWidget* buildLoad(const QString& folder);
    QWidget* buildRech();
    QWidget* buildLocList();
    QWidget* buildError();
    QWidget* buildEnde();
    void act(const std::function<void()>& what);
    void syncTimers();
    void finishIfDone();

    GetKorrModel& model_;
    QTimer measure_, ramp_, error_;
    bool refreshing_ = false;

    QStackedWidget* pages_ = nullptr;
    StepList* steps_ = nullptr;
    PadButton* left_ = nullptr;
    PadButton* middle_ = nullptr;
    PadButton* right_ = nullptr;
    // Method page.
    std::array<QRadioButton*, 5> methods_{};
    // Configuration page.
    std::array<QRadioButton*, 5> durations_{};
    QLabel* musicNote_ = nullptr;
    QCheckBox* ipBox_ = nullptr;
    // Description page.
    QLabel* heading_ = nullptr;
    QLabel* headingLines_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    QLabel* memoHint_ = nullptr;
    // Immission and position pages (one page, filled by step).
    QLabel* immiHeader_ = nullptr;
    QCheckBox* noise_ = nullptr;
    QWidget* levelRow_ = nullptr;
    QSpinBox* level_ = nullptr;
    std::array<PadButton*, 5> levelButtons_{};
    QLabel* progress_ = nullptr;
    QLabel* warnLines_ = nullptr;
    QLabel* hints_ = nullptr;
    KorrMonitor* monitor_ = nullptr;
    QLabel* noValid_ = nullptr;
    // File page.
    QFileSystemModel* files_ = nullptr;
    QTreeView* tree_ = nullptr;
    QLabel* fileInfo_ = nullptr;
    // Value page.
    std::array<QLineEdit*, 3> values_{};
    QPlainTextEdit* calcMemo_ = nullptr;
    QLabel* valueHint_ = nullptr;
    // Location list, warning and result pages.
    KorrLocList* locList_ = nullptr;
    QLabel* warnSymbol_ = nullptr;
    QLabel* warnHeader_ = nullptr;
    QLabel* warnText_ = nullptr;
    KorrResultView* result_ = nullptr;
};

}  // namespace sonvera
