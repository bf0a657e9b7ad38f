#pragma once
// Collects what is logged under sonvera.shell as a warning while it lives (Qt's
// message handler is process-wide: one at a time).

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace sonvera::test {

class ShellWarnings {
  public:
    ShellWarnings() {
        lines().clear();
        previous_ = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& at, const QString& m) {
                if (type == QtWarningMsg && qstrcmp(at.category, "sonvera.shell") == 0)
                    lines() << m;
            });
    }
    ~ShellWarnings() { qInstallMessageHandler(previous_); }
    ShellWarnings(const ShellWarnings&) = delete;
    ShellWarnings& operator=(const ShellWarnings&) = delete;
    static QStringList& lines() {
        static QStringList l;
        return l;
    }

  private:
    QtMessageHandler previous_;
};

}  // namespace sonvera::test
