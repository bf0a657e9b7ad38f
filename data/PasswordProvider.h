#pragma once
// What loading a measurement file needs from the operator: the password of an
// encrypted file, what to do after a wrong one, and whether to reset after an
// unreadable file. The desktop program answers with its windows, the command
// line from its options, tests from a script.

#include <QString>
#include <optional>

#include "presets/SafeSave.h"

namespace sonvera {

class PasswordProvider {
  public:
    virtual ~PasswordProvider() = default;

    // The password for the encrypted file `fileName` (no folder); empty
    // optional when the operator cancels.
    virtual std::optional<QString> askPassword(const QString& fileName) = 0;

    // Tells the operator that the `wrongCount`-th password (1 to 5) for
    // `fileName` was wrong. True to try again, false to cancel the load.
    virtual bool confirmRetry(const QString& fileName, int wrongCount) = 0;

    // The pause before the next prompt after several wrong passwords. A
    // window keeps its event loop running meanwhile; it never sleeps on the
    // user-interface thread.
    virtual void waitBeforeRetry(int seconds) = 0;

    // The file `fileName` holds no measurement this program can read. True
    // resets the record and counts the load as done; false fails it.
    virtual bool confirmReset(const QString& fileName) {
        (void)fileName;
        return false;
    }

    // The file `filePath` was of an older version and has been read in full.
    // True writes it back at once in the current version, unencrypted.
    virtual bool confirmSaveConverted(const QString& filePath) {
        (void)filePath;
        return false;
    }
    // That write failed; `why` tells the system's reason.
    virtual void reportSaveFailed(const QString& filePath, const SaveResult& why) {
        (void)filePath;
        (void)why;
    }
};

}  // namespace sonvera
