/*
 * Shows a level history as an off-screen image with a time cursor, and lets the user scroll, scale
 * and restyle it by slider, keys and menus. Two child widgets share the view's private state: one
 * copies bmGrafik and draws the cursor over it, the other turns mouse positions into scroll
 * positions for hDraw. A change that alters the picture is not drawn at once but emits
 * redrawRequested; redraw() then renders anzeige_ into bmGrafik under muBmG and schedules both
 * widgets for repainting. The records passed to setRecords() stay owned by the caller and must
 * outlive their use here.
 */
#include "display/GraphView.h"

#include <QColorDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "data/Daten.h"
#include "display/DrawPrimitives.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace {
constexpr int kMarginPx = 16;        // left margin of the plot box, px at scale 1
constexpr int kSliderHeightPx = 16;  // px at scale 1
constexpr int kColoursTextId = 437;  // "Colours of the Graph"
}  // namespace

// pbGrafik: shows the off-screen image and the cursor line.
class GraphPlot : public QWidget {
  public:
    explicit GraphPlot(TGraphView& v) : QWidget(&v), v_(v) {
        setFocusPolicy(Qt::ClickFocus);
        // Qt no longer erases the background with this attribute, so paintEvent() itself has to
        // fill the margin, the image area and the strip to the right of it.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int m = v_.margin();
        p.fillRect(QRect(0, 0, m, height()), RoleColor(v_.layout_, ColorRole::WindowBackground));
        {
            MutexLock l(v_.muBmG);
            p.drawImage(m, 0, v_.bmGrafik);
            // As wide as the whole widget, so it runs past the right edge, where the painter clips
            // it. It matters when the image is narrower than the plot box.
            const QRect rest(m + v_.bmGrafik.width(), 0, width(), height());
            if (rest.left() < width())
                p.fillRect(rest, RoleColor(v_.layout_, ColorRole::WindowBackground));
        }
        // The cursor is drawn over the copied image and not into it, so moving it needs a repaint
        // but no new graph. GetXPos() and the plot rectangle count from the image's left edge; the
        // margin is added for the widget. At scale 1, image column 100 becomes widget column 116.
        if (v_.cursor_ > 0) {
            const QRect plotRect = v_.hDraw.GetPlotRect();
            const int x = v_.hDraw.GetXPos(v_.cursor_);
            if (x >= plotRect.left() && x <= plotRect.right()) {
                p.setPen(QPen(Qt::red, 1));
                p.drawLine(m + x, plotRect.top(), m + x, plotRect.bottom());
            }
        }
    }
    void resizeEvent(QResizeEvent*) override { v_.resizeImage(); }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        // Takes the margin off again to get an image column: at scale 1 a click at x = 116 asks
        // for the time at column 100. A result of 0 or less leaves the cursor where it was.
        const TDateTime t = v_.hDraw.GetTime(static_cast<int>(e->position().x()) - v_.margin());
        if (t > 0) v_.setCursorTime(t);
    }
    void contextMenuEvent(QContextMenuEvent* e) override {
        QMenu* m = v_.buildGraphMenu(this);
        // popup() returns at once, so the menu cannot be deleted here and has to delete itself
        // when it closes.
        m->setAttribute(Qt::WA_DeleteOnClose);
        m->popup(e->globalPos());
    }
    // The arrow keys move the cursor by one storage interval, with Shift by ten. When no cursor is
    // set, moveCursor() returns false and the key goes on to the base class.
    void keyPressEvent(QKeyEvent* e) override {
        const bool shift = e->modifiers() & Qt::ShiftModifier;
        const int steps = shift ? 10 : 1;
        if (e->key() == Qt::Key_Left && v_.moveCursor(-steps)) return;
        if (e->key() == Qt::Key_Right && v_.moveCursor(steps)) return;
        QWidget::keyPressEvent(e);
    }

  private:
    TGraphView& v_;
};

// pbSliderG: a settings icon, the track of the measurement with the shown
// window, and a thumb that scrolls.
class GraphSlider : public QWidget {
  public:
    // Mouse tracking delivers moves without a pressed button, which the highlight of the icon
    // depends on.
    explicit GraphSlider(TGraphView& v) : QWidget(&v), v_(v) { setMouseTracking(true); }

    QRect iconRect() const { return QRect(0, 0, height(), height()); }
    // The track starts 4 px right of the square icon and fills the middle half of the height. A
    // slider of 200 by 16 px gives left 20, top 4, width 178, height 8. The lower limits keep the
    // width at 1 or more in a very narrow widget.
    QRect trackRect() const {
        const int l = height() + 4;
        return QRect(l, height() / 4, std::max(1, width() - l - 2), std::max(2, height() / 2));
    }
    // The thumb is centred on the scroll fraction. With the 178 px track starting at 20 and a
    // fraction of 0.5, the centre is 20 + 89 = 109 and the 8 px wide thumb starts at 105.
    QRect thumbRect() const {
        const QRect t = trackRect();
        const int x = t.left() + static_cast<int>(std::lround(
                                     SliderThumbFraction(v_.hDraw.GetGraphStatus()) * t.width()));
        const int w = std::max(6, height() / 2);
        return QRect(x - w / 2, 1, w, height() - 2);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int layout = v_.layout_;
        p.fillRect(rect(), RoleColor(layout, ColorRole::WindowBackground));
        const QRectF icon = QRectF(iconRect()).adjusted(1.5, 1.5, -1.5, -1.5);
        p.setPen(QPen(RoleColor(layout, hover_ ? ColorRole::Accent : ColorRole::Outline), 1));
        p.setBrush(hover_ ? RoleColor(layout, ColorRole::Hover) : Qt::NoBrush);
        p.drawRect(icon);
        // Three bars: the settings symbol.
        p.setPen(QPen(RoleColor(layout, ColorRole::Text), 1.5));
        for (int i = 1; i <= 3; ++i) {
            const double y = icon.top() + icon.height() * i / 4.0;
            p.drawLine(QPointF(icon.left() + 3, y), QPointF(icon.right() - 3, y));
        }
        const TGraphStatus s = v_.hDraw.GetGraphStatus();
        // With no measurement running and no values there is nothing to scroll, so just the icon
        // is shown.
        if (!v_.measuring_ && s.total == 0) return;
        const QRect t = trackRect();
        p.setPen(Qt::NoPen);
        p.setBrush(RoleColor(layout, ColorRole::Progress));
        p.drawRoundedRect(t, 2, 2);
        if (s.total > 0 && s.showEnd >= s.showStart) {
            const double a = static_cast<double>(s.showStart) / s.total;
            // showEnd is the last value shown, hence the + 1. With total 200 and values 50 to 149
            // the window covers 0.25 to 0.75 of the track.
            const double b = static_cast<double>(s.showEnd + 1) / s.total;
            p.setBrush(RoleColor(layout, ColorRole::Accent));
            p.drawRect(QRectF(t.left() + a * t.width(), t.top(), (b - a) * t.width(), t.height()));
        }
        p.setBrush(RoleColor(layout, ColorRole::ControlText));
        p.drawRoundedRect(thumbRect(), 2, 2);
    }
    void mousePressEvent(QMouseEvent* e) override {
        dragging_ = false;
        moved_ = false;
        if (e->button() != Qt::LeftButton) return;
        if (iconRect().contains(e->position().toPoint())) {
            QMenu* m = v_.buildGraphMenu(this);
            m->setAttribute(Qt::WA_DeleteOnClose);
            m->popup(mapToGlobal(QPoint(0, height())));
            return;
        }
        // A drag starts on the thumb alone. A press elsewhere on the track does nothing until the
        // button is released, which opens the slider menu.
        dragging_ = thumbRect().contains(e->position().toPoint());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const bool hover = iconRect().contains(e->position().toPoint());
        if (hover != hover_) {
            hover_ = hover;
            update();
        }
        if (!dragging_) return;
        moved_ = true;
        const QRect t = trackRect();
        const TGraphStatus s = v_.hDraw.GetGraphStatus();
        // The fraction is not limited here: a pointer left of the track gives a negative value,
        // one right of it a value above 1, and SliderAntPos() receives it as it is. SetAntPos()
        // then tells whether the graph must be drawn again.
        const double f = (e->position().x() - t.left()) / std::max(1, t.width());
        v_.positionChanged(v_.hDraw.SetAntPos(SliderAntPos(f, s.total, s.bmSize)));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Has to be read before dragging_ is cleared. A press on the thumb without any movement
        // counts as a click, not as a drag.
        const bool wasDrag = dragging_ && moved_;
        dragging_ = false;
        // A click (not the end of a drag) on the track opens the slider's menu.
        if (e->button() == Qt::LeftButton && !wasDrag && rect().contains(e->position().toPoint()) &&
            !iconRect().contains(e->position().toPoint())) {
            QMenu* m = v_.buildSliderMenu(this);
            m->setAttribute(Qt::WA_DeleteOnClose);
            m->popup(e->globalPosition().toPoint());
        }
    }
    // Has the same effect as the auto-scroll entry of the slider menu.
    void mouseDoubleClickEvent(QMouseEvent*) override {
        v_.hDraw.AntStart();
        v_.positionChanged(true);
    }
    // No move event follows once the pointer is outside, so the highlight has to be taken back
    // here.
    void leaveEvent(QEvent*) override {
        hover_ = false;
        update();
    }

  private:
    TGraphView& v_;
    bool dragging_ = false;
    bool moved_ = false;
    bool hover_ = false;
};

TGraphView::TGraphView(QWidget* parent) : QWidget(parent) {
    plot_ = new GraphPlot(*this);
    slider_ = new GraphSlider(*this);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(plot_, 1);
    lay->addWidget(slider_);
    slider_->setFixedHeight(kSliderHeightPx);
    plot_->setObjectName(QStringLiteral("pbGrafik"));
    slider_->setObjectName(QStringLiteral("pbSliderG"));
    // Hands the default colours and line width to hDraw, so that drawing before the first
    // setOptions() uses them too.
    applyOptions();
}

TGraphView::~TGraphView() = default;

QWidget* TGraphView::plot() const {
    return plot_;
}
QWidget* TGraphView::slider() const {
    return slider_;
}

// Each pointer may be null. Nothing is redrawn here; the caller has to ask for that after changing
// the records.
void TGraphView::setRecords(TDaten* settingsRecord, TDaten* measurementRecord, TDaten* anzeige) {
    settingsRecord_ = settingsRecord;
    measurementRecord_ = measurementRecord;
    anzeige_ = anzeige;
}

// The end of a measurement also lifts a block, which blockOffered() allows only while measuring.
void TGraphView::setMeasuring(bool on) {
    measuring_ = on;
    if (!on && hDraw.GetBlock()) hDraw.SetBlock(false);
    slider_->update();
}

void TGraphView::setDisplayLayout(int layout) {
    layout_ = layout;
    emit redrawRequested();
}

void TGraphView::setLanguage(int langId) {
    langId_ = langId;
    emit redrawRequested();
}

// A scale of 0 or less counts as 1. At 1.5 both the slider height and the margin become 24 px. The
// wider margin narrows the image even if the plot box keeps its size, so resizeImage() is called
// without waiting for a resize event.
void TGraphView::setDisplayScale(double scale) {
    scale_ = scale > 0 ? scale : 1.0;
    hDraw.InitFontSettings(scale_);
    slider_->setFixedHeight(static_cast<int>(std::lround(kSliderHeightPx * scale_)));
    resizeImage();
}

// Emits neither signal, so putting stored options in place does not cause them to be stored again.
// A caller that wants the change to show asks for the redraw.
void TGraphView::setOptions(const GraphOptions& o) {
    options_ = o;
    applyOptions();
}

// Must run after each change of colours or line width, because hDraw holds its own values for
// these. The curve flags and the mark need no such step: redraw() passes them along with each
// drawing.
void TGraphView::applyOptions() {
    for (int id = 0; id < static_cast<int>(options_.colours.size()); ++id)
        hDraw.SetColorById(id, options_.colours[static_cast<size_t>(id)]);
    hDraw.setWidth(options_.lineWidth);
}

int TGraphView::margin() const {
    return static_cast<int>(std::lround(kMarginPx * scale_));
}

void TGraphView::resizeImage() {
    // The lower limit of 1 keeps the image valid while the plot box is narrower than the margin or
    // has no height yet.
    const QSize size(std::max(1, plot_->width() - margin()), std::max(1, plot_->height()));
    {
        MutexLock l(muBmG);
        if (bmGrafik.size() == size) return;
        bmGrafik = QImage(size, QImage::Format_ARGB32_Premultiplied);
        bmGrafik.fill(RoleColor(layout_, ColorRole::WindowBackground));
    }
    // Emitted after the lock is released, since a directly connected receiver may call redraw(),
    // which locks muBmG itself.
    emit redrawRequested();
}

void TGraphView::redraw() {
    if (plot_->size() != QSize(0, 0)) {
        // A resize of the plot box renews the image before it is drawn.
        const QSize want(std::max(1, plot_->width() - margin()), std::max(1, plot_->height()));
        MutexLock l(muBmG);
        if (bmGrafik.size() != want) bmGrafik = QImage(want, QImage::Format_ARGB32_Premultiplied);
    }
    if (anzeige_) {
        // Held for the whole drawing, so that neither paintEvent() nor image() can copy a
        // half-drawn graph.
        MutexLock l(muBmG);
        const GraphOptions& o = options_;
        hDraw.drawGraph(bmGrafik, *anzeige_, false, o.showLeq, o.showLeqP, o.showLeqK, o.showPeak,
                        layout_, o.drawMark, langId_);
    }
    ++redraws_;
    plot_->update();
    slider_->update();
}

QImage TGraphView::image() const {
    // The deep copy is made under the lock, so the caller can use it without one and later redraws
    // leave it unchanged.
    MutexLock l(muBmG);
    return bmGrafik.copy();
}

void TGraphView::setCursorTime(TDateTime t) {
    cursor_ = t;
    plot_->update();
}

bool TGraphView::moveCursor(int intervals) {
    if (cursor_ <= 0) return false;
    const int interval = DrawIntervalSeconds(anzeige_ ? anzeige_->GetDrawInterval() : 0);
    // Times count in days, so seconds are divided by the length of a day: ten steps of 60 s add
    // 600 / 86400, about 0.0069. The result is not limited to the shown span; paintEvent() leaves
    // the line out when it falls outside the plot rectangle.
    setCursorTime(cursor_ + static_cast<double>(intervals) * interval / kSecondsPerDay);
    return true;
}

// changed is mostly the answer of SetAntPos(). The slider is repainted either way, without waiting
// for the graph.
void TGraphView::positionChanged(bool changed) {
    if (changed) emit redrawRequested();
    slider_->update();
}

bool TGraphView::blockOffered() const {
    return measuring_ && anzeige_ && anzeige_->GetLEQDauer() > 0;
}

// Writes top and span together into whichever records are set, so they keep the same scale. A
// record passed in more than one role just gets the same values again.
void TGraphView::chooseScale(int top, int span) {
    for (TDaten* r : {settingsRecord_, measurementRecord_, anzeige_}) {
        if (!r) continue;
        r->SetGraGap(top);
        r->SetGraRange(span);
    }
    emit redrawRequested();
}

void TGraphView::chooseColour(int id) {
    const QColor c = QColorDialog::getColor(ToQColor(hDraw.GetColorById(id)), this);
    // Cancelling the dialog returns an invalid colour, and nothing is changed or signalled.
    if (!c.isValid()) return;
    options_.colours[static_cast<size_t>(std::clamp(id, 0, 4))] = Rgb(c.red(), c.green(), c.blue());
    applyOptions();
    emit optionsChanged();
    emit redrawRequested();
}

// The check marks are a snapshot taken when the menu is built, while the handlers work on the
// state at the moment of the click. The view is the connections' context object, so they end with
// it.
QMenu* TGraphView::buildSliderMenu(QWidget* parent) {
    auto* m = new QMenu(parent);
    m->setObjectName(QStringLiteral("popSlider"));
    QAction* a = m->addAction(GraphCaptionText(GraphCaption::AutoScroll, langId_));
    a->setCheckable(true);
    // A block takes precedence: while it is set, auto-scroll is shown unchecked even if the
    // position still says so.
    a->setChecked(hDraw.GetAntPos() == kAntAutoScroll && !hDraw.GetBlock());
    connect(a, &QAction::triggered, this, [this] {
        hDraw.AntStart();
        positionChanged(true);
    });
    a = m->addAction(GraphCaptionText(GraphCaption::Block, langId_));
    a->setCheckable(true);
    a->setChecked(hDraw.GetBlock());
    a->setEnabled(blockOffered());
    connect(a, &QAction::triggered, this, [this] {
        hDraw.SetBlock(!hDraw.GetBlock());
        positionChanged(true);
    });
    a = m->addAction(GraphCaptionText(GraphCaption::Start, langId_));
    connect(a, &QAction::triggered, this, [this] { positionChanged(hDraw.SetAntPos(kAntStart)); });
    a = m->addAction(GraphCaptionText(GraphCaption::End, langId_));
    connect(a, &QAction::triggered, this, [this] { positionChanged(hDraw.SetAntPos(kAntEnd)); });
    return m;
}

QMenu* TGraphView::buildGraphMenu(QWidget* parent) {
    QMenu* m = buildSliderMenu(parent);
    m->setObjectName(QStringLiteral("pamGrafik"));
    m->addSeparator();
    // Without a record the menu is built as if for a top of 140 and a span of 100. The two values
    // restrict each other: spans are listed if they fit the current top, and tops if they fit the
    // current span.
    const int top = anzeige_ ? anzeige_->GetGraGap() : 140;
    const int span = anzeige_ ? NormalizedSpan(anzeige_->GetGraRange()) : 100;

    QMenu* range = m->addMenu(GraphCaptionText(GraphCaption::Range, langId_));
    range->setObjectName(QStringLiteral("miRange"));
    for (int s : kGraphSpans) {
        if (!SpanOffered(s, top)) continue;
        QAction* a = range->addAction(QString::number(s) + QStringLiteral(" dB"));
        a->setCheckable(true);
        a->setChecked(s == span);
        connect(a, &QAction::triggered, this, [this, s] {
            // The top is read again at the click, because the record may have changed while the
            // menu was open; a pair that no longer fits is dropped.
            const int t = anzeige_ ? anzeige_->GetGraGap() : 140;
            if (SpanAccepted(s, t)) chooseScale(t, s);
        });
    }
    QMenu* upper = m->addMenu(GraphCaptionText(GraphCaption::Top, langId_));
    upper->setObjectName(QStringLiteral("miTop"));
    for (int t : kGraphTops) {
        if (!TopOffered(t, span)) continue;
        QAction* a = upper->addAction(QString::number(t) + QStringLiteral(" dB"));
        a->setCheckable(true);
        a->setChecked(t == top);
        connect(a, &QAction::triggered, this, [this, t] {
            const int s = anzeige_ ? NormalizedSpan(anzeige_->GetGraRange()) : 100;
            if (TopAccepted(t, s)) chooseScale(t, s);
        });
    }

    // Curve names come from the measurement record, else from the drawn record, else from the
    // fixed names below.
    const TDaten* labels = measurementRecord_ ? measurementRecord_ : anzeige_;
    const QString leqK = labels ? labels->GetLEQKurzLabel(langId_) : QStringLiteral("LeqK");
    QMenu* colour = m->addMenu(GetText(kColoursTextId, langId_));
    const std::pair<GraphColorId, QString> colourItems[] = {
        {GraphColorId::Peak, labels ? labels->GetPeakLabel(langId_) : QStringLiteral("Peak")},
        {GraphColorId::LeqK, leqK},
        {GraphColorId::Leq, QStringLiteral("LEQ")},
        {GraphColorId::LeqP, GraphCaptionText(GraphCaption::LeqPercent, langId_)},
        {GraphColorId::Label, GraphCaptionText(GraphCaption::Labels, langId_)},
    };
    for (const auto& [id, text] : colourItems) {
        const int i = static_cast<int>(id);
        connect(colour->addAction(text), &QAction::triggered, this, [this, i] { chooseColour(i); });
    }

    QMenu* width = m->addMenu(GraphCaptionText(GraphCaption::LineWidth, langId_));
    const std::pair<GraphCaption, int> widths[] = {
        {GraphCaption::Thin, 1}, {GraphCaption::Normal, 2}, {GraphCaption::Thick, 4}};
    for (const auto& [caption, w] : widths) {
        QAction* a = width->addAction(GraphCaptionText(caption, langId_));
        a->setCheckable(true);
        a->setChecked(options_.lineWidth == w);
        // The init-capture gives the lambda a plain int; C++17 does not allow a structured binding
        // such as w to be captured by name.
        connect(a, &QAction::triggered, this, [this, px = w] {
            options_.lineWidth = px;
            applyOptions();
            emit optionsChanged();
            emit redrawRequested();
        });
    }

    QMenu* curves = m->addMenu(GraphCaptionText(GraphCaption::Curves, langId_));
    curves->setObjectName(QStringLiteral("miCurves"));
    struct CurveItem {
        QString text;
        bool GraphOptions::*flag;
        int recordFlag;  // the record's display flag: 0 Leq, 1 LeqK, 2 peak, -1 none
    };
    const CurveItem curveItems[] = {
        {labels ? labels->GetLEQLabel(langId_) : QStringLiteral("Leq"), &GraphOptions::showLeq, 0},
        {leqK, &GraphOptions::showLeqK, 1},
        {labels ? labels->GetPeakLabel(langId_) : QStringLiteral("Peak"), &GraphOptions::showPeak,
         2},
        {GraphCaptionText(GraphCaption::LeqPercent, langId_), &GraphOptions::showLeqP, -1},
    };
    for (const CurveItem& c : curveItems) {
        QAction* a = curves->addAction(c.text);
        a->setCheckable(true);
        a->setChecked(options_.*c.flag);
        // The pointer to member lets one handler serve all four flags. Both values are copied out
        // because curveItems is gone by the time an entry is clicked.
        bool GraphOptions::*const flag = c.flag;
        const int recordFlag = c.recordFlag;
        connect(a, &QAction::triggered, this, [this, flag, recordFlag](bool on) {
            // The choice goes into the options, which redraw() reads, and for Leq, LeqK and peak
            // also into the measurement record. The percentage curve has recordFlag -1 and so
            // changes the options alone.
            options_.*flag = on;
            if (measurementRecord_ && recordFlag == 0) measurementRecord_->SetShowLeq(on);
            if (measurementRecord_ && recordFlag == 1) measurementRecord_->SetShowLeqK(on);
            if (measurementRecord_ && recordFlag == 2) measurementRecord_->SetShowPeak(on);
            emit optionsChanged();
            emit redrawRequested();
        });
    }

    QAction* mark = m->addAction(GraphCaptionText(GraphCaption::Mark, langId_));
    mark->setObjectName(QStringLiteral("miMark"));
    mark->setCheckable(true);
    mark->setChecked(options_.drawMark);
    connect(mark, &QAction::triggered, this, [this](bool on) {
        options_.drawMark = on;
        emit optionsChanged();
        emit redrawRequested();
    });
    return m;
}

}  // namespace sonvera
