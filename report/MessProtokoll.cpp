/*
 * A three-page dialog edits the descriptive fields of a measurement report and can take them over
 * from another measurement file. The texts live twice, in model_ and in the editors registered in
 * lines_ and memos_, and fromModel and toModel copy between the two. Typed text reaches the model
 * only through toModel, so Apply, reset, import and data() run it before they use the model; reset
 * and import then run fromModel to show the result. The import page keeps its selection and choice
 * directly in the model and redraws through refreshImport.
 */
#include "report/MessProtokoll.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <span>

#include "display/DrawPrimitives.h"
#include "display/MemoStyle.h"
#include "display/PadButton.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace t = textid::reportdata;
using F = ReportField;

namespace {
constexpr int kButtonHeight = 34;

// The fields of a page in the order they are shown (postcode and town share
// a row).
const F kEventFields[] = {F::Veranstaltung, F::Veranstalter, F::LocationText, F::Adresse,
                          F::PLZ,           F::Zeitraum,     F::HinweisText};
const F kPaFields[] = {F::MessFirma, F::Unterzeichner, F::PAKontakt, F::PATeam, F::PAText};

// The switch has no default, so a compiler can warn when a new field lacks a name. Ort needs its
// own case although it is not in kEventFields, because buildPage creates its editor in the row of
// PLZ.
const char* fieldObjectName(F f) {
    switch (f) {
        case F::Veranstaltung:
            return "edVAName";
        case F::Veranstalter:
            return "edVeranstalter";
        case F::LocationText:
            return "mVAOrt";
        case F::Adresse:
            return "edVAAnschrift";
        case F::PLZ:
            return "edVAPLZ";
        case F::Ort:
            return "edVAOrt";
        case F::Zeitraum:
            return "edVAZeit";
        case F::HinweisText:
            return "mHinweise";
        case F::MessFirma:
            return "edMessFA";
        case F::Unterzeichner:
            return "edUnterzeichnung";
        case F::PAKontakt:
            return "edPATel";
        case F::PATeam:
            return "edPATeam";
        case F::PAText:
            return "mPAInfo";
        case F::Count:
            break;
    }
    return "";
}
}  // namespace

TMessProtokollEingabe::TMessProtokollEingabe(PasswordProvider* prompts, QWidget* parent)
    : QDialog(parent), prompts_(prompts) {
    setObjectName(QStringLiteral("MessProtokollEingabe"));
    setWindowTitle(GetText(t::kCaption));
    const int layout = CurrentLayout();
    QPalette pal = DialogPalette(palette(), layout);
    pal.setColor(QPalette::Button, RoleColor(layout, ColorRole::DialogBackground));
    pal.setColor(QPalette::ButtonText, RoleColor(layout, ColorRole::Text));
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(DisplayFont(9));

    auto* all = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    // The tabs must be added in the order of the ReportPage values: page() and setPage() cast
    // between tab index and enum without a lookup.
    tabs_->addTab(buildPage(ReportPage::Event), GetText(t::kEventPage));
    tabs_->addTab(buildPage(ReportPage::Pa), GetText(t::kPaPage));
    tabs_->addTab(buildPage(ReportPage::Import), GetText(t::kImportPage));
    all->addWidget(tabs_, 1);

    auto* bold = new QLabel(GetText(t::kBoldRequired), this);
    cancel_ = new PadButton(GetText(textid::button::kCancel), this);
    cancel_->setObjectName(QStringLiteral("pbCancel"));
    clear_ = new PadButton(GetText(textid::button::kReset), this);
    clear_->setObjectName(QStringLiteral("pbClear"));
    ok_ = new PadButton(GetText(textid::button::kApply), this);
    ok_->setObjectName(QStringLiteral("pbOk"));
    for (PadButton* b : {cancel_, clear_, ok_}) {
        // Without focus on the buttons, a click leaves the focus in the field being edited, and
        // Tab runs through the fields only.
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(b->preferredWidth(), kButtonHeight);
        QSizePolicy keep = b->sizePolicy();
        // clear_ is hidden on pages that offer no reset; keeping its space stops the neighbouring
        // buttons from moving.
        keep.setRetainSizeWhenHidden(true);
        b->setSizePolicy(keep);
    }
    connect(cancel_, &PadButton::clicked, this, &QDialog::reject);
    connect(ok_, &PadButton::clicked, this, [this] {
        toModel();
        accept();
    });
    connect(clear_, &PadButton::clicked, this, [this] {
        // All editors are stored first because fromModel rewrites every page. Without this,
        // resetting one page would also drop text just typed on another.
        toModel();
        model_.reset(page());
        fromModel();
    });
    // Connected only now because adding the first tab already emits currentChanged, at a time when
    // clear_ does not exist yet.
    connect(tabs_, &QTabWidget::currentChanged, this,
            [this] { clear_->setVisible(MessProtokollModel::resetOffered(page())); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bold, 1);
    buttons->addWidget(cancel_);
    buttons->addWidget(clear_);
    buttons->addWidget(ok_);
    all->addLayout(buttons);
    resize(760, 560);
    // Needs the labels and the button that buildPage creates for the import page, so it must
    // follow the tabs.
    refreshImport();
}

// Builds one page and registers its editors in lines_ or memos_; an editor missing there would be
// skipped by fromModel and toModel. The import page returns early since it has no report fields.
QWidget* TMessProtokollEingabe::buildPage(ReportPage page) {
    auto* w = new QWidget(this);
    auto* grid = new QGridLayout(w);
    if (page == ReportPage::Import) {
        path_ = new QLabel(w);
        path_->setObjectName(QStringLiteral("importPath"));
        files_ = new QFileSystemModel(w);
        // AllDirs lists folders regardless of the name filters, so the user can still browse down
        // to the measurement files.
        files_->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
        files_->setNameFilters({QStringLiteral("*.svm"), QStringLiteral("*.SVM")});
        // Files that do not match are hidden instead of shown greyed out.
        files_->setNameFilterDisables(false);
        tree_ = new QTreeView(w);
        tree_->setObjectName(QStringLiteral("importTree"));
        tree_->setModel(files_);
        for (int c = 1; c < files_->columnCount(); ++c)
            tree_->hideColumn(c);
        tree_->header()->hide();
        // The connection must follow setModel, which gives the view a new selection model.
        connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex& i) { selectImportFile(files_->filePath(i)); });
        choice_ = new QComboBox(w);
        choice_->setObjectName(QStringLiteral("importChoice"));
        // The item order must match the ImportChoice values, since the index is cast to the enum
        // and back.
        choice_->addItems(
            {GetText(t::kChoicePa), GetText(t::kChoiceEvent), GetText(t::kChoiceAll)});
        choice_->setCurrentIndex(static_cast<int>(model_.importChoice()));
        // Connected after the items and the initial index are set; an earlier signal would call
        // refreshImport before info_ and import_ exist.
        connect(choice_, &QComboBox::currentIndexChanged, this, [this](int i) {
            model_.setImportChoice(static_cast<ImportChoice>(i));
            refreshImport();
        });
        info_ = new QLabel(w);
        info_->setObjectName(QStringLiteral("importInfo"));
        info_->setWordWrap(true);
        info_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        import_ = new PadButton(GetText(t::kStartImport), w);
        import_->setObjectName(QStringLiteral("pbImport"));
        import_->setFixedSize(import_->preferredWidth(), kButtonHeight);
        connect(import_, &PadButton::clicked, this, [this] { startImport(); });
        grid->addWidget(path_, 0, 0, 1, 2);
        grid->addWidget(tree_, 1, 0, 3, 1);
        grid->addWidget(new QLabel(GetText(t::kImportChoice), w), 1, 1);
        grid->addWidget(choice_, 2, 1);
        grid->addWidget(info_, 3, 1);
        grid->addWidget(import_, 4, 1, Qt::AlignRight);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
        return w;
    }
    int row = 0;
    // The arrays differ in length, seven and five fields, so spans give both branches one type.
    const auto fields = page == ReportPage::Event ? std::span<const F>(kEventFields)
                                                  : std::span<const F>(kPaFields);
    for (const F f : fields) {
        auto* label = new QLabel(GetText(LabelTextId(f)), w);
        label->setFont(DisplayFont(9, RequiredField(f)));
        grid->addWidget(label, row, 0, Qt::AlignTop);
        if (MultiLineField(f)) {
            auto* memo = new QPlainTextEdit(w);
            memo->setObjectName(QString::fromLatin1(fieldObjectName(f)));
            // Tab moves on to the next field instead of putting a tab character into the text.
            memo->setTabChangesFocus(true);
            memos_[f] = memo;
            grid->addWidget(memo, row, 1, 1, 2);
            grid->setRowStretch(row, 1);
        } else if (f == F::PLZ) {
            auto* plz = new QLineEdit(w);
            plz->setObjectName(QString::fromLatin1(fieldObjectName(F::PLZ)));
            plz->setMaximumWidth(90);
            auto* ort = new QLineEdit(w);
            ort->setObjectName(QString::fromLatin1(fieldObjectName(F::Ort)));
            // One row carries two fields: PLZ sits in column 1 and Ort in column 2, while the
            // other editors span both columns.
            lines_[F::PLZ] = plz;
            lines_[F::Ort] = ort;
            grid->addWidget(plz, row, 1);
            grid->addWidget(ort, row, 2);
        } else {
            auto* line = new QLineEdit(w);
            line->setObjectName(QString::fromLatin1(fieldObjectName(f)));
            lines_[f] = line;
            grid->addWidget(line, row, 1, 1, 2);
        }
        ++row;
    }
    grid->setColumnStretch(2, 1);
    return w;
}

// Returns null for a value that has no editor, such as Count.
QWidget* TMessProtokollEingabe::fieldWidget(ReportField f) const {
    if (const auto it = lines_.find(f); it != lines_.end()) return it->second;
    if (const auto it = memos_.find(f); it != memos_.end()) return it->second;
    return nullptr;
}

// Overwrites whatever is in the editors, so typed text that is still needed must go through
// toModel first.
void TMessProtokollEingabe::fromModel() {
    for (const auto& [f, e] : lines_)
        e->setText(model_.field(f));
    for (const auto& [f, m] : memos_)
        m->setPlainText(EditorText(model_.field(f)));
}

void TMessProtokollEingabe::toModel() {
    for (const auto& [f, e] : lines_)
        model_.setField(f, e->text());
    for (const auto& [f, m] : memos_)
        model_.setField(f, RecordText(m->toPlainText()));
}

void TMessProtokollEingabe::SetData(const TDaten& daten) {
    model_.SetData(daten);
    fromModel();
}

// Collects the current editor texts before returning, which is why the const method casts its
// constness away. It does so after Cancel as well, so a caller has to look at the dialog result to
// know whether the user applied the texts.
ReportData TMessProtokollEingabe::data() const {
    const_cast<TMessProtokollEingabe*>(this)->toModel();
    return model_.data();
}

// The memo setters and getters work on the editor alone; the model follows at the next toModel,
// and a SetData in between replaces the text. The at() call throws if the field was not built as a
// multi-line one.
void TMessProtokollEingabe::SetVAOrtText(const QString& s) {
    memos_.at(F::LocationText)->setPlainText(EditorText(s));
}
QString TMessProtokollEingabe::GetVAOrtText() const {
    return RecordText(memos_.at(F::LocationText)->toPlainText());
}
void TMessProtokollEingabe::SetHinweisText(const QString& s) {
    memos_.at(F::HinweisText)->setPlainText(EditorText(s));
}
QString TMessProtokollEingabe::GetHinweisText() const {
    return RecordText(memos_.at(F::HinweisText)->toPlainText());
}
void TMessProtokollEingabe::SetPaText(const QString& s) {
    memos_.at(F::PAText)->setPlainText(EditorText(s));
}
QString TMessProtokollEingabe::GetPAText() const {
    return RecordText(memos_.at(F::PAText)->toPlainText());
}

void TMessProtokollEingabe::setPage(ReportPage p) {
    tabs_->setCurrentIndex(static_cast<int>(p));
    // Set explicitly because currentChanged is not emitted when the requested page is already
    // showing.
    clear_->setVisible(MessProtokollModel::resetOffered(p));
}

ReportPage TMessProtokollEingabe::page() const {
    return static_cast<ReportPage>(tabs_->currentIndex());
}

// Opens the tree at the last file, else at its folder, else at the root. If /data/a/x.svm was
// deleted but /data/a remains, /data/a is selected; an empty lastFile leads to the root folder.
void TMessProtokollEingabe::setImportStart(const QString& rootFolder, const QString& lastFile) {
    const QModelIndex root = files_->setRootPath(rootFolder);
    tree_->setRootIndex(root);
    const QString first = QFileInfo::exists(lastFile) ? lastFile
                          : QFileInfo(QFileInfo(lastFile).path()).isDir() && !lastFile.isEmpty()
                              ? QFileInfo(lastFile).path()
                              : rootFolder;
    const QModelIndex at = files_->index(first);
    if (at.isValid()) {
        tree_->setCurrentIndex(at);
        tree_->scrollTo(at);
        tree_->expand(at);
    }
    // Selecting the tree row already reports the path through currentChanged, but not when the
    // index is invalid or was current before, so the model is told here in any case.
    selectImportFile(first);
}

void TMessProtokollEingabe::selectImportFile(const QString& path) {
    model_.selectFile(path);
    refreshImport();
}

void TMessProtokollEingabe::startImport() {
    // Keeps typed text in fields the import does not replace, because fromModel below reloads all
    // of them.
    toModel();
    const ReportPage shown = model_.startImport(prompts_);
    // The import page as result means there is nothing new to show, so the editors and the page
    // stay as they are.
    if (shown == ReportPage::Import) return;
    fromModel();
    setPage(shown);
}

void TMessProtokollEingabe::refreshImport() {
    path_->setText(model_.selectedFile());
    info_->setText(model_.importInfo().isEmpty() ? GetText(t::kSelectFile) : model_.importInfo());
    import_->setVisible(model_.importAvailable());
}

// Enter is Apply unless a memo has the focus; Escape is Cancel.
void TMessProtokollEingabe::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Line edits pass Enter on to the dialog, so it arrives here with the focus still in the
        // field.
        if (!qobject_cast<QPlainTextEdit*>(focusWidget())) {
            toModel();
            accept();
        }
        // Enter ends here even with a memo focused, so that QDialog does not trigger a default
        // button with it. Escape goes on to QDialog, which rejects.
        return;
    }
    QDialog::keyPressEvent(e);
}

}  // namespace sonvera
