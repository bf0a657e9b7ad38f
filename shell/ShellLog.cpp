/*
 * Defines the shell's log category; without filter rules, only warnings and worse appear.
 */
#include "shell/ShellLog.h"

namespace sonvera {

Q_LOGGING_CATEGORY(lcShell, "sonvera.shell", QtWarningMsg)

}  // namespace sonvera
