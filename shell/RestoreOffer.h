#pragma once
// The offer to restore an interrupted measurement, shown at start-up when the
// previous run left a backup behind (and from the menu). A thin window over
// TRestoreBackup: the message window shows what the backup holds and asks;
// "Okay" asks where to save (the measurement's own file is suggested while it
// is still free), saves the restored measurement and tells its name. The
// backup folder stays as it is, for a later restore.

#include <QString>

#include "presets/SafeSave.h"

class QWidget;

namespace sonvera {

struct RestoreOfferResult {
    bool offered = false;  // the backup could be restored and the operator was asked
    QString file;          // the restored measurement file; empty when none was saved
    SaveResult saved;      // why the save failed, when it was tried
};

// `userPfad` is where a new name is suggested when the measurement's own file
// is taken; `confirmOverwrite` as the save dialog's setting.
RestoreOfferResult OfferRestore(const QString& folder, const QString& userPfad,
                                bool confirmOverwrite, QWidget* owner);

}  // namespace sonvera
