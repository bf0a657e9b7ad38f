/*
 * Builds the texts of the web display from a WebDisplayState passed in by the caller, and turns
 * remote commands into actions without carrying them out. CommandFromPath strips the path, then
 * AnswerCommand compares the command with the GET words and kRemoteWords and fills in a reply or
 * an action. StatusLine is the reply to GETSTATUS, a line of fields known by position. RefusalPage
 * and ServerInfoLines do not take part in this and need only their arguments and fixed texts.
 */
#include "network/WebProtocol.h"

#include <QLocale>
#include <array>

#include "engine/TDateTime.h"
#include "network/WebSessions.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace {

// A word of the remote-control table, its action and the state it needs.
enum class Condition { Idle, PinkPlaying, IdleOrPink, Calibration, Correction };
struct RemoteWord {
    const char* word;
    WebAction action;
    Condition condition;
    int arg;
};
// Matched in this order by the beginning of the command.
constexpr std::array kRemoteWords{
    RemoteWord{"STARTPINK", WebAction::StartPink, Condition::Idle, 0},
    RemoteWord{"STOPPINK", WebAction::StopPink, Condition::PinkPlaying, 0},
    RemoteWord{"PEAKRESET", WebAction::PeakReset, Condition::IdleOrPink, 0},
    RemoteWord{"KALNEXT", WebAction::KalNext, Condition::Calibration, 0},
    RemoteWord{"KALCANCEL", WebAction::KalCancel, Condition::Calibration, 0},
    RemoteWord{"KALREPEAT", WebAction::KalRepeat, Condition::Calibration, 0},
    RemoteWord{"KORNEXT", WebAction::KorNext, Condition::Correction, 0},
    RemoteWord{"KORCANCEL", WebAction::KorCancel, Condition::Correction, 0},
    RemoteWord{"KORVPLUS", WebAction::KorVolumePlus, Condition::Correction, 1},
    RemoteWord{"KORVMINUS", WebAction::KorVolumeMinus, Condition::Correction, 0},
    RemoteWord{"INOISEON", WebAction::NoiseOn, Condition::Correction, 1},
    RemoteWord{"INOISEOFF", WebAction::NoiseOff, Condition::Correction, 0},
    RemoteWord{"KORREPEAT", WebAction::KorRepeat, Condition::Correction, 0},
    RemoteWord{"ABSVOL", WebAction::AbsVolume, Condition::Correction, 0},
};

// The first three conditions look only at statusMessung, the last two only at the open and
// ipEnabled flags of their own part, whatever statusMessung says.
bool holds(Condition c, const WebDisplayState& s) {
    switch (c) {
        case Condition::Idle:
            return s.statusMessung == 1;
        case Condition::PinkPlaying:
            return s.statusMessung == 4;
        case Condition::IdleOrPink:
            return s.statusMessung == 1 || s.statusMessung == 4;
        case Condition::Calibration:
            return s.kal.open && s.kal.ipEnabled;
        case Condition::Correction:
            return s.korr.open && s.korr.ipEnabled;
    }
    return false;
}

bool startsWith(const QString& command, const char* word) {
    return command.startsWith(QLatin1String(word), Qt::CaseInsensitive);
}

// The field number: the command's last character, 0 when it is no digit.
int fieldNumber(const QString& command) {
    // GETWERT/3 gives 3. Only one character is read, so GETWERT12 gives 2.
    if (command.isEmpty() || !command.back().isDigit()) return 0;
    return command.back().digitValue();
}

QString fieldReply(const std::array<QString, 8>& fields, int n, const char* invalid) {
    // fieldNumber gives 0..9 and there are 8 fields, so 8 and 9 end in the invalid text, such as
    // "Invalid Wert Request: 8".
    if (n >= 0 && n < int(fields.size())) return fields[size_t(n)];
    return QLatin1String(invalid) + QString::number(n);
}

}  // namespace

QString CommandFromPath(const QString& path) {
    QString c = path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
    // /js/GETSTATUS and /GETSTATUS give the same command; the prefix is removed once.
    if (c.startsWith(QLatin1String("js/"), Qt::CaseInsensitive)) c = c.mid(3);
    return c;
}

CommandAnswer AnswerCommand(const QString& command, const WebDisplayState& s) {
    CommandAnswer a;
    if (startsWith(command, "GETWERT")) {
        a.reply = fieldReply(s.aFeldWert, fieldNumber(command), "Invalid Wert Request: ");
        return a;
    }
    if (startsWith(command, "GETLABEL")) {
        a.reply = fieldReply(s.aFeldLabel, fieldNumber(command), "Invalid Label Request: ");
        return a;
    }
    // The remote words before GETHEADER keep the table's order of matching;
    // none of them begins like another word of the table.
    for (const RemoteWord& w : kRemoteWords) {
        if (!startsWith(command, w.word)) continue;
        // Set before any check, so a remote word is reported as one even when its number is bad or
        // the state does not allow it.
        a.remote = true;
        int arg = w.arg;
        if (w.action == WebAction::AbsVolume) {
            // Two digits after the word and one separator: "ABSVOL/25".
            bool ok = false;
            // ABSVOL/5 gives 5 and ABSVOL/250 gives 25, as at most two characters are read. A
            // missing or negative number sets failed, and this is decided before the state is
            // looked at.
            arg = command.mid(7, 2).toInt(&ok);
            if (!ok || arg < 0) {
                a.failed = true;
                return a;
            }
        }
        // In the wrong state the command is dropped without an error: a.command keeps its initial
        // value and failed is not set.
        if (holds(w.condition, s)) a.command = {w.action, arg};
        return a;
    }
    if (startsWith(command, "GETHEADER")) {
        a.reply = s.header;
        return a;
    }
    // GETSTATUS must match in full, unlike the words above; an unknown command leaves the reply as
    // it was created.
    if (command.compare(QLatin1String("GETSTATUS"), Qt::CaseInsensitive) == 0)
        a.reply = StatusLine(s);
    return a;
}

QString StatusLine(const WebDisplayState& s) {
    QStringList parts;
    auto add = [&parts](long long v) { parts << QString::number(v); };
    // The order of the fields is the format: they carry no names, so a new field in the middle
    // shifts all later ones.
    for (int v : s.aStatusWert)
        add(v);
    add(s.statusMessung);
    for (int v : s.aStatusColor)
        add(v);
    for (int v : s.aStatusLabel)
        add(v);
    add(s.blockCount);
    add(s.statusInfo);
    // In state 3 kalStatus is added, then the values of an open kal or else those of calLog; with
    // neither, kalStatus ends the line.
    if (s.statusMessung == 3) {
        add(s.kalStatus);
        if (s.kal.open) {
            add(s.kal.crest10);
            add(s.kal.maxDb);
            add(s.kal.progress);
            add(s.kal.micId);
            if (s.kalStatus == 4) parts << s.kal.infoText;
        } else if (s.calLog.present) {
            add(s.calLog.average);
            add(s.calLog.warnPeak);
            add(s.calLog.count);
            add(s.calLog.offDif100);
        }
    }
    if (s.statusMessung == 5 && s.korr.open) parts << s.korr.webString;
    const QString line = parts.join(QLatin1Char(';'));
    return QString::number(line.size()) + QLatin1Char(';') + line;
}

QString RefusalPage(int maxClients, int langId) {
    const QString n = QString::number(maxClients);
    const QString text =
        langId == 1 ? QStringLiteral(
                          "<h2>Leider ist keine Anzeige möglich</h2><br>Zuviele "
                          "Clientverbindungen. Diese <b>Sonvera</b>\r\nVersion unterstützt nur ") +
                          n + QStringLiteral(" gleichzeitig aktive Clients.")
                    : QStringLiteral(
                          "<h2>SORRY - No Display Possible</h2><br>There are too many clients "
                          "connected.<br>This version of <b>Sonvera</b> supports only ") +
                          n + QStringLiteral(" clients at a time.");
    return QStringLiteral(
               "<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Sonvera "
               "webinterface 1.0</title></head><body><div align=\"center\">") +
           text + QStringLiteral("</div></body></html>");
}

QStringList ServerInfoLines(bool serverOn, const QStringList& addresses, int port,
                            const std::vector<TWebSession>& sessions, int langId) {
    // Being switched off and having no address to listen on give the same single line.
    if (!serverOn || addresses.isEmpty()) return {GetText(textid::web::kServerDisabled, langId)};
    QStringList lines;
    lines << GetText(addresses.size() == 1 ? textid::web::kMyAddress : textid::web::kMyAddresses,
                     langId);
    // 80 is the default port of HTTP, so a browser needs no port in the address.
    for (const QString& a : addresses)
        lines << (port == 80 ? a : a + QLatin1Char(':') + QString::number(port));
    // The empty line is added even when no client list follows.
    lines << QString();
    if (!sessions.empty()) {
        lines << GetText(textid::web::kClientsConnected, langId);
        for (const TWebSession& s : sessions) {
            const CivilTime t = DecodeDateTime(s.connected);
            // Zeros pad all parts but the year to two digits: hour 9 and minute 5 give 09:05.
            const QString when = QStringLiteral("%1.%2.%3 %4:%5:%6")
                                     .arg(t.day, 2, 10, QLatin1Char('0'))
                                     .arg(t.month, 2, 10, QLatin1Char('0'))
                                     .arg(t.year)
                                     .arg(t.hour, 2, 10, QLatin1Char('0'))
                                     .arg(t.minute, 2, 10, QLatin1Char('0'))
                                     .arg(t.second, 2, 10, QLatin1Char('0'));
            lines << s.ipAddress + QStringLiteral(" (") + when + QStringLiteral(" )");
        }
    }
    return lines;
}

}  // namespace sonvera
