#pragma once
// Reading a measurement file for a sonvera-cli command: the password from a
// password file, and one message on standard error for every way the file
// can fail to load (missing, not a regular file, damaged, encrypted, wrong
// password).

#include <QString>
#include <optional>

namespace sonvera {
class TDaten;
}

namespace sonvera::cli {

// Loads `file` completely into `d`. `passwordFile` names the file holding
// the password of an encrypted measurement (a final line break is not part
// of it). Returns 0 on success, otherwise the exit code after the message
// "sonvera-cli <command>: ..." went to standard error: 2 for a password file
// that cannot be read, 1 for a measurement that cannot be.
int LoadMeasurementFile(const char* command, const QString& file,
                        const std::optional<QString>& passwordFile, TDaten& d);

}  // namespace sonvera::cli
