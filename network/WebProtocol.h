#pragma once
// The text protocol of the web display: the command words a browser posts,
// their replies from the display state, the status line, the remote actions
// they ask for, and the fixed pages and information lines of the server.
// Pure functions: the server calls them on its request threads with a copy
// of the display state.

#include <QString>
#include <QStringList>
#include <vector>

#include "engine/TDateTime.h"
#include "network/WebState.h"

namespace sonvera {

struct TWebSession;

// What a command asks the user-interface thread to do.
enum class WebAction {
    None,
    StartPink,
    StopPink,
    PeakReset,
    KalNext,
    KalCancel,
    KalRepeat,
    KorNext,
    KorCancel,
    KorVolumePlus,
    KorVolumeMinus,
    NoiseOn,
    NoiseOff,
    KorRepeat,
    AbsVolume,  // arg: 0 one step down, 1 one step up, v > 1: -v dB
};

struct WebRemoteCommand {
    WebAction action = WebAction::None;
    int arg = 0;
};

struct CommandAnswer {
    QString reply;             // empty: "---" is sent
    bool failed = false;       // the command could not be read: nothing is sent
    bool remote = false;       // a remote-control word (needs an approved session)
    WebRemoteCommand command;  // action None when its condition does not hold
};

// The command of a POST: the path without its leading "/" and a following "js/".
QString CommandFromPath(const QString& path);
// Answers one command word against the display state.
CommandAnswer AnswerCommand(const QString& command, const WebDisplayState& s);
// The status line of GETSTATUS, prefixed with its own length and ";".
QString StatusLine(const WebDisplayState& s);

// The page a client beyond the admission limit gets (language 1 German, 2 English).
QString RefusalPage(int maxClients, int langId);

// The server information lines of the main window: the addresses (with
// ":port" unless the port is 80), an empty line, and the connected clients;
// text 363 when the server is off.
QStringList ServerInfoLines(bool serverOn, const QStringList& addresses, int port,
                            const std::vector<TWebSession>& sessions, int langId);

}  // namespace sonvera
