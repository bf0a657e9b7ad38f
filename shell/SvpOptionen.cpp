#include "shell/SvpOptionen.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "display/Colors.h"
#include "display/DrawPrimitives.h"
#include "display/LayoutTabWidget.h"
#include "display/LevelDisplayModel.h"
#include "display/MemoStyle.h"
#include "display/PadButton.h"
#include "display/Schalter.h"
#include "network/DMXSet.h"
#include "network/DMXVal.h"
#include "presets/OptionTextIds.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace t = textid::svpoptions;

namespace {

constexpr int kPageHeight = 300;  // pixels at 96 dpi, the pages' client height
constexpr int kPageWidth = 560;
constexpr int kButtonPanel = 57;
constexpr int kRowHeight = 28;
constexpr int kSwitchWidth = 30;

QString entryCaption(const OptionEntry& e) {
    if (e.textId != textid::kNone) return GetText(e.textId);
    return QString::number(static_cast<int>(e.value)) + QStringLiteral(" dB");
}

// The controls of pages 3 and 7 and the port edit take the layout's control
// colours.
void controlColours(QWidget* w) {
    StyleControl(*w, CurrentLayout());
}

QGroupBox* group(int textId, QWidget* parent) {
    return new QGroupBox(GetText(textId), parent);
}

// A colour square of the print colours: a click opens the colour dialog.
class ColourSquare : public QWidget {
  public:
    ColourSquare(std::function<void()> onClick, QWidget* parent)
        : QWidget(parent), onClick_(std::move(onClick)) {
        setFixedSize(22, 22);
        setCursor(Qt::PointingHandCursor);
    }
    void setColour(const QColor& c) {
        colour_ = c;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), colour_);
        p.setPen(RoleColor(CurrentLayout(), ColorRole::Outline));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) onClick_();
    }

  private:
    std::function<void()> onClick_;
    QColor colour_;
};

// A label that acts as its colour square when clicked.
class ClickLabel : public QLabel {
  public:
    ClickLabel(const QString& text, std::function<void()> onClick, QWidget* parent)
        : QLabel(text, parent), onClick_(std::move(onClick)) {
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    void mousePressEvent(QMouseEvent*) override { onClick_(); }

  private:
    std::function<void()> onClick_;
};

}  // namespace

// ------------------------------------------------------------ address list

AddressList::AddressList(SvpOptionenModel& model, double scale, QWidget* parent)
    : QWidget(parent), model_(model), scale_(scale) {
    setObjectName(QStringLiteral("IpList"));
    setMouseTracking(false);
}

int AddressList::rowHeight() const {
    return RoundPx(kRowHeight * scale_);
}

QRect AddressList::switchRect(int row) const {
    const int w = RoundPx(kSwitchWidth * scale_);
    const int h = RoundPx(w * 17.0 / 33.0);
    const int cy = row * rowHeight() + rowHeight() / 2;
    return {RoundPx(4 * scale_), cy - h / 2, w, h};
}

void AddressList::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int layout = CurrentLayout();
    p.fillRect(rect(), RoleColor(layout, ColorRole::DialogBackground));
    const QFont bold = DisplayFont(9, true);
    int widest = 0;
    for (int i = 0; i < model_.addressCount(); ++i)
        widest = std::max(widest, QFontMetrics(bold).horizontalAdvance(model_.address(i)));
    // The list is shortened to the rows that fit.
    const int rows = std::min(model_.addressCount(), height() / std::max(1, rowHeight()));
    for (int i = 0; i < rows; ++i) {
        const QRect sr = switchRect(i);
        TSchalterH sw;
        sw.SetWidth(sr.width());
        sw.SetPos(sr.center());
        sw.SetColors(LayoutColor(layout, ColorRole::SwitchOff),
                     LayoutColor(layout, ColorRole::SwitchOn));
        DrawSwitch(p, sw, model_.IsIpActive(i), layout, scale_);
        const int x = sr.right() + RoundPx(10 * scale_);
        const QRect row(x, i * rowHeight(), width() - x, rowHeight());
        p.setPen(RoleColor(layout, ColorRole::Text));
        p.setFont(bold);
        p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, model_.address(i));
        const int infoX = x + widest + RoundPx(16 * scale_);
        p.setFont(DisplayFont(9));
        const int room = std::max(0, width() - infoX - 4);
        p.drawText(QRect(infoX, row.top(), room, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(model_.addressInfo(i), Qt::ElideRight, room));
    }
}

void AddressList::hit(QPoint at) {
    for (int i = 0; i < model_.addressCount(); ++i) {
        const QRect sr = switchRect(i);
        if (!sr.contains(at)) continue;
        const bool onHalf = at.x() >= sr.center().x();
        // Over the "off" half a switch that is on goes off, and the reverse.
        if (model_.setIpActive(i, onHalf)) {
            update();
            emit changed();
        }
    }
}

void AddressList::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) hit(e->position().toPoint());
}

void AddressList::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() & Qt::LeftButton) hit(e->position().toPoint());
}

// ------------------------------------------------------------------ dialog

TsvpOptionen::TsvpOptionen(SvpOptionenModel& model, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      model_(model) {
    setObjectName(QStringLiteral("svpOptionen"));
    setWindowTitle(QStringLiteral("Optionen Sonvera PRO"));
    const QScreen* screen = parent ? parent->screen() : nullptr;
    localSf_ = screen ? screen->logicalDotsPerInch() / 96.0 : 1.0;
    setPalette(DialogPalette(palette(), CurrentLayout()));
    setAutoFillBackground(true);
    setFont(DisplayFont(9));
    chooseFolder_ = [this](const QString& start) {
        QFileDialog d(this, GetText(t::kSelectDirectory), start);
        d.setFileMode(QFileDialog::Directory);
        d.setOption(QFileDialog::ShowDirsOnly);
        return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty()
                   ? d.selectedFiles().front()
                   : QString();
    };
    chooseFile_ = [this](const QString& start) {
        QFileDialog d(this, QStringLiteral("Datei für die Aufzeichnung wählen"), start,
                      QStringLiteral("Sonvera Messung (*.SVM)"));
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setDefaultSuffix(QStringLiteral("SVM"));
        return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty()
                   ? d.selectedFiles().front()
                   : QString();
    };

    tabs_ = new LayoutTabWidget(this);
    const std::pair<QWidget*, QString> pages[] = {
        {buildLayoutPage(), GetText(t::kPageDisplay)},
        {buildSavePage(), GetText(t::kPageLogging)},
        {buildIpPage(), GetText(t::kPageCommunication)},
        {buildInfoPage(), GetText(t::kPageVisual)},
        {buildRecordingPage(), GetText(t::kPageRecording)},
        {buildDmxPage(), QStringLiteral("DMX")},
        {buildCalLogPage(), GetText(t::kPageVerification)},
        {buildSonstigesPage(), GetText(t::kPageOptions)},
    };
    for (const auto& [page, title] : pages) {
        page->setAutoFillBackground(true);
        page->setMinimumHeight(RoundPx(kPageHeight * localSf_));
        tabs_->addTab(page, title);
    }
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int i) { model_.Select_Window(i); });

    cancel_ = new PadButton(GetText(t::kCancel), this);
    cancel_->setObjectName(QStringLiteral("Cancel"));
    apply_ = new PadButton(GetText(t::kApply), this);
    apply_->setObjectName(QStringLiteral("Apply"));
    const int buttonH = RoundPx(34 * localSf_);
    for (PadButton* b : {cancel_, apply_}) {
        b->setScale(localSf_);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(b->preferredWidth(), buttonH);
    }
    connect(cancel_, &PadButton::clicked, this, &QDialog::reject);
    connect(apply_, &PadButton::clicked, this, &QDialog::accept);
    auto* panel = new QWidget(this);
    panel->setFixedHeight(RoundPx(kButtonPanel * localSf_));
    auto* buttons = new QHBoxLayout(panel);
    buttons->addWidget(cancel_);
    buttons->addStretch();
    buttons->addWidget(apply_);

    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(0, 0, 0, 0);
    all->setSpacing(0);
    all->addWidget(tabs_);
    all->addWidget(panel);
    showModel();
    Select_Window(model_.GetSelectedWindowID());
    // Every tab stays visible: the window is as wide as all titles.
    int tabsWidth = 0;
    for (int i = 0; i < tabs_->count(); ++i)
        tabsWidth += tabs_->tabBar()->tabRect(i).width();
    tabs_->setUsesScrollButtons(false);
    setFixedSize(std::max(RoundPx(kPageWidth * localSf_), tabsWidth + 2), sizeHint().height());
}

void TsvpOptionen::Select_Window(int windowId) {
    model_.Select_Window(windowId);
    tabs_->setCurrentIndex(model_.GetSelectedWindowID());
}

int TsvpOptionen::GetSelectedWindowID() const {
    return tabs_->currentIndex();
}

QComboBox* TsvpOptionen::combo(OptionsList list) const {
    return combos_[static_cast<size_t>(list)];
}

QCheckBox* TsvpOptionen::checkBox(const QString& name) const {
    return findChild<QCheckBox*>(name);
}

QComboBox* TsvpOptionen::makeCombo(OptionsList list, QWidget* parent) {
    auto* c = new QComboBox(parent);
    for (const OptionEntry& e : Entries(list))
        c->addItem(entryCaption(e));
    connect(c, &QComboBox::currentIndexChanged, this, [this, list](int i) {
        if (!showing_) model_.setIndex(list, i);
    });
    combos_[static_cast<size_t>(list)] = c;
    return c;
}

QCheckBox* TsvpOptionen::makeCheck(const char* name, int textId, QWidget* parent,
                                   std::function<void(bool)> onToggle) {
    auto* b = new QCheckBox(GetText(textId), parent);
    b->setObjectName(QLatin1String(name));
    connect(b, &QCheckBox::toggled, this, [this, onToggle](bool on) {
        if (showing_) return;
        onToggle(on);
        showModel();
    });
    return b;
}

QWidget* TsvpOptionen::buildLayoutPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    const int titles[4] = {t::kFieldTop, t::kFieldMiddle, t::kFieldLowerLeft, t::kFieldLowerRight};
    for (int f = 0; f < 4; ++f) {
        auto* g = group(titles[f], page);
        auto* l = new QVBoxLayout(g);
        auto* c = new QComboBox(g);
        c->setObjectName(QStringLiteral("Field%1").arg(f));
        for (int mode : FieldModeEntries())
            c->addItem(ModeTitle(mode, CurrentLanguage()));
        connect(c, &QComboBox::currentIndexChanged, this, [this, f](int i) {
            if (!showing_) model_.setFieldIndex(f, i);
        });
        fields_[f] = c;
        l->addWidget(c);
        grid->addWidget(g, f / 2, f % 2);
    }
    auto* details = group(t::kDetailsGroup, page);
    auto* dl = new QVBoxLayout(details);
    dl->addWidget(makeCheck("ShowInfo", t::kShowDetails, details,
                            [this](bool on) { model_.SetShowInfoOnClick(on); }));
    grid->addWidget(details, 2, 0, 1, 2);
    grid->setRowStretch(3, 1);
    return page;
}

QWidget* TsvpOptionen::buildSavePage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->addWidget(makeCheck("AutoFileName", t::kAutoFileName, page,
                           [this](bool on) { model_.setAutoFileName(on); }));
    auto* folderRow = new QHBoxLayout;
    auto* folderButton = new PadButton(GetText(t::kSelectDirectory), page);
    folderButton->setObjectName(QStringLiteral("SelectDirectory"));
    folder_ = new QLabel(page);
    folder_->setObjectName(QStringLiteral("FolderLabel"));
    folderRow->addSpacing(RoundPx(20 * localSf_));
    folderRow->addWidget(folderButton);
    folderRow->addWidget(folder_, 1);
    v->addLayout(folderRow);
    v->addWidget(makeCheck("FileName", t::kFixedFileName, page,
                           [this](bool on) { model_.setFixedFileName(on); }));
    auto* fileRow = new QHBoxLayout;
    auto* fileButton = new PadButton(GetText(t::kSetFileName), page);
    fileButton->setObjectName(QStringLiteral("SetFileName"));
    file_ = new QLabel(page);
    file_->setObjectName(QStringLiteral("FileLabel"));
    fileRow->addSpacing(RoundPx(20 * localSf_));
    fileRow->addWidget(fileButton);
    fileRow->addWidget(file_, 1);
    v->addLayout(fileRow);
    for (PadButton* b : {folderButton, fileButton}) {
        b->setScale(localSf_);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(std::max(folderButton->preferredWidth(), fileButton->preferredWidth()),
                        RoundPx(30 * localSf_));
    }
    connect(folderButton, &PadButton::clicked, this, [this] {
        // From the folder being edited when it exists, else from the root of
        // the program's drive.
        const QString start = QFileInfo(model_.dnl()).isDir()
                                  ? model_.dnl()
                                  : QDir(QCoreApplication::applicationDirPath()).rootPath();
        const QString chosen = chooseFolder_ ? chooseFolder_(start) : QString();
        if (chosen.isEmpty()) return;
        model_.setDnl(QDir::toNativeSeparators(chosen));
        showModel();
    });
    connect(fileButton, &PadButton::clicked, this, [this] {
        const QString chosen = chooseFile_ ? chooseFile_(model_.fnl()) : QString();
        if (chosen.isEmpty()) return;
        model_.setFnl(QDir::toNativeSeparators(chosen));
        showModel();
    });
    v->addWidget(
        makeCheck("AutoStart", t::kAutoStart, page, [this](bool on) { model_.setAutoStart(on); }));
    v->addWidget(makeCheck("MakeReadOnly", t::kReadOnly, page,
                           [this](bool on) { model_.setMakeReadOnly(on); }));
    auto* form = new QFormLayout;
    form->addRow(GetText(t::kInterval), makeCombo(OptionsList::SaveInterval, page));
    v->addLayout(form);
    v->addStretch();
    return page;
}

QWidget* TsvpOptionen::buildIpPage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Port"), page));
    port_ = new QSpinBox(page);
    port_->setObjectName(QStringLiteral("IpPort"));
    // The port a socket can bind: 1..65535.
    port_->setRange(kMinPort, kMaxPort);
    port_->setContextMenuPolicy(Qt::CustomContextMenu);
    controlColours(port_);
    connect(port_, &QSpinBox::valueChanged, this, [this](int p) {
        if (!showing_) model_.setPort(p);
    });
    connect(port_, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
        QMenu menu(this);
        for (const PortPreset& p : PortPresets()) {
            const int value = p.port;
            menu.addAction(QLatin1String(p.caption), this, [this, value] {
                model_.setPort(value);
                showModel();
            });
        }
        menu.exec(port_->mapToGlobal(at));
    });
    row->addWidget(port_);
    row->addStretch();
    v->addLayout(row);
    addressLabel_ = new QLabel(GetText(t::kActivateAddresses), page);
    addressLabel_->setObjectName(QStringLiteral("ActivateAddresses"));
    addressLabel_->setVisible(model_.addressCount() > 0);
    v->addWidget(addressLabel_);
    addresses_ = new AddressList(model_, localSf_, page);
    v->addWidget(addresses_, 1);
    return page;
}

QWidget* TsvpOptionen::buildInfoPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    auto* flash = group(t::kFlashGroup, page);
    (new QVBoxLayout(flash))->addWidget(makeCombo(OptionsList::Blink, flash));
    grid->addWidget(flash, 0, 0);
    auto* front = group(t::kFrontGroup, page);
    auto* fl = new QFormLayout(front);
    fl->addRow(makeCombo(OptionsList::Front, front));
    fl->addRow(GetText(t::kThreshold), makeCombo(OptionsList::Threshold, front));
    grid->addWidget(front, 1, 0, 1, 2);
    auto* release = group(t::kReleaseGroup, page);
    (new QVBoxLayout(release))->addWidget(makeCombo(OptionsList::Release, release));
    grid->addWidget(release, 0, 1);
    auto* progress = group(t::kProgressGroup, page);
    (new QVBoxLayout(progress))
        ->addWidget(makeCheck("showProgress", t::kProgress, progress,
                              [this](bool on) { model_.setShowProgress(on); }));
    grid->addWidget(progress, 2, 0, 1, 2);
    grid->setRowStretch(3, 1);
    for (OptionsList l :
         {OptionsList::Blink, OptionsList::Front, OptionsList::Threshold, OptionsList::Release})
        controlColours(combo(l));
    return page;
}

QWidget* TsvpOptionen::buildRecordingPage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->addWidget(
        makeCheck("recRecordP", t::kRecord, page, [this](bool on) { model_.setRecRecordP(on); }));
    const int hints[3] = {t::kBeforeHint, t::kAfterHint, t::kMaxHint};
    for (int i = 0; i < 3; ++i) {
        auto* s = new QSlider(Qt::Horizontal, page);
        s->setObjectName(QStringLiteral("Rec%1").arg(i));
        s->setRange(1, i == 2 ? 12 : 10);  // the maximum in tens of seconds
        s->setToolTip(GetText(hints[i]));
        connect(s, &QSlider::valueChanged, this, [this, i](int pos) {
            if (showing_) return;
            if (i == 0) model_.setRecVor(pos);
            if (i == 1) model_.setRecNach(pos);
            if (i == 2) model_.setRecMax(pos * 10);
            showModel();
        });
        rec_[i] = s;
        recLabels_[i] = new QLabel(page);
        auto* row = new QHBoxLayout;
        row->addWidget(s, 2);
        row->addWidget(recLabels_[i], 3);
        v->addLayout(row);
    }
    v->addStretch();
    return page;
}

QWidget* TsvpOptionen::buildDmxPage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->addWidget(makeCheck("DmxUse", t::kDmxUse, page, [this](bool on) { model_.setDmxUse(on); }));
    auto* form = new QFormLayout;
    // An invalid entry turns its edit red and is not taken; the last valid
    // value stays.
    auto validated = [this, page](const char* name, std::function<bool(const QString&)> take) {
        auto* e = new QLineEdit(page);
        e->setObjectName(QLatin1String(name));
        controlColours(e);
        connect(e, &QLineEdit::textEdited, this, [e, take](const QString& text) {
            QPalette pal = e->palette();
            pal.setColor(QPalette::Base,
                         take(text) ? RoleColor(CurrentLayout(), ColorRole::ControlBackground)
                                    : QColor(Qt::red));
            e->setPalette(pal);
        });
        return e;
    };
    dmxIp_ = validated("DmxIp", [this](const QString& t) { return model_.setDmxIp(t); });
    dmxPort_ = validated("DmxPort", [this](const QString& t) { return model_.setDmxPort(t); });
    dmxPort_->setValidator(new QIntValidator(0, kMaxPort, dmxPort_));  // digits only
    form->addRow(GetText(t::kDmxIp), dmxIp_);
    form->addRow(GetText(t::kDmxPort), dmxPort_);
    auto spin = [this, page](const char* name, int max, std::function<void(int)> take) {
        auto* s = new QSpinBox(page);
        s->setObjectName(QLatin1String(name));
        s->setRange(0, max);
        controlColours(s);
        connect(s, &QSpinBox::valueChanged, this, [this, take](int n) {
            if (!showing_) take(n);
        });
        return s;
    };
    dmxNode_ = spin("DmxNode", kDmxNodeMax, [this](int n) { model_.setDmxNode(n); });
    dmxUni_ = spin("DmxUniverse", kDmxUniverseMax, [this](int n) { model_.setDmxUniverse(n); });
    form->addRow(GetText(t::kDmxNode), dmxNode_);
    form->addRow(GetText(t::kDmxUniverse), dmxUni_);
    v->addLayout(form);
    const std::pair<const char*, std::pair<int, int>> shows[] = {
        {"DmxPeak", {t::kDmxPeak, kDmxShowPeak}},
        {"DmxLeq", {t::kDmxLeq, kDmxShowLeq}},
        {"DmxLeqK", {t::kDmxLeqK, kDmxShowLeqK}}};
    for (const auto& [name, text] : shows) {
        const int bit = text.second;
        v->addWidget(makeCheck(name, text.first, page,
                               [this, bit](bool on) { model_.setDmxShow(bit, on); }));
    }
    // The scene editor for the normal, warning and exceeding scenes, at the
    // mouse; it keeps its own backup and puts the output back live.
    auto* sceneRow = new QHBoxLayout;
    const std::pair<int, int> scenes[] = {{t::kSceneNormal, dmx::kModeEditNormal},
                                          {t::kSceneWarning, dmx::kModeEditWarn},
                                          {t::kSceneExceeding, dmx::kModeEditOver}};
    for (size_t i = 0; i < std::size(scenes); ++i) {
        const int mode = scenes[i].second;
        auto* b = new PadButton(GetText(scenes[i].first), page);
        b->setObjectName(QStringLiteral("Scene%1").arg(mode));
        b->setScale(localSf_);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(b->preferredWidth(), RoundPx(30 * localSf_));
        b->setEnabled(false);
        connect(b, &PadButton::clicked, this, [this, mode] {
            if (!dmx_) return;
            TDMXSetup editor(*dmx_, mode, this);
            editor.move(QCursor::pos());
            editor.exec();
        });
        scenes_[i] = b;
        sceneRow->addWidget(b);
    }
    sceneRow->addStretch();
    v->addLayout(sceneRow);
    v->addStretch();
    return page;
}

void TsvpOptionen::setDmxData(TDMXData* dmx) {
    dmx_ = dmx;
    for (PadButton* b : scenes_)
        b->setEnabled(dmx != nullptr);
}

QWidget* TsvpOptionen::buildCalLogPage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    const int labels[2] = {t::kRemarkBefore, t::kRemarkAfter};
    for (int k = 0; k < 2; ++k) {
        v->addWidget(new QLabel(GetText(labels[k]), page));
        auto* c = new QComboBox(page);
        c->setObjectName(k == 0 ? QStringLiteral("clModePre") : QStringLiteral("clModePost"));
        for (const OptionEntry& e : Entries(OptionsList::ClMode))
            c->addItem(GetText(e.textId));
        const bool post = k == 1;
        connect(c, &QComboBox::currentIndexChanged, this, [this, post](int i) {
            if (!showing_) model_.setClModeIndex(post, i);
        });
        clCombos_[k] = c;
        v->addWidget(c);
    }
    v->addSpacing(RoundPx(8 * localSf_));
    v->addWidget(makeCheck("AutoFill", t::kAutoFill, page,
                           [this](bool on) { model_.setClFlag(kClAutoFill, on); }));
    const std::pair<const char*, std::pair<int, int>> subs[] = {
        {"FillEvent", {t::kFillEvent, kClFillEvent}},
        {"FillLocation", {t::kFillLocation, kClFillLocation}},
        {"FillSignatory", {t::kFillSignatory, kClFillSignatory}}};
    for (const auto& [name, text] : subs) {
        const int bit = text.second;
        auto* row = new QHBoxLayout;
        row->addSpacing(RoundPx(24 * localSf_));
        row->addWidget(
            makeCheck(name, text.first, page, [this, bit](bool on) { model_.setClFlag(bit, on); }));
        v->addLayout(row);
    }
    v->addStretch();
    return page;
}

QWidget* TsvpOptionen::buildSonstigesPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    auto flagCheck = [this](const char* name, int textId, QWidget* parent) {
        return makeCheck(name, textId, parent, [this, name](bool on) { model_.setFlag(name, on); });
    };
    auto* dialogs = group(t::kFileDialogs, page);
    auto* dl = new QVBoxLayout(dialogs);
    dl->addWidget(flagCheck("usePics", t::kFileIcons, dialogs));
    dl->addWidget(flagCheck("useMyDocuments", t::kOnlyDocuments, dialogs));
    grid->addWidget(dialogs, 0, 0);
    auto* korrCheck = group(t::kKorrCheck, page);
    auto* kl = new QVBoxLayout(korrCheck);
    kl->addWidget(flagCheck("CheckStart", t::kCheckStart, korrCheck));
    kl->addWidget(flagCheck("CheckSetup", t::kCheckSetup, korrCheck));
    grid->addWidget(korrCheck, 1, 0);
    auto* shutdown = group(t::kShutdown, page);
    (new QVBoxLayout(shutdown))->addWidget(flagCheck("BlockWinExit", t::kBlockShutdown, shutdown));
    grid->addWidget(shutdown, 2, 0);
    auto* files = group(t::kFilesGroup, page);
    (new QVBoxLayout(files))->addWidget(flagCheck("OverWritePrompt", t::kOverwrite, files));
    grid->addWidget(files, 3, 0);

    auto* colours = group(t::kColours, page);
    auto* cg = new QGridLayout(colours);
    const int captions[4] = {t::kColourLeq, t::kColourLeqK, t::kColourPeak, t::kColourGrid};
    for (int i = 0; i < 4; ++i) {
        auto pick = [this, i] {
            const QColor now = ToQColor(FromTColor(static_cast<uint32_t>(model_.printColour(i))));
            const QColor c = QColorDialog::getColor(now, this);
            if (!c.isValid()) return;
            model_.setPrintColour(i, static_cast<int>(ToTColor(Rgb(c.red(), c.green(), c.blue()))));
            showModel();
        };
        auto* sq = new ColourSquare(pick, colours);
        sq->setObjectName(QStringLiteral("Colour%1").arg(i));
        colours_[i] = sq;
        cg->addWidget(sq, i, 0);
        cg->addWidget(new ClickLabel(GetText(captions[i]), pick, colours), i, 1);
    }
    grid->addWidget(colours, 0, 1, 2, 1);
    auto* korr = group(t::kKorrGroup, page);
    auto* kg = new QVBoxLayout(korr);
    kg->addWidget(new QLabel(GetText(t::kMinKorr), korr));
    kg->addWidget(makeCombo(OptionsList::MinKorr, korr));
    kg->addWidget(
        makeCheck("MusikKorr", t::kMusicKorr, korr, [this](bool on) { model_.SetMusikKorr(on); }));
    kg->addWidget(makeCheck("AllowKorrCalc", t::kAllowCalc, korr,
                            [this](bool on) { model_.SetAllowCalc(on); }));
    grid->addWidget(korr, 2, 1, 2, 1);
    controlColours(combo(OptionsList::MinKorr));
    return page;
}

void TsvpOptionen::showModel() {
    showing_ = true;
    for (int f = 0; f < 4; ++f)
        fields_[f]->setCurrentIndex(model_.fieldIndex(f));
    checkBox(QStringLiteral("ShowInfo"))->setChecked(model_.GetShowInfoOnClick());

    checkBox(QStringLiteral("AutoFileName"))->setChecked(model_.autoFileName());
    checkBox(QStringLiteral("FileName"))->setChecked(model_.fixedFileName());
    QCheckBox* autoStart = checkBox(QStringLiteral("AutoStart"));
    autoStart->setEnabled(model_.autoStartEnabled());
    autoStart->setChecked(model_.autoStart());
    checkBox(QStringLiteral("MakeReadOnly"))->setChecked(model_.makeReadOnly());
    folder_->setText(model_.showDNL());
    file_->setText(model_.showFNL());
    for (size_t i = 0; i < std::size(combos_); ++i)
        if (combos_[i]) combos_[i]->setCurrentIndex(model_.index(static_cast<OptionsList>(i)));

    port_->setValue(model_.port());
    addresses_->update();

    checkBox(QStringLiteral("showProgress"))->setChecked(model_.showProgress());

    checkBox(QStringLiteral("DmxUse"))->setChecked(model_.dmxUse());
    if (!dmxIp_->hasFocus()) dmxIp_->setText(model_.dmxIp());
    if (!dmxPort_->hasFocus()) dmxPort_->setText(QString::number(model_.dmxPort()));
    dmxNode_->setValue(model_.dmxNode());
    dmxUni_->setValue(model_.dmxUniverse());
    for (auto [name, bit] : {std::pair{"DmxPeak", kDmxShowPeak}, std::pair{"DmxLeq", kDmxShowLeq},
                             std::pair{"DmxLeqK", kDmxShowLeqK}})
        checkBox(QLatin1String(name))->setChecked(model_.dmxShow(bit));

    checkBox(QStringLiteral("recRecordP"))->setChecked(model_.recRecordP());
    const int pos[3] = {model_.recVor(), model_.recNach(), model_.recMax() / 10};
    for (int i = 0; i < 3; ++i) {
        rec_[i]->setValue(pos[i]);
        rec_[i]->setEnabled(model_.recRecordP());
        recLabels_[i]->setText(model_.recLabel(i));
        recLabels_[i]->setEnabled(model_.recRecordP());
    }

    clCombos_[0]->setCurrentIndex(model_.clModeIndex(false));
    clCombos_[1]->setCurrentIndex(model_.clModeIndex(true));
    checkBox(QStringLiteral("AutoFill"))->setChecked(model_.clFlag(kClAutoFill));
    const std::pair<const char*, int> subs[] = {{"FillEvent", kClFillEvent},
                                                {"FillLocation", kClFillLocation},
                                                {"FillSignatory", kClFillSignatory}};
    for (const auto& [name, bit] : subs) {
        QCheckBox* b = checkBox(QLatin1String(name));
        b->setChecked(model_.clFlag(bit));
        b->setEnabled(model_.clSubFlagsEnabled());
    }

    for (const char* name : {"usePics", "useMyDocuments", "CheckStart", "CheckSetup",
                             "BlockWinExit", "OverWritePrompt"})
        checkBox(QLatin1String(name))->setChecked(model_.flag(name));
    for (int i = 0; i < 4; ++i)
        static_cast<ColourSquare*>(colours_[i])
            ->setColour(ToQColor(FromTColor(static_cast<uint32_t>(model_.printColour(i)))));
    checkBox(QStringLiteral("MusikKorr"))->setChecked(model_.GetMusikKorr());
    checkBox(QStringLiteral("AllowKorrCalc"))->setChecked(model_.GetAllowCalc());
    showing_ = false;
}

void TsvpOptionen::keyPressEvent(QKeyEvent* e) {
    // Enter applies wherever the focus is; Escape cancels (QDialog).
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

}  // namespace sonvera
