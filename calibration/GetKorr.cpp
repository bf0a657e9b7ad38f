/*
 * Shows the correction dialog as a set of pages and passes user actions to a GetKorrModel, which
 * holds the state and decides on page, texts, buttons and result. Handlers go through act(), which
 * calls the model and then refresh(); the calculation memo and the location list have shorter
 * paths of their own. refresh() copies the model's state into the widgets, matches the three
 * timers to it and ends the dialog once there is a result. Setting widgets emits their signals
 * again, so refreshing_ keeps those from reaching the model as user input. The widgets of all
 * pages must exist before the first refresh().
 */
#include "calibration/GetKorr.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "display/Colors.h"
#include "display/DrawPrimitives.h"
#include "display/PadButton.h"
#include "display/StepList.h"
#include "display/TMessage.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace t = textid::korr;

namespace {

constexpr int kButtonHeight = 34;
// The order of the radio buttons on the page. methods_[i] stands for kMethodOrder[i], so a mode is
// found by searching here and is not itself an index into methods_.
constexpr int kMethodOrder[5] = {korrmode::kSerial, korrmode::kTwoMics, korrmode::kNoCorrection,
                                 korrmode::kImport, korrmode::kDirect};
// In seconds. Entry i is shown with the text kDuration15 + i, so this order and that of the text
// ids must change together.
constexpr int kDurations[5] = {15, 30, 45, 60, 120};
// Each entry is both the button's label and the target of the ramp it starts, in dB.
constexpr int kLevelButtons[5] = {-50, -40, -30, -20, -10};

// Green leaves the switch for the final return, which also serves a value outside the enumeration.
QColor colorOf(KorrColor c) {
    const int layout = CurrentLayout();
    switch (c) {
        case KorrColor::Red:
            return ToQColor(StateColor(layout, 3));
        case KorrColor::Yellow:
            return ToQColor(StateColor(layout, 2));
        case KorrColor::Green:
            break;
    }
    return ToQColor(StateColor(layout, 1));
}

// Works on its own copy, so the caller's string stays as it is. A carriage return without a line
// feed after it is left in place.
QString crlfToLf(QString s) {
    return s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The label starts without a parent; adding it to a page's layout hands its ownership to that
// page. scale multiplies the default point size, so 1.2 turns 10 points into 12.
QLabel* boldLabel(const QString& text = QString(), double scale = 1.0) {
    auto* l = new QLabel(text);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * scale);
    l->setFont(f);
    l->setWordWrap(true);
    return l;
}

// Alters a copy of the widget's palette and sets it back, so the other roles stay. WindowText is
// the role a QLabel draws its text with.
void setTextColor(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    w->setPalette(p);
}

}  // namespace

// The live monitor: one line per weighting in its value's colour, with a
// short bar beneath.
class KorrMonitor : public QWidget {
  public:
    // Keeps a reference to the model and reads it at each paint, so the model must outlive the
    // widget and a plain update() is enough to show new values.
    explicit KorrMonitor(const GetKorrModel& m, QWidget* parent) : QWidget(parent), m_(m) {
        setMinimumHeight(3 * 40);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont f = DisplayFont(16, true);
        p.setFont(f);
        const int lineH = height() / 3;
        for (int w = 0; w < 3; ++w) {
            const QString line = m_.monitorLine(w);
            // An empty line is skipped but keeps its third of the height, so the other weightings
            // do not move when one has nothing to show.
            if (line.isEmpty()) continue;
            const QColor c = colorOf(m_.monitorColor(w));
            const QRect r(4, w * lineH, width() - 8, lineH - 8);
            p.setPen(c);
            p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, line);
            // The bar is as wide as the text and lies in the 8 pixels left free below it. At a
            // height of 120 a slot has 40 pixels: the first text rectangle covers 0 to 31 and its
            // bar 33 to 35.
            const int textW = QFontMetrics(f).horizontalAdvance(line);
            p.fillRect(QRect(4, r.bottom() + 2, textW, 3), c);
        }
    }

  private:
    const GetKorrModel& m_;
};

// The result page: A, C and Z a quarter of the height apart.
class KorrResultView : public QWidget {
  public:
    explicit KorrResultView(const GetKorrModel& m, QWidget* parent) : QWidget(parent), m_(m) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int layout = CurrentLayout();
        const int rowH = height() / 4;
        const QFont normal = font();
        QFont bold = normal;
        bold.setBold(true);
        QFont value = DisplayFont(18, true);
        const int square = 22;
        // Measured on a sample text instead of the real values, so the value column has the same
        // width in each row and the colour squares line up.
        const int valueW = QFontMetrics(value).horizontalAdvance(QStringLiteral("-25.0 dB")) + 12;
        for (int w = 0; w < 3; ++w) {
            const GetKorrModel::ResultRow r = m_.resultRow(w);
            const int y = 8 + w * rowH;
            const int textW = width() - valueW - square - 24;
            p.setPen(RoleColor(layout, ColorRole::Text));
            p.setFont(bold);
            p.drawText(QRect(4, y, textW, fontMetrics().height()), Qt::AlignLeft, r.label);
            p.setFont(normal);
            const QFontMetrics fm(normal);
            p.drawText(QRect(16, y + fm.height() + 2, textW - 12, fm.height()), Qt::AlignLeft,
                       fm.elidedText(r.location, Qt::ElideRight, textW - 12));
            p.setPen(SecondaryTextColor(layout));
            p.drawText(QRect(16, y + 2 * fm.height() + 4, textW - 12, fm.height()), Qt::AlignLeft,
                       r.date);
            p.setFont(value);
            p.setPen(RoleColor(layout, ColorRole::Text));
            // The value is centred over two text lines, and the square below takes its vertical
            // centre from this rectangle so that both stay level.
            const QRect vr(width() - valueW - square - 12, y, valueW, 2 * fm.height());
            p.drawText(vr, Qt::AlignRight | Qt::AlignVCenter, r.value);
            p.setPen(QPen(RoleColor(layout, ColorRole::Frame), 1));
            p.setBrush(colorOf(r.color));
            p.drawRoundedRect(
                QRect(width() - square - 6, vr.center().y() - square / 2, square, square), 4, 4);
        }
    }

  private:
    const GetKorrModel& m_;
};

// The location list: one row per reference location, the row under the mouse
// tinted; a click asks whether to remove it.
class KorrLocList : public QWidget {
  public:
    // Called after the list has passed a hover or a click to the model, since these calls bypass
    // the dialog's act(). It may be left unset, hence the test before each call.
    std::function<void()> changed;
    explicit KorrLocList(GetKorrModel& m, QWidget* parent) : QWidget(parent), m_(m) {
        setMouseTracking(true);
        setMinimumHeight(180);
    }

  protected:
    int rowHeight() const { return fontMetrics().height() * 3; }
    // Must match paintEvent: the heading takes two text lines and each row three. With a text
    // height of 16, y 32 to 79 is row 0 and y 80 begins row 1. Points on the heading or below the
    // last row give -1.
    int rowAt(QPoint pt) const {
        const int top = fontMetrics().height() * 2;
        if (pt.y() < top) return -1;
        const int row = (pt.y() - top) / rowHeight();
        return row < static_cast<int>(m_.locRows().size()) ? row : -1;
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const int row = rowAt(e->position().toPoint());
        // Mouse tracking delivers moves without a pressed button, and each report refreshes the
        // whole dialog, so only a change of row is passed on.
        if (row != hover_) {
            hover_ = row;
            m_.hoverLocation(row);
            if (changed) changed();
        }
    }
    void leaveEvent(QEvent*) override {
        hover_ = -1;
        m_.hoverLocation(-1);
        if (changed) changed();
    }
    void mousePressEvent(QMouseEvent* e) override {
        const int row = rowAt(e->position().toPoint());
        if (row < 0) return;
        // Cleared before the click is handled, because the rows can differ afterwards and an old
        // index could then tint a different location. The next mouse move sets it again.
        hover_ = -1;
        m_.clickLocation(row);
        if (changed) changed();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int layout = CurrentLayout();
        const QFontMetrics fm(font());
        QFont bold = font();
        bold.setBold(true);
        p.setPen(RoleColor(layout, ColorRole::Text));
        p.setFont(bold);
        p.drawText(QRect(4, 0, width() - 8, fm.height() * 2), Qt::AlignLeft | Qt::AlignVCenter,
                   m_.locListHeading());
        const auto rows = m_.locRows();
        int y = fm.height() * 2;
        const int labelW =
            QFontMetrics(bold).horizontalAdvance(QStringLiteral("RIA, RIC, RIZ")) + 16;
        for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
            // The 4 pixels left out make a visible gap between rows; for the mouse they still
            // belong to the row above.
            const QRect r(0, y, width(), rowHeight() - 4);
            if (i == hover_) {
                QColor tint = RoleColor(layout, ColorRole::Accent);
                // 0x37 is 55 of 255, a tint of about a fifth, so the background shows through.
                tint.setAlpha(0x37);
                p.fillRect(r, tint);
            }
            p.setPen(RoleColor(layout, ColorRole::Text));
            p.setFont(bold);
            p.drawText(r.adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, rows[i].labels);
            // The text column begins 8 + labelW from the left and ends 8 before the right edge,
            // which leaves r.width() - labelW - 16, the width the text is shortened to.
            p.setFont(font());
            p.drawText(r.adjusted(8 + labelW, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter,
                       fm.elidedText(rows[i].text, Qt::ElideRight, r.width() - labelW - 16));
            y += rowHeight();
        }
        p.setPen(SecondaryTextColor(layout));
        p.drawText(QRect(4, height() - fm.height() * 4, width() - 8, fm.height() * 4),
                   Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap,
                   crlfToLf(m_.locListFooter()));
    }

  private:
    GetKorrModel& m_;
    int hover_ = -1;
};

// The right button means yes here, unlike in removeLocation. Any other result of the message
// window counts as no.
bool KorrMessageQuestions::reuseLocations(const QString& text, const QString& title,
                                          const QString& left, const QString& right) {
    return ShowMessageWindow(text, title, left, right, owner_) == msgresult::kRight;
}

// The left button confirms the removal; any other result keeps the location.
bool KorrMessageQuestions::removeLocation(const QString& text, const QString& title,
                                          const QString& left, const QString& right) {
    return ShowMessageWindow(text, title, left, right, owner_) == msgresult::kLeft;
}

// The model is held by reference and read by the dialog and several of its child widgets, so it
// must outlive them. The folder is used only to set up the file tree.
TaKorr::TaKorr(GetKorrModel& model, const QString& folder, QWidget* parent)
    : QDialog(parent), model_(model) {
    setObjectName(QStringLiteral("aKorr"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(true);
    const int layout = CurrentLayout();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, RoleColor(layout, ColorRole::DialogBackground));
    pal.setColor(QPalette::WindowText, RoleColor(layout, ColorRole::Text));
    pal.setColor(QPalette::Base, RoleColor(layout, ColorRole::ControlBackground));
    pal.setColor(QPalette::Text, RoleColor(layout, ColorRole::ControlText));
    pal.setColor(QPalette::ButtonText, RoleColor(layout, ColorRole::Text));
    setPalette(pal);
    setAutoFillBackground(true);

    // In the order of KorrPage.
    pages_ = new QStackedWidget(this);
    // refresh() uses the KorrPage value as the index into this stack, so a page inserted or left
    // out here shifts those after it. The empty widget for MessMess is there to keep its index
    // occupied.
    pages_->addWidget(buildArt());
    pages_->addWidget(buildConfig());
    pages_->addWidget(buildEdit());
    pages_->addWidget(buildImmi());
    pages_->addWidget(new QWidget);  // MessMess: shows the Immi page's widgets (refresh())
    pages_->addWidget(buildDualInfo());
    pages_->addWidget(buildLoad(folder));
    pages_->addWidget(buildRech());
    pages_->addWidget(buildLocList());
    pages_->addWidget(buildError());
    pages_->addWidget(buildEnde());
    // The steps at the right, in the alarm colour after a level-variation warning.
    steps_ = new StepList({.count = GetKorrModel::kStepEntries,
                           .label = [this](int i) { return model_.stepLabel(i); },
                           .shown = [this](int i) { return model_.stepShown(i); },
                           .current = [this] { return model_.stepHighlight(); },
                           .alarm = [this] { return model_.stepAlarm(); }},
                          300, this);

    left_ = new PadButton(QString(), this);
    middle_ = new PadButton(QString(), this);
    right_ = new PadButton(QString(), this);
    // A click on these buttons leaves the keyboard focus where it was, for example in a memo the
    // user is writing in.
    for (PadButton* b : {left_, middle_, right_})
        b->setFocusPolicy(Qt::NoFocus);
    connect(left_, &PadButton::clicked, this, [this] { act([this] { model_.left(); }); });
    connect(middle_, &PadButton::clicked, this, [this] { act([this] { model_.middle(); }); });
    connect(right_, &PadButton::clicked, this, [this] { act([this] { model_.next(); }); });

    auto* top = new QHBoxLayout;
    top->addWidget(pages_, 1);
    top->addWidget(steps_);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(left_);
    bottom->addWidget(middle_);
    bottom->addWidget(right_);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top, 1);
    all->addLayout(bottom);
    resize(820, 520);

    // No interval is set here, because the model's can change during a measurement; syncTimers()
    // passes it on with each start.
    connect(&measure_, &QTimer::timeout, this, [this] { act([this] { model_.tick(); }); });
    ramp_.setInterval(GetKorrModel::kRampMs);
    connect(&ramp_, &QTimer::timeout, this, [this] { act([this] { model_.rampTick(); }); });
    // Fires once per start. syncTimers() starts it again if the model still reports an error
    // pending after that.
    error_.setSingleShot(true);
    error_.setInterval(GetKorrModel::kErrorDelayMs);
    connect(&error_, &QTimer::timeout, this,
            [this] { act([this] { model_.errorTimerElapsed(); }); });
    refresh();
}

// Returns null for a mode that has no entry in kMethodOrder.
QRadioButton* TaKorr::methodBox(int kMode) const {
    for (int i = 0; i < 5; ++i)
        if (kMethodOrder[i] == kMode) return methods_[i];
    return nullptr;
}

QWidget* TaKorr::buildArt() {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->addWidget(boldLabel(GetText(t::kStepMethod), 1.2));
    l->addSpacing(8);
    auto* group = new QButtonGroup(w);
    for (int i = 0; i < 5; ++i) {
        methods_[i] = new QRadioButton(model_.methodLabel(kMethodOrder[i]));
        group->addButton(methods_[i]);
        l->addWidget(methods_[i]);
        const int mode = kMethodOrder[i];
        connect(methods_[i], &QRadioButton::toggled, this, [this, mode](bool on) {
            // A new choice emits toggled twice, off for the old button and on for the new one;
            // only the second is passed on. Changes made by refresh() are ignored.
            if (on && !refreshing_) act([this, mode] { model_.setMethod(mode); });
        });
    }
    l->addStretch();
    return w;
}

QWidget* TaKorr::buildConfig() {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->addWidget(boldLabel(GetText(t::kDurationHeading), 1.2));
    auto* group = new QButtonGroup(w);
    for (int i = 0; i < 5; ++i) {
        // Relies on the five duration texts having consecutive ids from kDuration15 on.
        durations_[i] = new QRadioButton(GetText(t::kDuration15 + i));
        group->addButton(durations_[i]);
        l->addWidget(durations_[i]);
        const int seconds = kDurations[i];
        connect(durations_[i], &QRadioButton::toggled, this, [this, seconds](bool on) {
            if (on && !refreshing_) act([this, seconds] { model_.setDuration(seconds); });
        });
    }
    l->addSpacing(12);
    musicNote_ = new QLabel(GetText(t::kMusicNote));
    musicNote_->setWordWrap(true);
    l->addWidget(musicNote_);
    ipBox_ = new QCheckBox(GetText(t::kEnableIp));
    connect(ipBox_, &QCheckBox::toggled, this, [this](bool on) {
        // Unlike the radio buttons, the box reports both directions, so on is handed to the model
        // instead of being tested.
        if (!refreshing_) act([this, on] { model_.clickIpBox(on); });
    });
    l->addWidget(ipBox_);
    l->addStretch();
    return w;
}

QWidget* TaKorr::buildEdit() {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    heading_ = boldLabel(QString(), 1.2);
    headingLines_ = new QLabel;
    headingLines_->setWordWrap(true);
    memo_ = new QPlainTextEdit;
    // textChanged also comes when refresh() fills the memo, so the flag is needed to keep the
    // model's own text from returning to it as typed input.
    connect(memo_, &QPlainTextEdit::textChanged, this, [this] {
        if (!refreshing_) act([this] { model_.setMemo(memo_->toPlainText()); });
    });
    memoHint_ = new QLabel;
    memoHint_->setWordWrap(true);
    l->addWidget(heading_);
    l->addWidget(headingLines_);
    l->addWidget(memo_, 1);
    l->addWidget(memoHint_);
    return w;
}

QWidget* TaKorr::buildImmi() {
    // The immission page and the position page (MessMess) share these
    // widgets: the model fills header, hints and controls by step.
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    immiHeader_ = boldLabel(QString(), 1.2);
    noise_ = new QCheckBox(GetText(t::kUsePink));
    connect(noise_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) act([this, on] { model_.setNoise(on); });
    });
    levelRow_ = new QWidget;
    auto* row = new QHBoxLayout(levelRow_);
    row->setContentsMargins(0, 0, 0, 0);
    level_ = new QSpinBox;
    level_->setRange(GetKorrModel::kMinLevel, GetKorrModel::kMaxLevel);
    level_->setSuffix(QStringLiteral(" dB"));
    level_->setFont(DisplayFont(14, true));
    level_->setMinimumWidth(110);
    level_->setContextMenuPolicy(Qt::CustomContextMenu);
    // valueChanged does not tell typing from setValue(); the flag keeps a level written by
    // refresh() from being taken as the user's.
    connect(level_, &QSpinBox::valueChanged, this, [this](int v) {
        if (!refreshing_) act([this, v] { model_.setSpinLevel(v); });
    });
    connect(level_, &QSpinBox::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        // Eleven targets from -60 to -10 dB, a finer choice than the five buttons beside the box.
        // Like those, each starts a ramp instead of setting the level at once.
        for (int dB = -60; dB <= -10; dB += 5)
            connect(menu.addAction(QStringLiteral("%1 dB").arg(dB)), &QAction::triggered, this,
                    [this, dB] { act([this, dB] { model_.startRamp(dB); }); });
        // exec() returns only when the menu has closed, which is why the menu can live on the
        // stack. Its own event loop keeps the timers running meanwhile.
        menu.exec(level_->mapToGlobal(at));
    });
    row->addWidget(level_);
    for (int i = 0; i < 5; ++i) {
        levelButtons_[i] = new PadButton(QStringLiteral("%1 dB").arg(kLevelButtons[i]));
        levelButtons_[i]->setFocusPolicy(Qt::NoFocus);
        levelButtons_[i]->setFixedSize(levelButtons_[i]->preferredWidth() * 2 / 3, kButtonHeight);
        const int dB = kLevelButtons[i];
        connect(levelButtons_[i], &PadButton::clicked, this,
                [this, dB] { act([this, dB] { model_.startRamp(dB); }); });
        row->addWidget(levelButtons_[i]);
    }
    row->addStretch();
    progress_ = boldLabel(QString(), 1.4);
    warnLines_ = boldLabel();
    setTextColor(warnLines_, colorOf(KorrColor::Red));
    hints_ = new QLabel;
    hints_->setWordWrap(true);
    monitor_ = new KorrMonitor(model_, w);
    noValid_ = boldLabel(GetText(t::kNoValidData));
    setTextColor(noValid_, colorOf(KorrColor::Red));
    l->addWidget(immiHeader_);
    l->addWidget(noise_);
    l->addWidget(levelRow_);
    l->addWidget(progress_);
    l->addWidget(warnLines_);
    l->addWidget(monitor_);
    l->addWidget(noValid_);
    l->addStretch();
    l->addWidget(hints_);
    return w;
}

QWidget* TaKorr::buildDualInfo() {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->addWidget(boldLabel(GetText(t::kDualHeader), 1.2));
    QStringList lines;
    // Seven consecutive text ids, joined into one label with a line each.
    for (int id = t::kDualInfo1; id <= t::kDualInfo1 + 6; ++id)
        lines << crlfToLf(GetText(id));
    auto* text = new QLabel(lines.join(QLatin1Char('\n')));
    text->setWordWrap(true);
    l->addWidget(text);
    l->addStretch();
    return w;
}

QWidget* TaKorr::buildLoad(const QString& folder) {
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    files_ = new QFileSystemModel(w);
    files_->setNameFilters({QStringLiteral("*.svm"), QStringLiteral("*.SVM")});
    // Files that match neither pattern are hidden; with the default setting they would be listed
    // but greyed out.
    files_->setNameFilterDisables(false);
    // setRootPath() makes the model load and watch the folder but does not limit the view;
    // setRootIndex() below makes the tree begin there.
    files_->setRootPath(folder);
    tree_ = new QTreeView;
    tree_->setModel(files_);
    tree_->setRootIndex(files_->index(folder));
    // Column 0 holds the name and is the only one kept.
    for (int c = 1; c < files_->columnCount(); ++c)
        tree_->hideColumn(c);
    tree_->header()->hide();
    // The selection model is created by setModel(), so this connection has to come after it; a
    // later setModel() would replace it and lose the connection.
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& i) {
                if (refreshing_) return;
                // Moving to a folder is reported too, with an empty path, so the model learns that
                // the current entry is no longer a file.
                const QString path = files_->isDir(i) ? QString() : files_->filePath(i);
                act([this, path] { model_.selectFile(path); });
            });
    fileInfo_ = new QLabel;
    fileInfo_->setWordWrap(true);
    fileInfo_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    l->addWidget(tree_, 1);
    l->addWidget(fileInfo_, 1);
    return w;
}

QWidget* TaKorr::buildRech() {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    const int labels[3] = {textid::korr::kValueA, textid::korr::kValueC, textid::korr::kValueZ};
    for (int i = 0; i < 3; ++i) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(GetText(labels[i]).trimmed() + QLatin1Char(':'));
        label->setMinimumWidth(260);
        values_[i] = new QLineEdit;
        values_[i]->setMaximumWidth(120);
        // textEdited comes only from the user's typing, not from setText(), so no test of
        // refreshing_ is needed here.
        connect(values_[i], &QLineEdit::textEdited, this,
                [this, i](const QString& s) { act([this, i, s] { model_.setValueText(i, s); }); });
        row->addWidget(label);
        row->addWidget(values_[i]);
        row->addWidget(new QLabel(QStringLiteral("dB")));
        row->addStretch();
        l->addLayout(row);
    }
    valueHint_ = new QLabel;
    valueHint_->setWordWrap(true);
    calcMemo_ = new QPlainTextEdit;
    // Goes to the model without act(), so typing here does not refresh the dialog; other widgets
    // follow at the next refresh.
    connect(calcMemo_, &QPlainTextEdit::textChanged, this, [this] {
        if (!refreshing_) model_.SetKorrCalcText(calcMemo_->toPlainText());
    });
    l->addWidget(valueHint_);
    l->addWidget(calcMemo_, 1);
    return w;
}

QWidget* TaKorr::buildLocList() {
    locList_ = new KorrLocList(model_, nullptr);
    // The list has already called the model by then, so only the second half of act() is left to
    // do.
    locList_->changed = [this] { refresh(); };
    return locList_;
}

QWidget* TaKorr::buildError() {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    auto* row = new QHBoxLayout;
    warnSymbol_ = new QLabel;
    warnSymbol_->setFixedSize(48, 48);
    warnHeader_ = boldLabel(QString(), 1.3);
    row->addWidget(warnSymbol_);
    row->addWidget(warnHeader_, 1);
    warnText_ = new QLabel;
    warnText_->setWordWrap(true);
    l->addLayout(row);
    l->addWidget(warnText_);
    l->addStretch();
    return w;
}

QWidget* TaKorr::buildEnde() {
    result_ = new KorrResultView(model_, nullptr);
    return result_;
}

// The model call comes first, so the refresh shows its effect and can close the dialog if the call
// produced a result.
void TaKorr::act(const std::function<void()>& what) {
    what();
    refresh();
}

// Brings the whole dialog, not just the visible page, to the model's state. It reads the model
// through a const reference and may be called at any time; a call made while one is running
// returns at once.
void TaKorr::refresh() {
    if (refreshing_) return;
    refreshing_ = true;
    const GetKorrModel& m = model_;
    setWindowTitle(m.caption());
    const KorrPage page = m.page();
    // The position page shares the immission page's widgets.
    pages_->setCurrentIndex(page == KorrPage::MessMess ? static_cast<int>(KorrPage::Immi)
                                                       : static_cast<int>(page));

    for (int i = 0; i < 5; ++i) {
        methods_[i]->setVisible(m.methodShown(kMethodOrder[i]));
        // In an exclusive group, unchecking the checked button has no effect; the old one goes off
        // when the new one is checked, whichever comes first in the loop.
        methods_[i]->setChecked(m.korrMode() == kMethodOrder[i]);
    }
    for (int i = 0; i < 5; ++i) {
        durations_[i]->setEnabled(m.durationEnabled(kDurations[i]));
        durations_[i]->setChecked(m.GetMessDauer() == kDurations[i]);
    }
    musicNote_->setVisible(m.musicNoteShown());
    ipBox_->setVisible(m.ipBoxShown());
    ipBox_->setChecked(m.GetUseIP());

    heading_->setText(m.heading());
    headingLines_->setText(crlfToLf(m.headingLines().join(QLatin1Char('\n'))));
    // setPlainText() moves the cursor to the start and drops the undo history, so it must not run
    // after each keystroke. Text just typed normally equals the model's and is left alone.
    if (page == KorrPage::Edit && memo_->toPlainText() != m.memo()) memo_->setPlainText(m.memo());
    memoHint_->setText(m.descriptionHint());
    setTextColor(memoHint_, colorOf(KorrColor::Red));

    immiHeader_->setText(m.header());
    noise_->setVisible(page == KorrPage::Immi && (m.stepIndex() == korrstep::kImmission ||
                                                  m.stepIndex() == korrstep::kImmissionDual));
    noise_->setEnabled(m.noiseEnabled());
    noise_->setChecked(m.noise());
    levelRow_->setVisible(m.levelControlsShown());
    level_->setEnabled(m.levelControlsEnabled());
    for (PadButton* b : levelButtons_)
        b->setEnabled(m.levelControlsEnabled());
    // Written only on a difference, which leaves the box alone while it already shows the model's
    // level.
    if (level_->value() != m.spinLevel()) level_->setValue(m.spinLevel());
    progress_->setText(m.progressText());
    warnLines_->setText(m.warningLines().join(QLatin1Char('\n')));
    warnLines_->setVisible(!m.warningLines().isEmpty());
    hints_->setText(crlfToLf(m.hintLines().join(QLatin1Char('\n'))));
    noValid_->setVisible(m.noValidData());
    monitor_->update();

    fileInfo_->setText(crlfToLf(m.fileInfo()));
    for (int i = 0; i < 3; ++i) {
        if (values_[i]->text() != m.valueText(i)) values_[i]->setText(m.valueText(i));
        // Starts from the dialog's palette each time, so the red background disappears as soon as
        // the model no longer asks for it.
        QPalette p = palette();
        if (m.valueRed(i)) p.setColor(QPalette::Base, colorOf(KorrColor::Red));
        values_[i]->setPalette(p);
    }
    valueHint_->setText(crlfToLf(m.valueHint()));
    if (calcMemo_->toPlainText() != m.GetKorrCalcText())
        calcMemo_->setPlainText(m.GetKorrCalcText());

    warnHeader_->setText(m.warnHeader());
    warnText_->setText(crlfToLf(m.warnText()));
    QPixmap symbol(48, 48);
    symbol.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is handed to the label; a pixmap should not
        // be copied while it is being painted on.
        QPainter p(&symbol);
        DrawNoticeSymbolSquare(p, symbol.size(), m.warnIsInformation() ? 0 : 2, 1.0,
                               CurrentLayout());
    }
    warnSymbol_->setPixmap(symbol);
    locList_->update();
    result_->update();

    left_->setLabel(m.leftCaption());
    middle_->setVisible(m.middleButton() != KorrMiddle::Hidden);
    middle_->setLabel(m.middleCaption());
    right_->setVisible(m.nextShown());
    right_->setLabel(m.nextCaption());
    // The preferred width depends on the caption, so the sizes are set after the labels.
    for (PadButton* b : {left_, middle_, right_})
        b->setFixedSize(b->preferredWidth(), kButtonHeight);
    steps_->update();
    syncTimers();
    refreshing_ = false;
    // Comes last: the flag is cleared by then, and a timer that syncTimers() has just started is
    // stopped again if the dialog ends.
    finishIfDone();
}

// Starting a running QTimer begins its wait anew. refresh() comes with each keystroke and ramp
// tick, so a start on each call could keep postponing a tick; a timer is therefore started only
// when it is stopped or its interval has changed.
void TaKorr::syncTimers() {
    if (model_.measureTimerRunning()) {
        // A changed interval (the first tick waits longer) restarts the timer.
        if (!measure_.isActive() || measure_.interval() != model_.measureIntervalMs())
            measure_.start(model_.measureIntervalMs());
    } else {
        measure_.stop();
    }
    if (model_.rampRunning() != ramp_.isActive()) {
        if (model_.rampRunning())
            ramp_.start();
        else
            ramp_.stop();
    }
    // Not restarted while it runs, so the delay counts from the first refresh that found the error
    // pending.
    if (model_.errorTimerPending() && !error_.isActive()) error_.start();
}

// The timers are stopped before accept() or reject(), since both only hide the dialog and a
// running timer would go on calling the model. Without a result nothing happens, which is the
// usual case.
void TaKorr::finishIfDone() {
    switch (model_.result()) {
        case KorrResult::Ok:
            measure_.stop();
            ramp_.stop();
            error_.stop();
            accept();
            break;
        case KorrResult::Cancel:
            measure_.stop();
            ramp_.stop();
            error_.stop();
            reject();
            break;
        case KorrResult::None:
            break;
    }
}

void TaKorr::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        // Goes through the model instead of QDialog's own Escape handling, so the model records
        // the cancel and finishIfDone() then closes the dialog.
        act([this] { model_.cancel(); });
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        const QWidget* f = focusWidget();
        // Worked out before act(), which may change page and focus. The model is told whether
        // Enter was pressed in a memo, where it can also mean a new line.
        const bool memoFocus = f && (f == memo_ || f == calcMemo_);
        act([this, memoFocus] { model_.enterKey(memoFocus); });
        // Outside the memos the key ends here, so QDialog does not go on to press a default
        // button.
        if (!memoFocus) return;
    }
    QDialog::keyPressEvent(e);
}

void TaKorr::closeEvent(QCloseEvent* e) {
    // Closing without a result counts as a cancel, while a result already reached is kept. No
    // refresh() follows, so the timers are stopped here directly.
    if (model_.result() == KorrResult::None) model_.cancel();
    measure_.stop();
    ramp_.stop();
    error_.stop();
    QDialog::closeEvent(e);
}

}  // namespace sonvera
