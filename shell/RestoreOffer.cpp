#include "shell/RestoreOffer.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "data/RestoreBackup.h"
#include "display/TMessage.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"
#include "shell/MeasurementSession.h"

namespace sonvera {

namespace {

int language() {
    return CurrentLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
}

QString askRestoreName(const QString& suggestion, bool confirmOverwrite, QWidget* owner) {
    QFileDialog::Options options;
    if (!confirmOverwrite) options |= QFileDialog::DontConfirmOverwrite;
    return QFileDialog::getSaveFileName(owner, GetText(textid::restore::kTitle), suggestion,
                                        QStringLiteral("Sonvera Protokoll (*.SVM *.svm)"), nullptr,
                                        options);
}

}  // namespace

RestoreOfferResult OfferRestore(const QString& folder, const QString& userPfad,
                                bool confirmOverwrite, QWidget* owner) {
    using namespace textid::restore;
    RestoreOfferResult result;
    TRestoreBackup r;
    r.SelectFolder(folder);
    const int lang = language();
    const QString info =
        r.InfoText(lang) + QStringLiteral("\r\n\r\n") + QDir::toNativeSeparators(folder);
    if (!r.canRestore()) {
        ShowMessageWindow(info, kTitle, kOk, textid::kNone, owner);
        return result;
    }
    result.offered = true;
    if (ShowMessageWindow(info, kTitle, kOk, textid::button::kCancel, owner) != msgresult::kLeft)
        return result;

    QString suggestion = r.SuggestedFile();
    if (suggestion.isEmpty()) suggestion = AutoFileName(userPfad, r.content().header.theData.start);
    QString name = askRestoreName(suggestion, confirmOverwrite, owner);
    if (name.isEmpty()) return result;
    if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".svm");
    // The dialog has asked before an existing file is replaced; a finished,
    // read-only measurement is refused by the save all the same.
    result.saved = r.Restore(name, lang, ExistingFile::Replace);
    if (!result.saved) {
        QString msg = GetText(textid::files::kCouldNotSaveAs, lang);
        msg.replace(QStringLiteral("%s"), name + QStringLiteral(" (%1)").arg(result.saved.error));
        ShowMessageWindow(msg, textid::files::kCouldNotSave, kOk, textid::kNone, owner);
        return result;
    }
    result.file = r.restoredFile();
    QString done = GetText(kRestoredAs, lang);
    done.replace(QStringLiteral("%s"), QDir::toNativeSeparators(result.file));
    ShowMessageWindow(done, kCaption, kOk, textid::kNone, owner);
    return result;
}

}  // namespace sonvera
