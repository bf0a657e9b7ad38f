/*
 * Shows the measurement options in a dialog with two pages, one to pick a preset and one to edit
 * its values. A change in a control goes straight to the model, and for the choices and check
 * boxes showEditor then reads the whole model back, so that the controls show what the model
 * accepted. While that happens showing_ is true and the handlers ignore the signals the refresh
 * itself causes. The constructor must build both pages before it fills them, since the fill
 * functions use their widgets unchecked. Apply only closes the dialog, while cancelling first
 * calls the model's Cancel.
 */
#include "presets/OptionenMessung.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "display/Colors.h"
#include "display/DrawPrimitives.h"
#include "display/LayoutTabWidget.h"
#include "display/MemoStyle.h"
#include "display/PadButton.h"
#include "display/TMessage.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace t = textid::options;

namespace {

constexpr int kButtonHeight = 34;

// kLevels and kLevelText are read with the same index, which also picks the entry in spins_, so a
// new level needs its text at the same position. The same holds for kChecks, kCheckText and
// checks_.
constexpr OptionLevel kLevels[] = {OptionLevel::WarnPeak, OptionLevel::MaxPeak,
                                   OptionLevel::WarnLeq, OptionLevel::MaxLeq};
constexpr int kLevelText[] = {t::kWarnPeak, t::kMaxPeak, t::kWarnLeq, t::kMaxLeq};
constexpr OptionCheck kChecks[] = {OptionCheck::KalStart, OptionCheck::Headroom,
                                   OptionCheck::KalEnd, OptionCheck::EndDirect};
constexpr int kCheckText[] = {t::kCheckCalTime, t::kCheckHeadroom, t::kCalAfter, t::kEndDirect};

// Gives the slot in combos_, which follows the order of kOptionLists. A list not found there falls
// back to slot 0, the first list's combo box.
int indexOf(OptionList list) {
    for (size_t i = 0; i < std::size(kOptionLists); ++i)
        if (kOptionLists[i] == list) return static_cast<int>(i);
    return 0;
}

QString escaped(const QString& s) {
    return s.toHtmlEscaped();
}

// The file dialogs of the program: filters from the text table.
QString askOpen(QWidget* parent, const QString& folder) {
    // The text table holds a filter as name, bar, pattern. Replacing the bar and adding the
    // closing bracket turns Name|*.sup into Name (*.sup), the form Qt expects, and ";;" separates
    // the two filters.
    return QFileDialog::getOpenFileName(
        parent, GetText(t::kLoadTitle), folder,
        GetText(t::kUserPresetFilter).replace(QLatin1Char('|'), QStringLiteral(" (")) +
            QStringLiteral(");;") +
            GetText(t::kSuppliedFilter).replace(QLatin1Char('|'), QStringLiteral(" (")) +
            QLatin1Char(')'));
}

QString askSave(QWidget* parent, const QString& folder) {
    // A dialog object is used because the static getSaveFileName has no parameter for a default
    // suffix. With it, a name typed without an extension gets .sup. Cancelling gives an empty
    // string, as in askOpen.
    QFileDialog d(parent, GetText(t::kSaveTitle), folder,
                  GetText(t::kUserPresetFilter).replace(QLatin1Char('|'), QStringLiteral(" (")) +
                      QLatin1Char(')'));
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setDefaultSuffix(QStringLiteral("sup"));
    return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().front()
                                                                         : QString();
}

}  // namespace

TOptionenMessung::TOptionenMessung(OptionenMessungModel& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    setObjectName(QStringLiteral("OptionenMessung"));
    setWindowTitle(GetText(t::kCaption));
    setPalette(DialogPalette(palette(), CurrentLayout()));
    setAutoFillBackground(true);
    setFont(DisplayFont(9));
    // loadFile and saveFile reach the file dialogs only through these two members, and treat an
    // unset one like a cancelled dialog.
    chooseLoad_ = [this](const QString& folder) { return askOpen(this, folder); };
    chooseSave_ = [this](const QString& folder) { return askSave(this, folder); };

    tabs_ = new LayoutTabWidget(this);
    // The pages carry the layout's background: the tab pane alone would
    // leave the layout's text on the style's light page.
    for (auto [page, textId] : {std::pair{buildPresetPage(), t::kTabPresets},
                                std::pair{buildEditorPage(), t::kTabEditor}}) {
        page->setAutoFillBackground(true);
        tabs_->addTab(page, GetText(textId));
    }
    tabs_->setCurrentIndex(0);

    apply_ = new PadButton(GetText(t::kApply), this);
    apply_->setObjectName(QStringLiteral("Apply"));
    cancel_ = new PadButton(GetText(t::kCancel), this);
    cancel_->setObjectName(QStringLiteral("Cancel"));
    for (PadButton* b : {apply_, cancel_}) {
        // Without focus of their own the buttons leave the keyboard focus in the field being
        // edited when they are clicked.
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(b->preferredWidth(), kButtonHeight);
    }
    // Edits have reached the model as they were made, so nothing is collected here. Cancel goes
    // through this class's own reject, which tells the model.
    connect(apply_, &PadButton::clicked, this, &QDialog::accept);
    connect(cancel_, &PadButton::clicked, this, &TOptionenMessung::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addWidget(apply_);
    auto* all = new QVBoxLayout(this);
    all->addWidget(tabs_, 1);
    all->addLayout(buttons);

    // Both calls need the widgets of both pages: showEditor also refreshes the information label
    // on the preset page.
    fillPresetList();
    showEditor();
    resize(760, 560);
}

QWidget* TOptionenMessung::buildPresetPage() {
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(GetText(t::kSelectPreset), page));
    list_ = new QListWidget(page);
    list_->setObjectName(QStringLiteral("lbPresets"));
    // The row is -1 when the list has no current entry, and the model is given that value as well.
    // fillPresetList blocks this signal while it rebuilds the list.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int r) {
        model_.selectRow(r);
        showPresetInfo();
    });
    left->addWidget(list_, 1);
    row->addLayout(left, 1);
    info_ = new QLabel(page);
    info_->setObjectName(QStringLiteral("lInfo"));
    // The label reads its text as HTML, so showPresetInfo has to escape what comes from the model.
    info_->setTextFormat(Qt::RichText);
    info_->setWordWrap(true);
    info_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    info_->setMinimumWidth(300);
    row->addWidget(info_, 1);
    return page;
}

QWidget* TOptionenMessung::buildEditorPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    // Makes the combo box for one list and files it in combos_. Each entry of kOptionLists needs
    // one such call, because showEditor goes through that whole array and uses the boxes
    // unchecked.
    auto makeCombo = [&](OptionList list, QWidget* parent) {
        auto* c = new QComboBox(parent);
        // The box is filled before it is connected, since adding the first item moves the index
        // from -1 to 0 and would be taken for a choice. The model gets the position in
        // Choices(list), so the items must stay in that order.
        for (const OptionChoice& o : Choices(list))
            c->addItem(GetText(o.textId), o.value);
        connect(c, &QComboBox::currentIndexChanged, this, [this, list](int i) {
            if (showing_) return;
            model_.setChoice(list, i);
            showEditor();  // the monitoring captions name the periods
        });
        combos_[indexOf(list)] = c;
        return c;
    };

    auto* limits = new QGroupBox(GetText(t::kLimits), page);
    auto* lg = new QFormLayout(limits);
    for (size_t i = 0; i < std::size(kLevels); ++i) {
        const OptionLevel level = kLevels[i];
        auto* s = new QSpinBox(limits);
        const LevelRange r = LevelRangeOf(level);
        // Set before the connection below: a lower bound above 0 moves the box's initial value,
        // and that must not be written to the model.
        s->setRange(r.lo, r.hi);
        s->setSuffix(QStringLiteral(" dB"));
        connect(s, &QSpinBox::valueChanged, this, [this, level](int v) {
            if (!showing_) model_.setLevel(level, v);
        });
        spins_[i] = s;
        lg->addRow(GetText(kLevelText[i]), s);
    }
    lg->addRow(GetText(t::kDecimals), makeCombo(OptionList::Decimals, limits));
    grid->addWidget(limits, 0, 0);

    auto* peak = new QGroupBox(GetText(t::kPeakSetup), page);
    auto* pg = new QFormLayout(peak);
    pg->addRow(GetText(t::kWeighting), makeCombo(OptionList::PeakFilter, peak));
    pg->addRow(GetText(t::kAveraging), makeCombo(OptionList::PeakAveraging, peak));
    grid->addWidget(peak, 0, 1);

    auto* leq = new QGroupBox(GetText(t::kLeqSetup), page);
    auto* qg = new QFormLayout(leq);
    qg->addRow(GetText(t::kShortAveraging), makeCombo(OptionList::ShortPeriod, leq));
    qg->addRow(GetText(t::kLeqAveraging), makeCombo(OptionList::LeqPeriod, leq));
    qg->addRow(GetText(t::kWeighting), makeCombo(OptionList::LeqFilter, leq));
    grid->addWidget(leq, 1, 1);

    auto* checks = new QGroupBox(GetText(t::kChecks), page);
    auto* cg = new QVBoxLayout(checks);
    for (size_t i = 0; i < std::size(kChecks); ++i) {
        const OptionCheck c = kChecks[i];
        auto* b = new QCheckBox(GetText(kCheckText[i]), checks);
        // toggled also fires when showEditor calls setChecked, hence the test of showing_.
        connect(b, &QCheckBox::toggled, this, [this, c](bool on) {
            if (showing_) return;
            model_.setCheck(c, on);
            showEditor();  // the check after the measurement rules out ending directly
        });
        checks_[i] = b;
        cg->addWidget(b);
    }
    grid->addWidget(checks, 1, 0);

    auto* monitor = new QGroupBox(GetText(t::kMonitored), page);
    auto* mg = new QVBoxLayout(monitor);
    for (int i = 0; i < 3; ++i) {
        auto* b = new QCheckBox(monitor);
        // The new state is ignored because the model flips its own. If the user unticks the only
        // watched limit, the model keeps it and showEditor ticks the box again; showing_ stops
        // that second signal from flipping the model once more.
        connect(b, &QCheckBox::toggled, this, [this, i](bool) {
            if (showing_) return;
            model_.toggleMonitored(i);
            showEditor();  // the last watched limit cannot be switched off
        });
        monitor_[i] = b;
        mg->addWidget(b);
    }
    grid->addWidget(monitor, 2, 0);

    auto* info = new QGroupBox(GetText(t::kInformation), page);
    auto* ig = new QVBoxLayout(info);
    description_ = new QLineEdit(info);
    description_->setObjectName(QStringLiteral("eInfo"));
    // textEdited comes only from typing, not from setText, so this handler needs no test of
    // showing_.
    connect(description_, &QLineEdit::textEdited, this,
            [this](const QString& s) { model_.setDescription(s); });
    ig->addWidget(description_);
    auto* files = new QHBoxLayout;
    files->addWidget(new QLabel(GetText(t::kFile) + QLatin1Char(':'), info));
    load_ = new PadButton(GetText(t::kLoad), info);
    load_->setObjectName(QStringLiteral("Load"));
    save_ = new PadButton(GetText(t::kSave), info);
    save_->setObjectName(QStringLiteral("Save"));
    for (PadButton* b : {load_, save_}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(b->preferredWidth(), kButtonHeight);
        files->addWidget(b);
    }
    files->addStretch();
    ig->addLayout(files);
    connect(load_, &PadButton::clicked, this, &TOptionenMessung::loadFile);
    connect(save_, &PadButton::clicked, this, &TOptionenMessung::saveFile);
    grid->addWidget(info, 2, 1);
    // The empty row below the groups takes the spare height, so the groups stay together at the
    // top.
    grid->setRowStretch(3, 1);
    return page;
}

QComboBox* TOptionenMessung::combo(OptionList list) const {
    return combos_[indexOf(list)];
}

// Gives null for a level outside kLevels. showEditor passes only entries of that array and
// therefore does not test the result; checkBox works the same way with kChecks.
QSpinBox* TOptionenMessung::spin(OptionLevel level) const {
    for (size_t i = 0; i < std::size(kLevels); ++i)
        if (kLevels[i] == level) return spins_[i];
    return nullptr;
}

QCheckBox* TOptionenMessung::checkBox(OptionCheck c) const {
    for (size_t i = 0; i < std::size(kChecks); ++i)
        if (kChecks[i] == c) return checks_[i];
    return nullptr;
}

void TOptionenMessung::fillPresetList() {
    // setCurrentRow would otherwise emit currentRowChanged and hand the model its own row back as
    // a new selection. As the handler does not run, showPresetInfo is called directly at the end.
    const QSignalBlocker block(list_);
    list_->clear();
    for (const auto& item : model_.presetItems())
        list_->addItem(item.text);
    list_->setCurrentRow(model_.selectedRow());
    showPresetInfo();
}

void TOptionenMessung::showPresetInfo() {
    using K = PresetInfoLine::Kind;
    QString html;
    for (const PresetInfoLine& l : model_.presetInfo()) {
        switch (l.kind) {
            case K::Heading:
                html +=
                    QStringLiteral("<p style='margin-top:10px'><u>%1</u></p>").arg(escaped(l.text));
                break;
            case K::Regulation:
                html += QStringLiteral("<p><b>%1</b></p>").arg(escaped(l.text));
                break;
            case K::Quantity:
                // A quantity opens a paragraph that the next limit closes, so the model must give
                // them in pairs: "A" and "B" become one paragraph with A above B.
                html += QStringLiteral("<p style='margin-left:12px'>%1<br>").arg(escaped(l.text));
                break;
            case K::Limit:
                html += QStringLiteral("%1</p>").arg(escaped(l.text));
                break;
            case K::Note:
                html += QStringLiteral("<p align='center' style='margin-top:18px'><b>%1</b></p>")
                            .arg(escaped(l.text));
                break;
        }
    }
    info_->setText(html);
}

// Copies the model into the controls. The flag must be raised before the first setter and lowered
// after the last, and a return in between would leave the handlers deaf to the user. Handlers call
// this too, and it does not recurse, because the signals it sets off end at their test of
// showing_.
void TOptionenMessung::showEditor() {
    showing_ = true;
    for (OptionList list : kOptionLists)
        combo(list)->setCurrentIndex(model_.choiceIndex(list));
    for (OptionLevel level : kLevels)
        spin(level)->setValue(model_.level(level));
    for (OptionCheck c : kChecks) {
        checkBox(c)->setChecked(model_.check(c));
        // Whether a box can be used depends on other options, so it is asked again at each
        // refresh.
        checkBox(c)->setEnabled(model_.checkEnabled(c));
    }
    for (int i = 0; i < 3; ++i) {
        // The caption is set here and not when the box is made, because it changes with the chosen
        // periods.
        monitor_[i]->setText(model_.monitorLabel(i));
        monitor_[i]->setChecked(model_.monitored(i));
    }
    // setText moves the cursor to the end and clears the undo history, so it is skipped when the
    // text is already the same.
    if (description_->text() != model_.description()) description_->setText(model_.description());
    showing_ = false;
    showPresetInfo();
}

void TOptionenMessung::loadFile() {
    const QString name = chooseLoad_ ? chooseLoad_(model_.presetDir()) : QString();
    // After a cancelled choice or a failed load the controls are left as they are.
    if (name.isEmpty() || !model_.LoadPreset(name)) return;
    showEditor();
}

void TOptionenMessung::saveFile() {
    const QString name = chooseSave_ ? chooseSave_(model_.presetDir()) : QString();
    if (name.isEmpty()) return;
    if (!model_.SavePreset(name))
        ShowMessageWindow(GetText(textid::files::kCouldNotSave) + QStringLiteral("\r\n") + name,
                          t::kSaveTitle, textid::button::kGotIt, textid::kNone, this);
    // Runs after a failed save too, so the list shows what the model offers now, with its selected
    // row marked again.
    fillPresetList();
}

void TOptionenMessung::reject() {
    // The model is told first, so whoever receives the dialog's rejected signal finds it already
    // cancelled. Escape and closing the window also arrive here, since QDialog sends both through
    // reject.
    model_.Cancel();
    QDialog::reject();
}

void TOptionenMessung::keyPressEvent(QKeyEvent* e) {
    // Enter applies wherever the focus is; Escape cancels (QDialog).
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Handled before QDialog sees the key, which would look for a default push button instead.
        accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

}  // namespace sonvera
