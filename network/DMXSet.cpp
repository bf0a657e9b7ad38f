/*
 * Shows one scene as a grid of channels and lets the operator edit it by mouse, slider, menu or
 * keys. Clicks, keys and menu actions change the model first; refresh() then copies its selected
 * value and scroll position back into the widgets. The scroll bar and slider write to the model
 * directly and only repaint the grid. The model edits the scene in place, so a running output
 * already sends the change before OK is pressed.
 */
#include "network/DMXSet.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

// The channel grid: paints the model and turns clicks into selections.
class DmxGrid : public QWidget {
  public:
    DmxGrid(TDMXSetup& owner, DMXSetModel& model) : QWidget(&owner), owner_(owner), model_(model) {
        setMinimumSize(DMXSetModel::kColumns * 52, DMXSetModel::kRows * 34);
        setContextMenuPolicy(Qt::DefaultContextMenu);
    }
    // Called without a check after a click selects a channel, so it must be set before the grid
    // gets events.
    std::function<void()> changed;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = width() / double(DMXSetModel::kColumns);
        const double h = height() / double(DMXSetModel::kRows);
        for (int r = 0; r < DMXSetModel::kRows; ++r) {
            for (int c = 0; c < DMXSetModel::kColumns; ++c) {
                const int ch = model_.channelAt(c, r);
                const QRectF cell(c * w + 1, r * h + 1, w - 2, h - 2);
                // Cells past channel 512 occur only at the end of the scroll range and are painted
                // as background.
                if (ch < 0) {
                    p.fillRect(cell, palette().window());
                    continue;
                }
                const int v = model_.value(ch);
                p.fillRect(cell,
                           ch == model_.selected() ? palette().highlight() : palette().base());
                // A bar at the bottom of the cell shows the value's share of 255.
                p.fillRect(QRectF(cell.left(), cell.bottom() - 4, cell.width() * v / 255.0, 4),
                           palette().mid());
                p.setPen(ch == model_.selected() ? palette().highlightedText().color()
                                                 : palette().text().color());
                p.drawText(cell.adjusted(2, 0, -2, -4), Qt::AlignLeft | Qt::AlignTop,
                           QString::number(ch + 1));
                p.drawText(cell.adjusted(2, 0, -2, -4), Qt::AlignRight | Qt::AlignBottom,
                           QString::number(v));
            }
        }
    }
    // Inverse of the painting: scales a position to a column and a row. In a grid 520 wide, x =
    // 130 gives 130 * 10 / 520 = 2. The lower limit of 1 avoids a division by zero when the widget
    // has no size.
    int cellAt(QPoint pos) const {
        const int c = pos.x() * DMXSetModel::kColumns / std::max(1, width());
        const int r = pos.y() * DMXSetModel::kRows / std::max(1, height());
        return model_.channelAt(c, r);
    }
    void mousePressEvent(QMouseEvent* e) override {
        const int ch = cellAt(e->position().toPoint());
        if (ch >= 0) {
            model_.select(ch);
            changed();
        }
    }
    void contextMenuEvent(QContextMenuEvent* e) override {
        const int ch = cellAt(e->pos());
        if (ch >= 0) {
            model_.select(ch);
            changed();
        }
        // A right click on an empty cell still opens the menu, for the channel selected before.
        owner_.showChannelMenu(e->globalPos());
    }

  private:
    TDMXSetup& owner_;
    DMXSetModel& model_;
};

TDMXSetup::TDMXSetup(TDMXData& data, int mode, QWidget* parent)
    : QDialog(parent), model_(data, mode) {
    setWindowTitle(GetText(textid::artnet::kConfigureDmx) + QStringLiteral(": ") +
                   GetText(model_.sceneTextId()));
    grid_ = new DmxGrid(*this, model_);
    grid_->changed = [this] { refresh(); };
    scroll_ = new QScrollBar(Qt::Vertical, this);
    scroll_->setRange(0, DMXSetModel::kScrollMax);
    scroll_->setPageStep(DMXSetModel::kRows);
    slider_ = new QSlider(Qt::Vertical, this);
    slider_->setRange(0, DMXSetModel::kMaxValue);
    slider_->setPageStep(DMXSetModel::kPageStep);
    connect(scroll_, &QScrollBar::valueChanged, this, [this](int v) {
        model_.setScroll(v);
        grid_->update();
    });
    connect(slider_, &QSlider::valueChanged, this, [this](int v) {
        model_.setValue(v);
        grid_->update();
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addWidget(grid_, 1);
    row->addWidget(scroll_);
    row->addWidget(slider_);
    auto* col = new QVBoxLayout(this);
    col->addLayout(row, 1);
    col->addWidget(buttons);
    // The keys go to the editor, not to the buttons.
    setFocusPolicy(Qt::StrongFocus);
    // A focused scroll bar or slider would use the arrow keys itself, and they would not reach
    // keyPressEvent().
    for (QWidget* w : {static_cast<QWidget*>(scroll_), static_cast<QWidget*>(slider_)})
        w->setFocusPolicy(Qt::NoFocus);
    for (QAbstractButton* b : buttons->buttons())
        b->setFocusPolicy(Qt::NoFocus);
    refresh();
}

// A dialog destroyed without done() still has the result 0, which counts as Cancel. After done()
// this call has no effect.
TDMXSetup::~TDMXSetup() {
    model_.finish(result() == QDialog::Accepted);
}

// OK, Cancel and Escape all end here. The model is settled before QDialog::done() emits its
// signals, so their receivers find the kept or restored settings.
void TDMXSetup::done(int result) {
    model_.finish(result == QDialog::Accepted);
    QDialog::done(result);
}

void TDMXSetup::refresh() {
    // The values come from the model; without the blockers setValue() would fire the handlers that
    // write them back to it.
    const QSignalBlocker a(scroll_), b(slider_);
    scroll_->setValue(model_.scroll());
    slider_->setValue(model_.value(model_.selected()));
    grid_->update();
}

void TDMXSetup::showChannelMenu(const QPoint& globalPos) {
    QMenu menu(this);
    QString heading = GetText(textid::artnet::kChannel);
    heading.replace(QStringLiteral("%d"), QString::number(model_.selected() + 1));
    menu.addSection(heading);
    const char* const labels[] = {"0%   (DMX: 0)", "25%  (DMX: 64)", "50%  (DMX: 128)",
                                  "75%   (DMX: 192)", "100% (DMX: 255)"};
    // The labels and kMenuValues run in the same order and must be changed together.
    for (int i = 0; i < 5; ++i) {
        const int v = DMXSetModel::kMenuValues[i];
        menu.addAction(QString::fromLatin1(labels[i]), this, [this, v] {
            model_.setValue(v);
            refresh();
        });
    }
    // Clears all 512 channels of this scene, not just the visible ones; Cancel still brings them
    // back.
    menu.addAction(GetText(textid::artnet::kResetAllChannels), this, [this] {
        model_.resetAll();
        refresh();
    });
    // exec() returns when the menu closes, so the menu can live on the stack.
    menu.exec(globalPos);
}

void TDMXSetup::keyPressEvent(QKeyEvent* e) {
    static const std::pair<int, DmxKey> kKeys[] = {
        {Qt::Key_Left, DmxKey::Left}, {Qt::Key_Right, DmxKey::Right}, {Qt::Key_Up, DmxKey::Up},
        {Qt::Key_Down, DmxKey::Down}, {Qt::Key_C, DmxKey::Zero},      {Qt::Key_F, DmxKey::Full}};
    for (const auto& [qtKey, k] : kKeys) {
        if (e->key() != qtKey) continue;
        model_.key(k, e->modifiers() & Qt::ShiftModifier, e->modifiers() & Qt::ControlModifier);
        refresh();
        return;
    }
    // Other keys, such as Enter and Escape, keep their usual dialog meaning.
    QDialog::keyPressEvent(e);
}

}  // namespace sonvera
