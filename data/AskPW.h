#pragma once
// The password prompt for encrypted measurement files, and the provider that
// answers a load's questions with windows.

#include <QDialog>
#include <optional>

#include "data/PasswordProvider.h"

class QCheckBox;
class QLineEdit;

namespace sonvera {

class TAskPW : public QDialog {
    Q_OBJECT
  public:
    // `fileName` without folder; `langId` 1 German, 2 English.
    TAskPW(const QString& fileName, int langId, QWidget* parent = nullptr);

    QString password() const;
    QLineEdit* passwordEdit() const { return edit_; }
    QCheckBox* showPasswordBox() const { return show_; }

    // Shows the prompt at the mouse position; empty optional on Cancel.
    static std::optional<QString> Ask(const QString& fileName, int langId,
                                      QWidget* parent = nullptr);

  private:
    QLineEdit* edit_ = nullptr;
    QCheckBox* show_ = nullptr;
};

// Asks with TAskPW and message boxes. The pause after wrong passwords runs
// a local event loop, so the window keeps painting and answering.
class WindowPasswordProvider : public PasswordProvider {
  public:
    explicit WindowPasswordProvider(int langId, QWidget* parent = nullptr)
        : langId_(langId), parent_(parent) {}

    std::optional<QString> askPassword(const QString& fileName) override;
    bool confirmRetry(const QString& fileName, int wrongCount) override;
    void waitBeforeRetry(int seconds) override;
    bool confirmReset(const QString& fileName) override;
    bool confirmSaveConverted(const QString& filePath) override;
    void reportSaveFailed(const QString& filePath, const SaveResult& why) override;

  private:
    int langId_;
    QWidget* parent_;
};

// Waits `ms` milliseconds while the calling thread's event loop keeps running.
void WaitWithEvents(int ms);

}  // namespace sonvera
