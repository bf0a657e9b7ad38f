/*
 * Keeps one text for the whole process behind a mutex, and posts the repaint notice only after
 * releasing it, so a receiver can call GetInfoText().
 */
#include "display/InfoText.h"

#include <mutex>

#include "engine/NotifySink.h"

namespace sonvera {

namespace {
std::mutex gMutex;
QString gText;
}  // namespace

void SetInfoText(const QString& text, NotifySink* sink) {
    {
        std::lock_guard lock(gMutex);
        if (text == gText) return;
        gText = text;
    }
    if (sink) sink->post(NotifyCode::InfoAreaRepaint, 0);
}

QString GetInfoText() {
    std::lock_guard lock(gMutex);
    return gText;
}

}  // namespace sonvera
