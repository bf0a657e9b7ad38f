/*
 * Implements the report window, which shows a measurement record as text, as a list of values or
 * as a graph, and prints or exports it. The panes keep a reference to the window and read its
 * model while painting, so a change is made in the model and followed by update() on the pane.
 * Both LoadProt forms end in afterLoad, which enables and labels the actions and lets SetMode pick
 * and fill the page. List moves from keys, buttons, wheel and overview strip meet in
 * postListStart; graph moves by key, button and wheel go through graphMove.
 */
#include "report/Protokoll.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "data/AskPW.h"
#include "display/DrawPrimitives.h"
#include "display/LeqGrafikModel.h"
#include "display/MemoStyle.h"
#include "display/TMessage.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"
#include "report/CsvExport.h"
#include "report/FPrint.h"
#include "report/LEQAuswertung.h"

namespace sonvera {

namespace w = textid::reportwin;
using Nav = ProtokollModel::Nav;

namespace {

constexpr int kGraphStep = 150;  // values per graph step; a jump is two steps

// Looks the layout up at the time of the call, so a repaint picks up the layout that is current
// then.
QColor colour(ColorRole role) {
    return RoleColor(CurrentLayout(), role);
}

// The button takes no focus, so a click does not pull the arrow and page keys away from the
// window's keyPressEvent. `parent` is also the context of the connection, which ends when it is
// destroyed.
QPushButton* navButton(const QString& text, const QString& tip, QWidget* parent,
                       const std::function<void()>& run) {
    auto* b = new QPushButton(text, parent);
    b->setToolTip(tip);
    b->setFocusPolicy(Qt::NoFocus);
    QObject::connect(b, &QPushButton::clicked, parent, run);
    return b;
}

}  // namespace

// ---------------------------------------------------------------- the list

class ProtokollListPane : public QWidget {
  public:
    explicit ProtokollListPane(TProtokoll& w) : QWidget(&w), w_(w) {
        setObjectName(QStringLiteral("pbList"));
        setMinimumHeight(120);
    }
    // Used by both resizeEvent and paintEvent; the number of rows asked of the model fits the pane
    // because the two agree on this height.
    int rowHeight() const { return fontMetrics().height() + 6; }

  protected:
    // Tells the model how many value rows fit. With a height of 200 and rows of 20 pixels that is
    // 10 - 1 = 9; a very low pane still asks for one row.
    void resizeEvent(QResizeEvent*) override {
        // One row is the column titles.
        w_.model_.setListSize(std::max(1, height() / rowHeight() - 1));
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int lang = w_.lang();
        ProtokollModel& m = w_.model_;
        p.fillRect(rect(), colour(ColorRole::ControlBackground));
        const int rh = rowHeight();
        const QStringList titles = m.columnTitles(lang);
        const int cols = static_cast<int>(titles.size());
        // Width of the strip at the left edge that is kept free for the red bar of a marked row.
        const int mark = 8;
        // The space left after the mark strip and the margins is shared equally: 616 pixels and
        // six columns give 600 / 6 = 100 each. The max avoids a division by zero without titles.
        const double cw = (width() - mark - 8.0) / std::max(1, cols);
        // Six pixels narrower than its column, so a right-aligned value does not touch the
        // left-aligned text beside it.
        const auto cell = [&](int c, int y) { return QRectF(mark + 4 + c * cw, y, cw - 6, rh); };
        QFont normal = DisplayFont(9), bold = DisplayFont(9, true);
        p.setFont(bold);
        p.setPen(colour(ColorRole::Text));
        for (int c = 0; c < cols; ++c)
            p.drawText(cell(c, 0), Qt::AlignVCenter | (c < 2 ? Qt::AlignLeft : Qt::AlignRight),
                       titles[c]);
        int y = rh;
        for (const ProtokollListRow& r : m.rows(lang)) {
            // The shading goes down before the texts of the row, which it would otherwise cover.
            if (r.shaded) p.fillRect(QRect(0, y, width(), rh), colour(ColorRole::DialogBackground));
            if (r.dateRow) {
                p.setFont(bold);
                p.setPen(colour(ColorRole::Text));
                // Widened by two columns, because a date written in bold may need more room than
                // the first column has.
                p.drawText(cell(0, y).adjusted(0, 0, cw * 2, 0), Qt::AlignVCenter, r.date);
            } else {
                if (r.marked) p.fillRect(QRect(1, y + 2, mark - 2, rh - 4), QColor(220, 0, 0));
                // `texts` and `red` grow together and share one index; an entry added to one needs
                // its partner in the other. The order also has to follow that of columnTitles,
                // since cells and titles are matched by position.
                QStringList texts{r.id, r.time};
                std::vector<bool> red{false, false};
                if (m.bwLeq) {
                    texts << r.leq;
                    red.push_back(r.leqOver);
                }
                if (m.bwLeqK) {
                    texts << r.leqK;
                    // No limit is shown for this value; the entry keeps the indices of the columns
                    // after it in step.
                    red.push_back(false);
                }
                if (m.bwPeak) {
                    texts << r.peak;
                    red.push_back(r.peakOver);
                }
                texts << r.clipping;
                red.push_back(r.clipped);
                // Stops at the shorter of titles and texts, so a mismatch between them does not
                // index past the end of either.
                for (int c = 0; c < cols && c < texts.size(); ++c) {
                    p.setFont(red[static_cast<size_t>(c)] ? bold : normal);
                    p.setPen(red[static_cast<size_t>(c)] ? QColor(220, 0, 0)
                                                         : colour(ColorRole::Text));
                    p.drawText(cell(c, y),
                               Qt::AlignVCenter | (c < 2 ? Qt::AlignLeft : Qt::AlignRight),
                               texts[c]);
                }
            }
            y += rh;
        }
    }

  private:
    TProtokoll& w_;
};

// The overview strip under the list: per pixel column the highest levels,
// red where a value is marked, and the arrow at the list's position; a click
// or a drag moves the list there.
class ProtokollOverview : public QWidget {
  public:
    explicit ProtokollOverview(TProtokoll& w) : QWidget(&w), w_(w) {
        setObjectName(QStringLiteral("pbInfo"));
        setFixedHeight(36);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), colour(ColorRole::ControlBackground));
        const ProtokollModel& m = w_.model_;
        // The index into the result is used as the pixel column, so the model is asked for as many
        // entries as the strip is wide.
        const std::vector<TInfo> info = m.overview(width());
        // The scale covers 80 dB below its upper edge. That edge is the record's highest peak but
        // at least 140, so a quiet record is drawn from 60 to 140.
        const double top = std::max(m.rMaxPeak(), 140.0), span = 80.0;
        for (size_t x = 0; x < info.size(); ++x) {
            // The peak is lowered by 30 dB to share one scale with the averaged level; the higher
            // of the two gives the bar.
            const double level = std::max(info[x].leq, info[x].peak - 30.0);
            // The lowest 10 pixels stay free for the arrow. With an upper edge of 140, a level of
            // 100 gives (100 - 60) / 80 = 0.5, so in the 36 pixel strip the bar is 13 pixels high.
            // Levels outside the scale are clamped to its ends.
            const int h = static_cast<int>(std::clamp((level - (top - span)) / span, 0.0, 1.0) *
                                           (height() - 10));
            p.fillRect(QRect(static_cast<int>(x), height() - 10 - h, 1, h),
                       info[x].mark ? QColor(220, 0, 0) : colour(ColorRole::DisabledText));
        }
        // The test of the count also guards the division below.
        if (m.positionArrowShown() && m.valueCount() > 0) {
            // Multiplied in 64 bits, as index times width can exceed an int: 5,000,000 times 900
            // is 4.5 billion. An index of 3000 among 6000 values in a strip of 900 pixels lands at
            // 450.
            const int x =
                static_cast<int>(static_cast<int64_t>(m.listStartID()) * width() / m.valueCount());
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(colour(ColorRole::Text));
            p.setPen(Qt::NoPen);
            p.drawPolygon(QPolygonF(
                {QPointF(x, height() - 10), QPointF(x - 6, height()), QPointF(x + 6, height())}));
        }
    }
    void mousePressEvent(QMouseEvent* e) override { moveTo(e->position().x()); }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (e->buttons() & Qt::LeftButton) moveTo(e->position().x());
    }

  private:
    // The reverse of the arrow's position. x is held within 0 and width - 1 because a drag can
    // leave the strip: with 900 pixels and 6000 values the last column gives 899 * 6000 / 900 =
    // 5993, still a valid index.
    void moveTo(double x) {
        const int n = w_.model_.valueCount();
        if (n == 0 || width() <= 0) return;
        // Takes the queued way, so the many events of a drag do not each cause a list move.
        w_.postListStart(static_cast<int>(std::clamp(x, 0.0, width() - 1.0) * n / width()));
    }
    TProtokoll& w_;
};

// ---------------------------------------------------------------- the graph

class ProtokollGraphPane : public QWidget {
  public:
    explicit ProtokollGraphPane(TProtokoll& w) : QWidget(&w), w_(w) {
        setObjectName(QStringLiteral("pbMain"));
        setMinimumHeight(160);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const qreal dpr = devicePixelRatioF();
        // The buffer is kept between paints and replaced when its size in device pixels changes,
        // as on a resize or a move to a screen with another ratio. 800 by 400 at a ratio of 1.5
        // needs 1200 by 600.
        if (image_.size() != size() * dpr) image_ = QImage(size() * dpr, QImage::Format_RGB32);
        // A newly made QImage starts with a ratio of 1, so this has to follow the line that may
        // replace it.
        image_.setDevicePixelRatio(dpr);
        // Also gives a pane without a record its background; a new QImage has undefined content
        // until it is filled.
        image_.fill(colour(ColorRole::WindowBackground));
        ProtokollModel& m = w_.model_;
        if (m.loaded())
            w_.lg_.drawGraph(image_, m.record(), m.bShowAll, m.bkLeq, false, m.bkLeqK, m.bkPeak,
                             CurrentLayout(), true, w_.lang());
        QPainter p(this);
        p.drawImage(rect(), image_);
    }

  private:
    TProtokoll& w_;
    QImage image_;
};

// ---------------------------------------------------------------- the window

TProtokoll::TProtokoll(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Protokoll"));
    setAttribute(Qt::WA_DeleteOnClose, false);  // the main window keeps it
    setPalette(DialogPalette(palette(), CurrentLayout()));
    setAutoFillBackground(true);
    setFont(DisplayFont(9));
    resize(900, 640);
    // A starting value for the line width; setGraphLook replaces it with that of another graph.
    lg_.setWidth(2);

    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(0, 0, 0, 0);
    menu_ = new QMenuBar(this);
    all->setMenuBar(menu_);
    // Menus and actions are made with empty texts here. relabel fills them in, so start and
    // language change share one place for the wording.
    QMenu* file = menu_->addMenu(QString());
    file->setObjectName(QStringLiteral("miFile"));
    aLoad_ = file->addAction(QString(), this, [this] { DoFileSelect(); });
    aCsv_ = file->addAction(QString(), this, [this] { exportCsv(); });
    aCsv_->setObjectName(QStringLiteral("aCSVEinzelwerte"));
    aPrintProt_ = file->addAction(QString(), this, [this] { DoProt(); });
    aPrintProt_->setObjectName(QStringLiteral("aPrintProt"));
    aPrintProt_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    file->addSeparator();
    aClose_ = file->addAction(QString(), this, [this] { close(); });
    QMenu* view = menu_->addMenu(QString());
    view->setObjectName(QStringLiteral("miView"));
    aText_ = view->addAction(QString(), this, [this] { SetMode(ProtokollModel::Text); });
    aValues_ = view->addAction(QString(), this, [this] { SetMode(ProtokollModel::Values); });
    aValues_->setObjectName(QStringLiteral("aEinzelwerte"));
    aGraph_ = view->addAction(QString(), this, [this] { SetMode(ProtokollModel::Graph); });
    // Ctrl+A shows the whole measurement in the graph (as its button does).
    aShowAll_ = new QAction(this);
    connect(aShowAll_, &QAction::triggered, this, [this] {
        model_.bShowAll = true;
        graph_->update();
    });
    aShowAll_->setObjectName(QStringLiteral("aShowAll"));
    aShowAll_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    // aShowAll_ sits in no menu, so its shortcut works through being added to the window itself.
    for (QAction* a : {aPrintProt_, aShowAll_})
        addAction(a);

    // The order in which pages are added is fixed by SetMode, which selects them by number: 0
    // text, 1 list, 2 graph.
    pages_ = new QStackedWidget(this);
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName(QStringLiteral("MemoProt"));
    memo_->setReadOnly(true);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont courier(QStringLiteral("Courier"));
    courier.setStyleHint(QFont::TypeWriter);
    courier.setPointSize(9);
    memo_->setFont(courier);
    // Tab stops at 75, 150 and 225 dialog units: a quarter of an average
    // character each, so about 19 characters apart.
    memo_->setTabStopDistance(QFontMetricsF(courier).averageCharWidth() * 75 / 4);
    StyleMemo(*memo_, CurrentLayout());
    // Stays until refreshText puts the first report text in its place.
    memo_->setPlainText(QStringLiteral("Bitte Datei auswählen"));
    pages_->addWidget(memo_);

    auto* listPage = new QWidget(this);
    auto* ll = new QVBoxLayout(listPage);
    ll->setContentsMargins(4, 4, 4, 4);
    list_ = new ProtokollListPane(*this);
    ll->addWidget(list_, 1);
    overview_ = new ProtokollOverview(*this);
    ll->addWidget(overview_);
    listPanel_ = new QWidget(listPage);
    listPanel_->setObjectName(QStringLiteral("pListNavi"));
    auto* ln = new QHBoxLayout(listPanel_);
    ln->setContentsMargins(0, 0, 0, 0);
    // Returns a handler that holds its own copy of the target, so it remains valid after the
    // constructor has ended.
    const auto nav = [this](Nav n) { return [this, n] { navigate(n); }; };
    ln->addWidget(navButton(QStringLiteral("|<"), QString(), listPanel_, nav(Nav::Home)));
    ln->addWidget(navButton(QStringLiteral("<<"), QString(), listPanel_, nav(Nav::PageUp)));
    ln->addWidget(navButton(QStringLiteral("<"), QString(), listPanel_, nav(Nav::Up)));
    ln->addWidget(navButton(QStringLiteral(">"), QString(), listPanel_, nav(Nav::Down)));
    ln->addWidget(navButton(QStringLiteral(">>"), QString(), listPanel_, nav(Nav::PageDown)));
    ln->addWidget(navButton(QStringLiteral(">|"), QString(), listPanel_, nav(Nav::End)));
    ln->addStretch(1);
    const struct {
        int text;
        Nav nav;
        const char* name;
    } jumps[] = {
        {w::kPreviousMarked, Nav::PreviousMarked, "prevMarked"},
        {w::kNextMarked, Nav::NextMarked, "nextMarked"},
        {w::kThisHour, Nav::ThisHour, "thisHour"},
        {w::kNextHour, Nav::NextHour, "nextHour"},
        {w::kHourEarlier, Nav::HourEarlier, "hourEarlier"},
        {w::kHourLater, Nav::HourLater, "hourLater"},
    };
    for (const auto& j : jumps) {
        QPushButton* b = navButton(QString(), QString(), listPanel_, nav(j.nav));
        b->setObjectName(QString::fromLatin1(j.name));
        // The button starts without a caption; relabel reads this property and sets the text in
        // the current language.
        b->setProperty("textId", j.text);
        ln->addWidget(b);
    }
    ll->addWidget(listPanel_);
    pages_->addWidget(listPage);

    auto* graphPage = new QWidget(this);
    auto* gl = new QVBoxLayout(graphPage);
    gl->setContentsMargins(4, 4, 4, 4);
    graph_ = new ProtokollGraphPane(*this);
    gl->addWidget(graph_, 1);
    graphPanel_ = new QWidget(graphPage);
    graphPanel_->setObjectName(QStringLiteral("pUnten"));
    auto* gn = new QHBoxLayout(graphPanel_);
    gn->setContentsMargins(0, 0, 0, 0);
    // The handler takes `this` and a copy of f; a reference to f would dangle once the constructor
    // is done.
    const auto move = [this](std::function<void(TLeqGrafik&)> f) {
        return [this, f] { graphMove(f); };
    };
    gn->addWidget(navButton(QStringLiteral("|<"), QString(), graphPanel_,
                            move([](TLeqGrafik& g) { g.SetAntPos(0); })));
    gn->addWidget(navButton(QStringLiteral("<<"), QString(), graphPanel_,
                            move([](TLeqGrafik& g) { g.AntMinus(2 * kGraphStep); })));
    gn->addWidget(navButton(QStringLiteral("<"), QString(), graphPanel_,
                            move([](TLeqGrafik& g) { g.AntMinus(kGraphStep); })));
    gn->addWidget(navButton(QStringLiteral(">"), QString(), graphPanel_,
                            move([](TLeqGrafik& g) { g.AntPlus(kGraphStep); })));
    gn->addWidget(navButton(QStringLiteral(">>"), QString(), graphPanel_,
                            move([](TLeqGrafik& g) { g.AntPlus(2 * kGraphStep); })));
    gn->addWidget(navButton(QStringLiteral(">|"), QString(), graphPanel_,
                            move([](TLeqGrafik& g) { g.AntEnd(); })));
    gn->addStretch(1);
    // Shows the whole record until the next graphMove, which returns to the section view.
    auto* showAll = navButton(QStringLiteral("|<->|"), QString(), graphPanel_, [this] {
        model_.bShowAll = true;
        graph_->update();
    });
    showAll->setObjectName(QStringLiteral("showAll"));
    gn->addWidget(showAll);
    gl->addWidget(graphPanel_);
    pages_->addWidget(graphPage);
    all->addWidget(pages_, 1);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("pbBottomInfo"));
    status_->setContentsMargins(8, 2, 8, 2);
    all->addWidget(status_);

    // DoProt calls this when the system has no printer. The suggested name is that of the loaded
    // file with the ending changed, in the user's home folder.
    choosePdfFile = [this] {
        QString name = QFileDialog::getSaveFileName(
            this, GetText(w::kPrint),
            QDir::home().filePath(QFileInfo(model_.fileName()).completeBaseName() +
                                  QStringLiteral(".pdf")),
            QStringLiteral("PDF (*.pdf)"));
        // "report" becomes "report.pdf", while "REPORT.PDF" stays as it is. An empty name means
        // the dialog was cancelled and is passed on unchanged.
        if (!name.isEmpty() && !name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
            name += QStringLiteral(".pdf");
        return name;
    };
    // The order counts: buildOptions needs the menu bar and the panes, relabel needs the option
    // menus and actions, and afterLoad calls relabel again and goes on to updateOptions.
    buildOptions();
    relabel();
    afterLoad();
}

TProtokoll::~TProtokoll() = default;

// The report window works in two languages; a current language other than German is treated as
// English.
int TProtokoll::lang() const {
    return CurrentLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
}

// May run as often as needed, because it just sets texts. It is used at start, after a load and on
// a language change.
void TProtokoll::relabel() {
    // The search is limited to direct children, so the submenus of the options menu are not
    // visited here.
    const auto menus = menu_->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    for (QMenu* m : menus) {
        if (m->objectName() == QLatin1String("miFile")) m->setTitle(GetText(w::kCaption));
        if (m->objectName() == QLatin1String("miView")) m->setTitle(GetText(w::kDisplayMenu));
    }
    options_->setTitle(GetText(textid::menu::kOptions));
    topMenu_->setTitle(GraphCaptionText(GraphCaption::Top, lang()));
    rangeMenu_->setTitle(GraphCaptionText(GraphCaption::Range, lang()));
    curvesMenu_->setTitle(GraphCaptionText(GraphCaption::Curves, lang()));
    valuesMenu_->setTitle(GetText(w::kValues));
    // These captions come from the record and not from the text table, which is why a load has to
    // be followed by a relabel.
    const TDaten& d = model_.record();
    for (QAction* a : {aCurveLeq_, aValueLeq_})
        a->setText(d.GetLEQLabel(lang()));
    for (QAction* a : {aCurveLeqK_, aValueLeqK_})
        a->setText(d.GetLEQKurzLabel(lang()));
    for (QAction* a : {aCurvePeak_, aValuePeak_})
        a->setText(d.GetPeakLabel(lang()));
    aLoad_->setText(GetText(w::kSelectReport));
    aCsv_->setText(GetText(w::kExportCsv));
    aPrintProt_->setText(GetText(w::kPrint));
    aClose_->setText(GetText(w::kClose));
    aText_->setText(GetText(w::kMeasurement));
    aValues_->setText(GetText(w::kSingleValues));
    aGraph_->setText(GetText(w::kGraphic));
    aTime_->setText(GetText(w::kLookForTime));
    // The arrow buttons have no "textId"; their property reads as 0 and they keep their symbols.
    for (QPushButton* b : listPanel_->findChildren<QPushButton*>())
        if (const int id = b->property("textId").toInt(); id > 0) b->setText(GetText(id));
    setWindowTitle(model_.loaded() ? model_.title(lang()) : GetText(w::kCaption));
}

QString TProtokoll::statusText() const {
    return status_->text();
}

// A missing file is reported in a message here; other failures just return false. afterLoad runs
// in both cases, so the controls match whatever the model holds after the attempt.
bool TProtokoll::LoadProt(const QString& fn) {
    WindowPasswordProvider prompts(lang(), this);
    const ProtokollModel::Load r = model_.LoadProt(fn, &prompts);
    if (r == ProtokollModel::Load::NotFound)
        ShowMessageWindow(
            GetText(w::kFileNotFound) + QLatin1Char('\n') + QDir::toNativeSeparators(fn),
            w::kCaption, textid::kNone, w::kOkay, this);
    afterLoad();
    return r == ProtokollModel::Load::Ok;
}

// Shows a record that is already in memory, so there is no file to look for and no password
// question.
bool TProtokoll::LoadProt(const TDaten& daten) {
    const bool ok = model_.LoadProt(daten);
    afterLoad();
    return ok;
}

// Returns 1 when a record was loaded, 0 when loading failed and 2 when the user cancelled the
// dialog.
int TProtokoll::DoFileSelect() {
    QString filter = GetText(w::kFileFilter);
    // "Name|*.svm" as the file dialog writes it: "Name (*.svm)".
    if (const qsizetype bar = filter.indexOf(QLatin1Char('|')); bar > 0)
        filter = filter.left(bar) + QStringLiteral(" (") + filter.mid(bar + 1) + QLatin1Char(')');
    const QString fn = QFileDialog::getOpenFileName(this, GetText(w::kSelectReport),
                                                    QFileInfo(model_.fileName()).path(), filter);
    if (fn.isEmpty()) return 2;
    return LoadProt(fn) ? 1 : 0;
}

// Brings the controls into line with the model after a load, whether it succeeded or not. The
// constructor also runs it to set up the empty window.
void TProtokoll::afterLoad() {
    const bool loaded = model_.loaded();
    // CSV export and time search are closed to a copy. exportCsv and searchTime test the same
    // condition again, so a direct call is covered as well.
    aCsv_->setEnabled(loaded && !model_.isCopy());
    aPrintProt_->setEnabled(model_.printable());
    aText_->setEnabled(model_.textOffered());
    aValues_->setEnabled(loaded);
    aGraph_->setEnabled(loaded);
    aTime_->setEnabled(loaded && !model_.isCopy());
    pages_->setEnabled(loaded);
    status_->setText(QDir::toNativeSeparators(model_.fileName()));
    // Resets the graph's position and leaves the whole-record view, so the view of the previous
    // record is not carried over.
    lg_.AntStart();
    model_.bShowAll = false;
    relabel();
    // Comes last: it fills and shows the page for the model's mode and refreshes the option menus.
    SetMode(model_.getMode());
}

// Builds the options menu once. The toggles store the pointers graph_ and list_ directly, so both
// panes have to exist before this runs.
void TProtokoll::buildOptions() {
    options_ = menu_->addMenu(QString());
    options_->setObjectName(QStringLiteral("miOptions"));
    topMenu_ = options_->addMenu(QString());
    topMenu_->setObjectName(QStringLiteral("miTop"));
    for (int top : kGraphTops) {
        QAction* a = topMenu_->addAction(QString::number(top) + QStringLiteral(" dB"));
        a->setObjectName(QStringLiteral("miTop%1").arg(top));
        a->setCheckable(true);
        // updateOptions reads this number back to decide which entry is ticked and which ones can
        // be chosen.
        a->setData(top);
        // The span is read when the entry is triggered, not when the menu is built, so it is that
        // of the record loaded at that moment.
        connect(a, &QAction::triggered, this,
                [this, top] { setGraphScale(top, NormalizedSpan(model_.record().GetGraRange())); });
    }
    rangeMenu_ = options_->addMenu(QString());
    rangeMenu_->setObjectName(QStringLiteral("miRange"));
    for (int span : kGraphSpans) {
        QAction* a = rangeMenu_->addAction(QString::number(span) + QStringLiteral(" dB"));
        a->setObjectName(QStringLiteral("miRange%1").arg(span));
        a->setCheckable(true);
        a->setData(span);
        connect(a, &QAction::triggered, this,
                [this, span] { setGraphScale(model_.record().GetGraGap(), span); });
    }
    // A toggle of one of the model's flags, and the pane that shows it.
    const auto toggle = [this](QMenu* menu, const char* name, bool ProtokollModel::*flag,
                               QWidget* pane) {
        QAction* a = menu->addAction(QString());
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        // toggled fires for a change made by the program as well as for a click; updateOptions has
        // to silence it for that reason.
        connect(a, &QAction::toggled, this, [this, flag, pane](bool on) {
            // `flag` is a pointer to a member, which lets one function serve six different flags
            // of the model.
            model_.*flag = on;
            pane->update();
        });
        return a;
    };
    curvesMenu_ = options_->addMenu(QString());
    curvesMenu_->setObjectName(QStringLiteral("miCurves"));
    aCurveLeq_ = toggle(curvesMenu_, "miCurveLeq", &ProtokollModel::bkLeq, graph_);
    aCurveLeqK_ = toggle(curvesMenu_, "miCurveLeqK", &ProtokollModel::bkLeqK, graph_);
    aCurvePeak_ = toggle(curvesMenu_, "miCurvePeak", &ProtokollModel::bkPeak, graph_);
    valuesMenu_ = options_->addMenu(QString());
    valuesMenu_->setObjectName(QStringLiteral("miValues"));
    aValueLeq_ = toggle(valuesMenu_, "miValueLeq", &ProtokollModel::bwLeq, list_);
    aValueLeqK_ = toggle(valuesMenu_, "miValueLeqK", &ProtokollModel::bwLeqK, list_);
    aValuePeak_ = toggle(valuesMenu_, "miValuePeak", &ProtokollModel::bwPeak, list_);
    options_->addSeparator();
    aTime_ = options_->addAction(QString(), this, [this] { searchTime(); });
    aTime_->setObjectName(QStringLiteral("miTimeSearch"));
}

// The upper edge and the span belong to the record (they are stored with
// it). Like the main window's graph, a scale whose lower edge would lie
// below 0 dB is not offered.
void TProtokoll::setGraphScale(int top, int span) {
    // For example, an upper edge of 60 with a span of 80 would reach down to -20 and is turned
    // away.
    if (!model_.loaded() || !TopAccepted(top, span)) return;
    model_.record().SetGraGap(top);
    model_.record().SetGraRange(span);
    // Needed even if the scale stays the same: a click on the ticked entry unticks it, and this
    // sets the tick again. It also works out anew which tops and spans go together.
    updateOptions();
    graph_->update();
}

// Sets ticks and availability from the model and the record, which hold the real state; the menu
// entries mirror it.
void TProtokoll::updateOptions() {
    const bool loaded = model_.loaded();
    // The report text has no graph: only the list's columns apply there.
    const bool graphItems = loaded && model_.getMode() != ProtokollModel::Text;
    topMenu_->setEnabled(graphItems);
    rangeMenu_->setEnabled(graphItems);
    curvesMenu_->setEnabled(graphItems);
    valuesMenu_->setEnabled(loaded);
    const int top = model_.record().GetGraGap();
    const int span = NormalizedSpan(model_.record().GetGraRange());
    for (QAction* a : topMenu_->actions()) {
        // The scale entries are connected to triggered, which setChecked does not emit, so ticking
        // them here does not call setGraphScale again.
        a->setChecked(a->data().toInt() == top);
        a->setEnabled(TopOffered(a->data().toInt(), span));
    }
    for (QAction* a : rangeMenu_->actions()) {
        a->setChecked(a->data().toInt() == span);
        a->setEnabled(SpanOffered(a->data().toInt(), top));
    }
    const std::pair<QAction*, bool> flags[] = {
        {aCurveLeq_, model_.bkLeq}, {aCurveLeqK_, model_.bkLeqK}, {aCurvePeak_, model_.bkPeak},
        {aValueLeq_, model_.bwLeq}, {aValueLeqK_, model_.bwLeqK}, {aValuePeak_, model_.bwPeak},
    };
    for (const auto& [a, on] : flags) {
        // Without the blocker, setChecked would emit toggled, and its handler would write the flag
        // back and repaint a pane.
        const QSignalBlocker quiet(a);
        a->setChecked(on);
    }
}

// Builds the report text anew from the record in the window's language. Without a record, or where
// the model offers no text, the memo keeps what it shows.
void TProtokoll::refreshText() {
    if (!model_.loaded() || !model_.textOffered()) return;
    ReplaceMemoText(*memo_, ReportText(TAuswertung(lang()).MemoProtokoll(model_.record())));
    // Replacing the text may leave the cursor elsewhere; the report should be read from its first
    // line.
    memo_->moveCursor(QTextCursor::Start);
    memo_->ensureCursorVisible();
}

// Passes the wish to the model first and then follows the mode the model reports, which need not
// be the one asked for.
void TProtokoll::SetMode(int anzeigeMode) {
    model_.SetMode(anzeigeMode);
    switch (model_.getMode()) {
        case ProtokollModel::Values:
            pages_->setCurrentIndex(1);
            list_->update();
            overview_->update();
            break;
        case ProtokollModel::Graph:
            pages_->setCurrentIndex(2);
            graph_->update();
            break;
        // The text mode is handled here together with modes not named above. The text is filled in
        // before its page comes to the front.
        default:
            refreshText();
            pages_->setCurrentIndex(0);
    }
    // The graph's menus depend on the mode, so they are refreshed after it has changed.
    updateOptions();
}

// Takes colours and line width from another graph, so that both look alike. printOptions later
// reads the colours from lg_, so they reach the printout too.
void TProtokoll::setGraphLook(const TLeqGrafik& from) {
    // Runs over the ids from 0 to Label inclusive; a colour id placed after Label would not be
    // copied.
    for (int id = 0; id <= static_cast<int>(GraphColorId::Label); ++id)
        lg_.SetColorById(id, from.GetColorById(id));
    lg_.setWidth(from.GetWidth());
    graph_->update();
}

// Gathers quick moves into one. If a drag asks for 100, 200 and 300 before the event loop runs
// again, the list moves once, to 300.
void TProtokoll::postListStart(int first) {
    pendingStart_ = first;
    if (movePosted_) return;  // the queued move takes the newest target
    movePosted_ = true;
    // With `this` as the context, the queued call is dropped if the window is destroyed before it
    // is due.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the move is made, so a request that arrives from then on queues a
            // call of its own.
            movePosted_ = false;
            // Both panes are repainted when the model reports a move; the overview is included
            // because its arrow marks the list's position.
            if (model_.setListStart(pendingStart_)) {
                list_->update();
                overview_->update();
            }
        },
        Qt::QueuedConnection);
}

void TProtokoll::navigate(Nav n) {
    postListStart(model_.target(n));
}

// Applies the step to the shared graph object at once. A move makes sense for a section of the
// record, so it also ends the whole-record view.
void TProtokoll::graphMove(const std::function<void(TLeqGrafik&)>& move) {
    move(lg_);
    model_.bShowAll = false;
    graph_->update();
}

// Asks for a time within the measurement and moves the list there. It does nothing without a
// record or for a copy.
void TProtokoll::searchTime() {
    if (!model_.loaded() || model_.isCopy()) return;
    const TDateTime start = model_.record().GetStartTime();
    const TDateTime stop = model_.record().GetStopTime();
    // Drops fractions of a second, which the edit field does not show.
    const auto toQt = [](TDateTime t) {
        const CivilTime p = DecodeDateTime(t);
        return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second));
    };
    QDialog ask(this);
    ask.setWindowTitle(GetText(w::kLookForTime));
    auto* l = new QVBoxLayout(&ask);
    auto* edit = new QDateTimeEdit(toQt(start), &ask);
    // The max keeps the range valid when the stop time lies before the start; the field then
    // accepts just the start time.
    edit->setDateTimeRange(toQt(start), toQt(std::max(start, stop)));
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    l->addWidget(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &ask);
    connect(buttons, &QDialogButtonBox::accepted, &ask, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &ask, &QDialog::reject);
    l->addWidget(buttons);
    if (ask.exec() != QDialog::Accepted) return;
    const QDateTime t = edit->dateTime();
    // The last value is the milliseconds, set to 0 to match the whole seconds of the field.
    const TDateTime when =
        EncodeDateTime({t.date().year(), t.date().month(), t.date().day(), t.time().hour(),
                        t.time().minute(), t.time().second(), 0});
    // The list page is brought up first, since the search may start from the text or the graph.
    // The move itself follows through the queue.
    SetMode(ProtokollModel::Values);
    postListStart(model_.indexForTime(when));
}

// Starts from the record's defaults and adds what the window knows: the file name and the curve
// colours on screen. TfPrint receives them as its starting values.
ReportPrintOptions TProtokoll::printOptions() const {
    ReportPrintOptions o = DefaultPrintOptions(model_.record(), lang());
    o.fileName = model_.fileName();
    o.leqColour = lg_.GetColorById(static_cast<int>(GraphColorId::Leq));
    o.leqKColour = lg_.GetColorById(static_cast<int>(GraphColorId::LeqK));
    o.peakColour = lg_.GetColorById(static_cast<int>(GraphColorId::Peak));
    return o;
}

// Passes on the result of PrintReport; DoProt takes a negative value as a failed start and shows
// the printer message.
int TProtokoll::printTo(QPrinter& printer, const ReportPrintOptions& o) {
    printer.setDocName(GetText(textid::report::kPrintJobTitle, o.lang) + QLatin1Char(' ') +
                       model_.record().GetVeranstaltung());
    return PrintReport(model_.record(), o, printer);
}

SaveResult TProtokoll::printToPdf(const QString& path, const ReportPrintOptions& o) {
    return WriteReportPdf(model_.record(), o, path, ExistingFile::Replace);
}

void TProtokoll::DoProt() {
    if (!model_.printable()) return;  // a record without blocks is not printed
    QString name = model_.record().GetVeranstaltung();
    // The settings window needs a name to show. An event name that is empty or just blanks is
    // replaced by the file name without its folder.
    if (name.trimmed().isEmpty()) name = QFileInfo(model_.fileName()).fileName();
    TfPrint settings(model_.record(), printOptions(), name, this);
    if (settings.exec() != QDialog::Accepted) return;
    const ReportPrintOptions o = settings.options();
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        // No printer on this system: the printout goes into a PDF file.
        const QString file = choosePdfFile ? choosePdfFile() : QString();
        // Empty when the user cancelled or when no chooser is set; in both cases nothing is
        // written.
        if (file.isEmpty()) return;
        const SaveResult r = printToPdf(file, o);
        if (!r)
            ShowMessageWindow(r.error + QLatin1Char('\n') + QDir::toNativeSeparators(file),
                              w::kPrint, textid::kNone, w::kOkay, this);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    // The dialog writes the user's choices into `printer`, which then goes straight to printTo.
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
    if (printTo(printer, o) < 0)
        ShowMessageWindow(GetText(textid::report::kPrinterBusy)
                              .replace(QStringLiteral("%s"), printer.printerName()),
                          textid::report::kPrinterBusyTitle, textid::kNone, w::kOkay, this);
}

// Runs the settings dialog, asks about an existing file and then saves. The choices live in the
// settings model `m`; the widgets feed it through refresh.
void TProtokoll::exportCsv() {
    if (!model_.loaded() || model_.isCopy()) return;
    CsvExportSettingsModel m(model_.record(), lang());
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("csvExportSettings"));
    dlg.setWindowTitle(m.caption());
    auto* form = new QFormLayout(&dlg);
    auto* sep = new QComboBox(&dlg);
    sep->addItems(m.separatorChoices());
    auto* dec = new QComboBox(&dlg);
    dec->addItems(m.decimalChoices());
    auto* header = new QCheckBox(m.text(textid::csvexport::kHeaderRow), &dlg);
    header->setChecked(m.options().UseHeader);
    // A copy of the options as they were at the start, used to set the three check boxes before
    // their signals are connected.
    const CsvExportOptions start = m.options();
    auto* leq = new QCheckBox(m.leqCaption(), &dlg);
    leq->setChecked(start.wLeq);
    auto* leqK = new QCheckBox(m.leqKCaption(), &dlg);
    leqK->setChecked(start.wLeqK);
    auto* peak = new QCheckBox(m.peakCaption(), &dlg);
    peak->setChecked(start.wPeak);
    auto* target = new QPushButton(m.fileLinkText(), &dlg);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    form->addRow(m.text(textid::csvexport::kSeparatorLabel), sep);
    form->addRow(m.text(textid::csvexport::kDecimalLabel), dec);
    form->addRow(header);
    form->addRow(m.text(textid::csvexport::kValuesLabel), leq);
    form->addRow(QString(), leqK);
    form->addRow(QString(), peak);
    form->addRow(m.text(textid::csvexport::kTargetLabel), target);
    form->addRow(buttons);
    // Carries the whole state of the widgets into the model and then shows what follows from it:
    // whether a decimal sign can be chosen, the target's name and whether OK is there.
    const auto refresh = [&] {
        // The position in the box is taken as the enum value, so separatorChoices has to list its
        // items in the order of the enum. The same holds for the decimal box.
        m.setSeparator(static_cast<CsvExportSettingsModel::Separator>(sep->currentIndex()));
        dec->setEnabled(m.decimalEnabled());
        // Has to come before the decimal sign is read below. If the position changes, the signal
        // runs refresh once more inside this call; it ends there because the position is then 0.
        if (!m.decimalEnabled()) dec->setCurrentIndex(0);
        m.setDecimal(static_cast<CsvExportSettingsModel::Decimal>(dec->currentIndex()));
        m.setHeader(header->isChecked());
        m.setLeq(leq->isChecked());
        m.setLeqK(leqK->isChecked());
        m.setPeak(peak->isChecked());
        target->setText(m.fileLinkText());
        target->setToolTip(m.fileLinkHint());
        buttons->button(QDialogButtonBox::Ok)->setVisible(m.okVisible());
    };
    connect(sep, &QComboBox::currentIndexChanged, &dlg, refresh);
    connect(dec, &QComboBox::currentIndexChanged, &dlg, refresh);
    for (QCheckBox* b : {header, leq, leqK, peak})
        connect(b, &QCheckBox::toggled, &dlg, refresh);
    // The handlers refer to local variables. That works because exec runs the dialog inside this
    // function, while they still exist.
    connect(target, &QPushButton::clicked, &dlg, [&] {
        const QString f = QFileDialog::getSaveFileName(
            &dlg, m.text(textid::csvexport::kExportTitle),
            QDir::home().filePath(QFileInfo(model_.fileName()).completeBaseName() +
                                  QStringLiteral(".csv")),
            QStringLiteral("CSV (*.csv);;Text (*.txt)"), nullptr,
            QFileDialog::DontConfirmOverwrite);
        // A cancelled file dialog leaves the earlier target in place.
        if (!f.isEmpty()) m.setFile(f);
        refresh();
    });
    connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    // Brings model and widgets together before the dialog opens, since no signal has fired yet.
    refresh();
    if (dlg.exec() != QDialog::Accepted || m.file().isEmpty()) return;
    // Keep goes to SaveAsCSV when no file was found at the target. It turns into Replace after the
    // user has agreed to that.
    ExistingFile existing = ExistingFile::Keep;
    // The question comes here and not in the file dialog, which was told not to ask. So it also
    // covers a target that the model had from the start.
    if (QFileInfo::exists(m.file())) {
        const QString ask = m.text(textid::csvexport::kFileExists)
                                .replace(QStringLiteral("%s"), QDir::toNativeSeparators(m.file()));
        // Replace is the right-hand button; a different answer ends the export without writing.
        if (ShowMessageWindow(ask, textid::csvexport::kCaption, textid::csvexport::kCancel,
                              textid::csvexport::kReplace, this) != msgresult::kRight)
            return;
        existing = ExistingFile::Replace;
    }
    const CsvExportResult r = SaveAsCSV(model_.record(), m.file(), m.options(), lang(), existing);
    // Just a failure is reported; an export that went well ends without a message.
    if (r.status == CsvExportResult::Status::Failed)
        ShowMessageWindow(r.error + QLatin1Char('\n') + QDir::toNativeSeparators(m.file()),
                          textid::csvexport::kCaption, textid::kNone, w::kOkay, this);
}

void TProtokoll::closeEvent(QCloseEvent* e) {
    // Only hidden: the main window keeps the window and its record.
    e->accept();
    emit closed();
}

// Language keys come first and work in all three modes; after that the mode decides what a key
// means. Keys with no meaning here go to the base class.
void TProtokoll::keyPressEvent(QKeyEvent* e) {
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    if (ctrl && (e->key() == Qt::Key_D || e->key() == Qt::Key_E)) {
        // Changes the program's current language and not one of the window's own, as lang() reads
        // it from there.
        SetCurrentLanguage(e->key() == Qt::Key_D ? kLangGerman : kLangEnglish);
        relabel();
        // The text is built anew when it is on show. From another mode this can wait, because
        // SetMode rebuilds it on the way back.
        if (model_.getMode() == ProtokollModel::Text) refreshText();
        list_->update();
        graph_->update();
        return;
    }
    const int mode = model_.getMode();
    if (mode == ProtokollModel::Values) {
        switch (e->key()) {
            case Qt::Key_Home:
                return navigate(Nav::Home);
            case Qt::Key_End:
                return navigate(Nav::End);
            case Qt::Key_PageUp:
                return navigate(Nav::PageUp);
            case Qt::Key_PageDown:
                return navigate(Nav::PageDown);
            case Qt::Key_Up:
            // Left and right do the same as up and down, as the list has one direction to move in.
            case Qt::Key_Left:
                return navigate(Nav::Up);
            case Qt::Key_Down:
            case Qt::Key_Right:
                return navigate(Nav::Down);
            default:
                break;
        }
    } else if (mode == ProtokollModel::Graph) {
        // Stays empty for a key the graph does not use; the test after the switch then lets the
        // event go on to the base class.
        std::function<void(TLeqGrafik&)> move;
        switch (e->key()) {
            case Qt::Key_Up:
                move = [](TLeqGrafik& g) { g.AntPlus(kGraphStep); };
                break;
            case Qt::Key_PageDown:
                move = [](TLeqGrafik& g) { g.AntPlus(2 * kGraphStep); };
                break;
            case Qt::Key_Down:
                move = [](TLeqGrafik& g) { g.AntMinus(kGraphStep); };
                break;
            case Qt::Key_PageUp:
                move = [](TLeqGrafik& g) { g.AntMinus(2 * kGraphStep); };
                break;
            case Qt::Key_End:
                move = [](TLeqGrafik& g) { g.AntEnd(); };
                break;
            case Qt::Key_Home:
                move = [](TLeqGrafik& g) { g.SetAntPos(0); };
                break;
            default:
                break;
        }
        if (move) return graphMove(move);
    }
    // The base class ignores the key, so Qt can offer it to a parent.
    QWidget::keyPressEvent(e);
}

// Scrolls the list or moves the graph, depending on the mode. In text mode a wheel event that
// arrives here changes nothing.
void TProtokoll::wheelEvent(QWheelEvent* e) {
    const int delta = e->angleDelta().y();
    if (model_.getMode() == ProtokollModel::Values) {
        postListStart(model_.wheelTarget(delta));
    } else if (model_.getMode() == ProtokollModel::Graph && delta != 0) {
        // One notch of a common mouse wheel reports 120, which makes 10 points. Integer division
        // means that a movement below 12 gives 0 points.
        const int points = std::abs(delta) / 12;
        // Capturing by reference is enough, because graphMove calls the function before it
        // returns.
        graphMove([&](TLeqGrafik& g) {
            if (delta > 0)
                g.AntPlus(points);
            else
                g.AntMinus(points);
        });
    }
    // Accepted in each mode, so the event is not passed on to a parent widget.
    e->accept();
}

}  // namespace sonvera
