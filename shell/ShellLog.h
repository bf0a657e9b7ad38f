#pragma once
// The category of the shell's log lines ("sonvera.shell"): the steps of the
// program's life (start-up done, close requested and carried out), the trace
// of a session for support and what tests of the whole program wait for, and
// the files of the program that could not be read or written.

#include <QLoggingCategory>

namespace sonvera {

Q_DECLARE_LOGGING_CATEGORY(lcShell)

}  // namespace sonvera
