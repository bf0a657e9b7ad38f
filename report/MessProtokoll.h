#pragma once
// TMessProtokollEingabe: the modal report data window. Three pages (event,
// PA system and operator, take-over from a file); the fields edit a copy
// (MessProtokollModel) that the caller writes back on Apply.

#include <QDialog>
#include <map>

#include "report/MessProtokollModel.h"

class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QTreeView;

namespace sonvera {

class PadButton;
class PasswordProvider;

class TMessProtokollEingabe : public QDialog {
    Q_OBJECT
  public:
    // `prompts` answers the password question of a protected file (not owned).
    TMessProtokollEingabe(PasswordProvider* prompts, QWidget* parent = nullptr);

    void SetData(const TDaten& daten);
    // The entered data, as the record keeps them.
    ReportData data() const;
    void SetVAOrtText(const QString& s);
    QString GetVAOrtText() const;
    void SetHinweisText(const QString& s);
    QString GetHinweisText() const;
    void SetPaText(const QString& s);
    QString GetPAText() const;

    // The event (0) or PA (1) page; the import page is not remembered.
    void setPage(ReportPage page);
    ReportPage page() const;
    // Where the file tree starts, and the file selected in it at first.
    void setImportStart(const QString& rootFolder, const QString& lastFile);
    // Selects a file (or folder) for the take-over, as a click in the tree.
    void selectImportFile(const QString& path);
    void startImport();

    const MessProtokollModel& model() const { return model_; }
    QWidget* fieldWidget(ReportField f) const;
    QLabel* importInfo() const { return info_; }
    PadButton* importButton() const { return import_; }
    QComboBox* importChoice() const { return choice_; }
    PadButton* pbOk() const { return ok_; }
    PadButton* pbCancel() const { return cancel_; }
    PadButton* pbClear() const { return clear_; }

  protected:
    void keyPressEvent(QKeyEvent* e) override;

  private:
    QWidget* buildPage(ReportPage page);
    void fromModel();
    void toModel();
    void refreshImport();

    MessProtokollModel model_;
    PasswordProvider* prompts_;
    QTabWidget* tabs_ = nullptr;
    std::map<ReportField, QLineEdit*> lines_;
    std::map<ReportField, QPlainTextEdit*> memos_;
    QFileSystemModel* files_ = nullptr;
    QTreeView* tree_ = nullptr;
    QLabel* path_ = nullptr;
    QLabel* info_ = nullptr;
    QComboBox* choice_ = nullptr;
    PadButton* import_ = nullptr;
    PadButton* ok_ = nullptr;
    PadButton* cancel_ = nullptr;
    PadButton* clear_ = nullptr;
};

}  // namespace sonvera
