#include "shell/WebRemote.h"

#include "calibration/GetKorrModel.h"
#include "calibration/KalibrierungModel.h"

namespace sonvera {

void QueuedWebCommands::remote(const WebRemoteCommand& command) noexcept {
    try {
        QMetaObject::invokeMethod(
            this,
            [this, command] {
                if (handler_) handler_(command);
            },
            Qt::QueuedConnection);
    } catch (...) {
        // Out of memory: the command is lost, the browser may send it again.
    }
}

WebWizardMessage WizardMessageFor(const WebRemoteCommand& c) {
    using T = WebWizardMessage::Target;
    switch (c.action) {
        case WebAction::KalNext:
            return {T::Calibration, calremote::kRightButton, 0};
        case WebAction::KalCancel:
            return {T::Calibration, calremote::kCancel, 0};
        case WebAction::KalRepeat:
            return {T::Calibration, calremote::kMiddleButton, 0};
        case WebAction::KorNext:
            return {T::Correction, korrremote::kNext, 0};
        case WebAction::KorCancel:
            return {T::Correction, korrremote::kCancel, 0};
        case WebAction::KorRepeat:
            return {T::Correction, korrremote::kMiddle, 0};
        case WebAction::KorVolumePlus:
            return {T::Correction, korrremote::kLevel, 1};
        case WebAction::KorVolumeMinus:
            return {T::Correction, korrremote::kLevel, 0};
        case WebAction::AbsVolume:
            return {T::Correction, korrremote::kLevel, c.arg};
        case WebAction::NoiseOn:
            return {T::Correction, korrremote::kNoise, 1};
        case WebAction::NoiseOff:
            return {T::Correction, korrremote::kNoise, 0};
        case WebAction::None:
        case WebAction::StartPink:
        case WebAction::StopPink:
        case WebAction::PeakReset:
            break;
    }
    return {T::Window, 0, 0};
}

}  // namespace sonvera
