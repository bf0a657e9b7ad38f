/*
 * Holds an audio choice while it is edited, as positions in the lists of three drivers. Prepare()
 * comes first: it fills the lists from lister_ and looks up the stored names and numbers in them;
 * the setters then clamp what the dialog passes, and Result() turns positions back into names and
 * numbers on top of a copy of stored_. For an input, -1 means that there is nothing to choose. For
 * an output, position 0 means none and the devices start at 1. Names that could not be found
 * collect in missing_ and become the text of notices().
 */
#include "shell/IOSelectModel.h"

#include <algorithm>

#include "presets/TextIds.h"
#include "presets/TextTable.h"
#include "shell/ProgramSettings.h"

namespace sonvera {

namespace t = textid::iosel;

namespace {

QString fromStd(const std::string& s) {
    return QString::fromStdString(s);
}

// "description (name)": the description says what it is, the PCM name which
// of several alike it is.
QString waveCaption(const TWaveDeviceInfo& d) {
    // With description "USB Audio" and name "hw:1,0" the entry reads "USB Audio (hw:1,0)"; an
    // empty or equal description adds nothing, so the name stands alone.
    if (d.description.empty() || d.description == d.name) return fromStd(d.name);
    return fromStd(d.description) + QStringLiteral(" (") + fromStd(d.name) + QLatin1Char(')');
}

// The first exact match wins. A miss has to stay -1: setHighRes adds 1 to it and gets 0, the entry
// without an output.
int findWave(const std::vector<TWaveDeviceInfo>& list, const QString& name) {
    for (size_t i = 0; i < list.size(); ++i)
        if (fromStd(list[i].name) == name) return static_cast<int>(i);
    return -1;
}

}  // namespace

// ------------------------------------------------------------- AudioChoice

// ------------------------------------------------------------------- model

IOSelectModel::IOSelectModel(AudioDeviceLister& lister) : lister_(lister) {}

int IOSelectModel::clampIndex(int i, int count) {
    // With 3 entries, 7 becomes 2 and -4 becomes 0. The empty list is tested first, since
    // std::clamp is undefined when the upper bound lies below the lower one.
    return count <= 0 ? -1 : std::clamp(i, 0, count - 1);
}

void IOSelectModel::missing(const QString& what) {
    if (!missing_.contains(what)) missing_ << what;
}

QString IOSelectModel::notices() const {
    if (missing_.isEmpty()) return {};
    QStringList lines;
    for (const QString& what : missing_)
        lines << GetText(t::kNotAvailable) + QLatin1Char(' ') + what;
    // Two missing devices give three lines. With none the text is empty, and the dialog hides its
    // banner.
    lines << GetText(t::kOtherSelected);
    return lines.join(QLatin1Char('\n'));
}

void IOSelectModel::Prepare(const AudioChoice& stored) {
    // Kept to the end: Result() starts from it and Rescan() takes wasExclusive from it.
    stored_ = stored;
    missing_.clear();
    showAd_ = false;
    highRes_ = stored.highRes;
    // Position 0 stands for true; Result() turns it back with == 0.
    waveAssign_ = stored.kanal ? 0 : 1;
    wasAssign_ = stored.wasKanal ? 0 : 1;
    SetAsioDetails(stored.cbm1, stored.arar, stored.amb);
    // A stored 7 becomes 2 and a -1 becomes 0, so the cast to IoMode further down gets one of the
    // three modes.
    const int storedMode = std::clamp(stored.ioMode, 0, 2);

    // Only the devices of the stored mode are named when missing: the others
    // were not in use.
    const bool waveReport = storedMode == static_cast<int>(IoMode::Wave);
    waveIns_ = lister_.waveDevices(true, highRes_);
    waveOuts_ = lister_.waveDevices(false, highRes_);
    // A stored name beats the number, as positions can shift when devices come and go. The number
    // counts only when no name was stored; a name that is not found gives -1 and does not fall
    // back to it.
    waveIn_ = stored.waveInName.isEmpty() ? stored.waveId : findWave(waveIns_, stored.waveInName);
    if (waveIn_ < 0 || waveIn_ >= static_cast<int>(waveIns_.size())) {
        if (waveReport && !stored.waveInName.isEmpty()) missing(stored.waveInName);
        waveIn_ = waveIns_.empty() ? -1 : 0;
    }
    const int out =
        stored.waveOutName.isEmpty() ? stored.waveOutId : findWave(waveOuts_, stored.waveOutName);
    if (out >= 0 && out < static_cast<int>(waveOuts_.size())) {
        waveOut_ = out + 1;
    } else {
        if (waveReport && !stored.waveOutName.isEmpty()) missing(stored.waveOutName);
        // Unlike an input, a missing output is not replaced by the first device: 0 means no
        // output. A device at 2 would be entry 3.
        waveOut_ = 0;
    }

    // The servers: the stored one by name (without regard to case, the last
    // match), else the first.
    const bool asioReport = storedMode == static_cast<int>(IoMode::Asio);
    treiberliste_ = lister_.asioDrivers();
    asioDevice_ = -1;
    for (size_t i = 0; i < treiberliste_.size(); ++i)
        if (fromStd(treiberliste_[i].name).compare(stored.asioDeviceName, Qt::CaseInsensitive) == 0)
            asioDevice_ = static_cast<int>(i);
    // Remembered now, because setAsioDeviceIndex overwrites asioDevice_ with the first server when
    // there was no match.
    const bool serverFound = asioDevice_ >= 0;
    if (!serverFound && asioReport)
        missing(
            GetText(t::kModeAsio) + QStringLiteral(" \"") +
            (stored.asioDeviceName.isEmpty() ? QStringLiteral("default") : stored.asioDeviceName) +
            QLatin1Char('"'));
    // Reads the channels of the server and resets all three channel choices, so the stored
    // channels can only be applied after it.
    setAsioDeviceIndex(serverFound ? asioDevice_ : 0);
    if (asioDevice_ >= 0 && channels_.opened) {
        const int ins = std::min<int>(static_cast<int>(channels_.inputs.size()), kMaxAsioInputs);
        // The stored number counts from 0 and the notice from 1, so a missing channel 4 is named
        // as 5.
        auto channelMissing = [&](int number) {
            // Channels are stored by number; the notice names the server too.
            if (asioReport && serverFound)
                missing(fromStd(treiberliste_[asioDevice_].name) + QStringLiteral(", ") +
                        GetText(t::kChannel) + QLatin1Char(' ') + QString::number(number + 1));
        };
        if (stored.asioInputId >= 0 && stored.asioInputId < ins) {
            asioIn_ = stored.asioInputId;
        } else if (ins > 0) {
            channelMissing(stored.asioInputId);
        }
        if (stored.asioInputIdV >= 0 && stored.asioInputIdV < ins) {
            asioInV_ = stored.asioInputIdV;
        } else {
            // Falls back to the measurement input itself. With two microphones CheckValues then
            // refuses the choice until another channel is picked.
            asioInV_ = asioIn_;
            if (dualMic() && ins > 0) channelMissing(stored.asioInputIdV);
        }
        const int outs = std::min<int>(static_cast<int>(channels_.outputs.size()), kMaxAsioOutputs);
        // A negative number means that no output was wanted and is not reported; SetAsioOutId
        // turns both cases into 0.
        if (stored.asioOutputId >= outs) channelMissing(stored.asioOutputId);
        SetAsioOutId(stored.asioOutputId);
    }

    session_ = lister_.sessionEndpoints(true, stored.wasExclusive);
    selectSession(stored.wasIn.toStdString(), stored.wasOut.toStdString(),
                  storedMode == static_cast<int>(IoMode::Session));

    // Comes last, since the fallbacks need the driver list and session_. A missing JACK server was
    // already noted above; the sound server is noted here.
    mode_ = static_cast<IoMode>(storedMode);
    if (mode_ == IoMode::Asio && treiberliste_.empty()) mode_ = IoMode::Wave;
    if (mode_ == IoMode::Session && !session_.available) {
        missing(GetText(t::kModeSession));
        mode_ = IoMode::Wave;
    }
}

// --- mode

std::vector<IOSelectModel::ModeItem> IOSelectModel::modeItems() const {
    // Wave and JACK are offered even without a device, the sound server only when it is available.
    std::vector<ModeItem> items{{IoMode::Wave, t::kModeWave}, {IoMode::Asio, t::kModeAsio}};
    if (session_.available) items.push_back({IoMode::Session, t::kModeSession});
    return items;
}

bool IOSelectModel::setMode(IoMode m) {
    if (m == IoMode::Session && !session_.available) return false;
    if (m != IoMode::Wave && m != IoMode::Asio && m != IoMode::Session) return false;
    mode_ = m;
    return true;
}

QStringList IOSelectModel::assignmentEntries() const {
    if (dualMic()) return {GetText(t::kMeasurementLeft), GetText(t::kReferenceLeft)};
    return {GetText(t::kLeftChannel), GetText(t::kRightChannel)};
}

// --- wave devices

QStringList IOSelectModel::waveInputEntries() const {
    // One entry stands in for the empty list. Choosing it passes 0 to setWaveInputIndex, which
    // clamps it to -1 again.
    if (waveIns_.empty()) return {GetText(t::kNotConnected)};
    QStringList l;
    for (const TWaveDeviceInfo& d : waveIns_)
        l << waveCaption(d);
    return l;
}

void IOSelectModel::setWaveInputIndex(int i) {
    waveIn_ = clampIndex(i, static_cast<int>(waveIns_.size()));
}

QStringList IOSelectModel::waveOutputEntries() const {
    QStringList l{GetText(t::kNoPinkNoise)};
    for (const TWaveDeviceInfo& d : waveOuts_)
        l << waveCaption(d);
    return l;
}

void IOSelectModel::setWaveOutputIndex(int i) {
    waveOut_ = clampIndex(i, static_cast<int>(waveOuts_.size()) + 1);
}

void IOSelectModel::setHighRes(bool on) {
    if (on == highRes_) return;
    // The names are saved before the lists are replaced, because the same device may have another
    // position in the new ones.
    const QString in = waveIn_ >= 0 ? fromStd(waveIns_[waveIn_].name) : QString();
    const QString out = waveOut_ > 0 ? fromStd(waveOuts_[waveOut_ - 1].name) : QString();
    highRes_ = on;
    waveIns_ = lister_.waveDevices(true, highRes_);
    waveOuts_ = lister_.waveDevices(false, highRes_);
    // A device that cannot take the width drops out; the first one stands in.
    waveIn_ = findWave(waveIns_, in);
    if (waveIn_ < 0) waveIn_ = waveIns_.empty() ? -1 : 0;
    // An output that dropped out gives -1 + 1 = 0, so it is switched off and not replaced by
    // another.
    waveOut_ = out.isEmpty() ? 0 : findWave(waveOuts_, out) + 1;
}

void IOSelectModel::setWaveAssignment(int i) {
    waveAssign_ = clampIndex(i, 2);
}

// --- JACK

QStringList IOSelectModel::asioDeviceEntries() const {
    if (treiberliste_.empty()) return {GetText(t::kNoJackServer)};
    QStringList l;
    for (const TAsioDriverDesc& d : treiberliste_)
        l << fromStd(d.name);
    return l;
}

void IOSelectModel::setAsioDeviceIndex(int i) {
    asioDevice_ = clampIndex(i, static_cast<int>(treiberliste_.size()));
    // Channels belong to one server, so they are read again on each change; without a server they
    // are empty.
    channels_ = asioDevice_ >= 0 ? lister_.asioChannels(treiberliste_[asioDevice_].name)
                                 : AsioChannelNames{};
    // The first input, the same as reference, the first output channel.
    asioIn_ = channels_.inputs.empty() ? -1 : 0;
    asioInV_ = asioIn_;
    asioOut_ = channels_.outputs.empty() ? 0 : 1;
}

QStringList IOSelectModel::asioInputEntries() const {
    // The list is cut at kMaxAsioInputs but not reordered, so a position is also the channel
    // number. The setters clamp to the same limit.
    const int n = std::min<int>(static_cast<int>(channels_.inputs.size()), kMaxAsioInputs);
    if (n == 0) return {GetText(t::kNotConnected)};
    QStringList l;
    for (int i = 0; i < n; ++i)
        l << fromStd(channels_.inputs[i]);
    return l;
}

void IOSelectModel::setAsioInputIndex(int i) {
    asioIn_ =
        clampIndex(i, std::min<int>(static_cast<int>(channels_.inputs.size()), kMaxAsioInputs));
}

void IOSelectModel::setAsioInputVIndex(int i) {
    asioInV_ =
        clampIndex(i, std::min<int>(static_cast<int>(channels_.inputs.size()), kMaxAsioInputs));
}

QStringList IOSelectModel::asioOutputEntries() const {
    QStringList l{GetText(t::kNoPinkNoise)};
    const int n = std::min<int>(static_cast<int>(channels_.outputs.size()), kMaxAsioOutputs);
    for (int i = 0; i < n; ++i)
        l << fromStd(channels_.outputs[i]);
    return l;
}

void IOSelectModel::setAsioOutputIndex(int i) {
    asioOut_ = clampIndex(i, asioOutputEntries().size());
}

int IOSelectModel::GetAsioInputId() const {
    return asioIn_;
}

int IOSelectModel::GetAsioInputIdV() const {
    // With one microphone the kept reference position is hidden behind -1, and Result() then
    // leaves the stored reference channel alone.
    return dualMic() ? asioInV_ : -1;
}

int IOSelectModel::GetAsioOutId() const {
    // Entry 3 is channel 2; entry 0 gives -1, no output. SetAsioOutId is the inverse.
    return asioOut_ - 1;
}

void IOSelectModel::SetAsioOutId(int channel) {
    const int n = std::min<int>(static_cast<int>(channels_.outputs.size()), kMaxAsioOutputs);
    asioOut_ = channel >= 0 && channel < n ? channel + 1 : 0;
}

void IOSelectModel::SetAsioDetails(bool useM1, bool repAll, int buSi) {
    modeOne_ = useM1;
    reportAll_ = repAll;
    const auto* hit = std::find(std::begin(kAsioSizes), std::end(kAsioSizes), buSi);
    // A size that is not in kAsioSizes shows as position 3. Result() writes the position's size
    // back only when the details were revealed, so the stored size survives otherwise.
    asioSize_ = hit != std::end(kAsioSizes) ? static_cast<int>(hit - std::begin(kAsioSizes)) : 3;
}

QStringList IOSelectModel::asioSizeEntries() const {
    QStringList l;
    for (int size : kAsioSizes)
        l << QString::number(size) + QStringLiteral(" Bytes");
    return l;
}

void IOSelectModel::setAsioSizeIndex(int i) {
    asioSize_ = clampIndex(i, static_cast<int>(std::size(kAsioSizes)));
}

int IOSelectModel::MaxAsioSize() const {
    return asioSize_ >= 0 && asioSize_ < static_cast<int>(std::size(kAsioSizes))
               ? kAsioSizes[asioSize_]
               : -1;
}

bool IOSelectModel::RevealAsioDetails() {
    if (mode_ != IoMode::Asio) return false;
    // Stays set until the next Prepare(), also across a change of mode, and makes Result() store
    // the three details.
    showAd_ = true;
    return true;
}

// --- sound server

void IOSelectModel::selectSession(const std::string& inId, const std::string& outId, bool report) {
    // wasInputs_ and wasOutputs_ hold positions in session_, so they must be rebuilt whenever
    // session_ is replaced. If endpoint 0 is left out and 1 and 2 stay, wasInputs_ is {1, 2} and
    // wasIn_ = 0 means endpoint 1.
    wasInputs_.clear();
    wasOutputs_.clear();
    for (size_t i = 0; i < session_.inputs.size(); ++i) {
        const TDeviceInfo& d = session_.inputs[i];
        // Two microphones need two channels; one microphone may be a mono input.
        if (!d.IsMono || (!dualMic() && d.can48)) wasInputs_.push_back(static_cast<int>(i));
    }
    for (size_t i = 0; i < session_.outputs.size(); ++i)
        if (session_.outputs[i].can48) wasOutputs_.push_back(static_cast<int>(i));
    auto listed = [](const std::vector<int>& listedIds, const std::vector<TDeviceInfo>& all,
                     const std::string& id) {
        for (size_t i = 0; i < listedIds.size(); ++i)
            if (QString::compare(fromStd(all[listedIds[i]].DeviceId), fromStd(id),
                                 Qt::CaseInsensitive) == 0)
                return static_cast<int>(i);
        return -1;
    };
    // The chosen input, else the default capture endpoint, else the first.
    wasIn_ = inId.empty() ? -1 : listed(wasInputs_, session_.inputs, inId);
    if (wasIn_ < 0) {
        if (report && !inId.empty()) missing(fromStd(inId));
        // The default endpoint can be filtered out as well, for example a mono input with two
        // microphones; then the first listed one is taken.
        wasIn_ = listed(wasInputs_, session_.inputs, session_.defaultInput);
        if (wasIn_ < 0 && !wasInputs_.empty()) wasIn_ = 0;
    }
    const int out = outId.empty() ? -1 : listed(wasOutputs_, session_.outputs, outId);
    if (out < 0 && report && !outId.empty()) missing(fromStd(outId));
    // No default is sought for an output: an unknown or empty id ends at 0.
    wasOut_ = out + 1;
}

QStringList IOSelectModel::sessionInputEntries() const {
    if (wasInputs_.empty()) return {GetText(t::kNotConnected)};
    QStringList l;
    for (int i : wasInputs_)
        l << fromStd(session_.inputs[i].DeviceName);
    return l;
}

void IOSelectModel::setSessionInputIndex(int i) {
    wasIn_ = clampIndex(i, static_cast<int>(wasInputs_.size()));
}

QString IOSelectModel::wasDevString() const {
    if (wasIn_ < 0) return {};
    const TDeviceInfo& d = session_.inputs[wasInputs_[wasIn_]];
    const QString width = d.can16   ? QStringLiteral("16")
                          : d.can24 ? QStringLiteral("24")
                          : d.can32 ? QStringLiteral("32")
                                    : QStringLiteral(" --- ");
    QString s = GetText(t::kResolution) + QStringLiteral(": ") + width + QLatin1Char(' ') +
                GetText(t::kBitsPerSample) + QStringLiteral(", ") + GetText(t::kSampleRate) +
                QStringLiteral(": ");
    if (d.can48) s += QStringLiteral("48k ");
    if (d.can441) s += QStringLiteral("44,1k ");
    s += GetText(t::kSamplesPerSecond);
    if (d.IsMono) s += QStringLiteral(", ") + GetText(t::kMono);
    if (d.canExclusive) s += QStringLiteral(", ") + GetText(t::kExclusive);
    return s;
}

bool IOSelectModel::sessionAssignmentShown() const {
    return wasIn_ >= 0 && !session_.inputs[wasInputs_[wasIn_]].IsMono;
}

void IOSelectModel::setSessionAssignment(int i) {
    wasAssign_ = clampIndex(i, 2);
}

QStringList IOSelectModel::sessionOutputEntries() const {
    QStringList l{GetText(t::kNoPinkNoise)};
    for (int i : wasOutputs_)
        l << fromStd(session_.outputs[i].DeviceName);
    return l;
}

void IOSelectModel::setSessionOutputIndex(int i) {
    wasOut_ = clampIndex(i, static_cast<int>(wasOutputs_.size()) + 1);
}

int IOSelectModel::GetWasOutId() const {
    // Two steps back: with wasOutputs_ {0, 2}, entry 2 is wasOutputs_[1], endpoint 2 of session_.
    return wasOut_ > 0 ? wasOutputs_[wasOut_ - 1] : -1;
}

void IOSelectModel::Rescan() {
    // The ids are copied before session_ is replaced, since positions may not fit the new list. An
    // empty id makes selectSession look for the default input and choose no output.
    const std::string in = wasIn_ >= 0 ? session_.inputs[wasInputs_[wasIn_]].DeviceId : "";
    const int out = GetWasOutId();
    const std::string outId = out >= 0 ? session_.outputs[out].DeviceId : "";
    session_ = lister_.sessionEndpoints(true, stored_.wasExclusive);
    selectSession(in, outId, mode_ == IoMode::Session);
    if (mode_ == IoMode::Session && !session_.available) {
        missing(GetText(t::kModeSession));
        mode_ = IoMode::Wave;
    }
}

// --- validation and result

bool IOSelectModel::CheckValues() const {
    switch (mode_) {
        case IoMode::Wave:
            return validWave();
        case IoMode::Asio:
            if (asioDevice_ < 0 || asioOut_ < 0 || GetAsioInputId() < 0) return false;
            // The reference needs a channel of its own: inputs 0 and 0 are refused, 0 and 1 pass.
            return !dualMic() || (GetAsioInputIdV() >= 0 && GetAsioInputIdV() != GetAsioInputId());
        case IoMode::Session:
            return session_.available && wasIn_ >= 0;
    }
    return false;
}

QString IOSelectModel::CheckHint() const {
    // A missing device or server shows in its list ("Device not connected").
    const bool sameChannel = mode_ == IoMode::Asio && dualMic() && GetAsioInputId() >= 0 &&
                             GetAsioInputIdV() == GetAsioInputId();
    return sameChannel ? GetText(t::kSameChannel) : QString();
}

IOSelectModel::Confirmed IOSelectModel::Result() const {
    Confirmed r;
    AudioChoice& c = r.choice;
    c = stored_;
    c.ioMode = static_cast<int>(mode_);
    // A list the drivers left empty keeps the stored device: the operator
    // could not choose another one.
    c.highRes = highRes_;
    c.kanal = waveAssign_ == 0;
    if (waveIn_ >= 0) {
        c.waveInName = fromStd(waveIns_[waveIn_].name);
        c.waveId = waveIn_;
    }
    // With devices listed, an empty name records that no output was chosen; with an empty list the
    // stored name stays.
    if (!waveOuts_.empty()) {
        c.waveOutName = waveOut_ > 0 ? fromStd(waveOuts_[waveOut_ - 1].name) : QString();
        c.waveOutId = GetWaveOutId();
    }
    // The driver's own devices are taken from its mode only; the others keep
    // what was stored for them.
    if (mode_ == IoMode::Asio && asioDevice_ >= 0) {
        c.asioDeviceName = fromStd(treiberliste_[asioDevice_].name);
        if (GetAsioInputId() >= 0) c.asioInputId = GetAsioInputId();
        if (GetAsioInputIdV() >= 0) c.asioInputIdV = GetAsioInputIdV();
        // When the server was not opened, the position does not reflect a choice from its
        // channels, so the stored output is kept.
        if (channels_.opened) c.asioOutputId = GetAsioOutId();
    }
    if (showAd_) {
        c.amb = MaxAsioSize();
        c.cbm1 = modeOne_;
        c.arar = reportAll_;
    }
    if (mode_ == IoMode::Session && session_.available) {
        if (wasIn_ >= 0) c.wasIn = fromStd(session_.inputs[wasInputs_[wasIn_]].DeviceId);
        c.wasOut =
            GetWasOutId() >= 0 ? fromStd(session_.outputs[GetWasOutId()].DeviceId) : QString();
    }
    c.wasKanal = wasAssign_ == 0;
    // An incomplete JACK choice cannot start: the wave devices take over.
    if (mode_ == IoMode::Asio &&
        (asioDevice_ < 0 || GetAsioInputId() < 0 || (dualMic() && GetAsioInputIdV() < 0))) {
        c.ioMode = static_cast<int>(IoMode::Wave);
        r.notice =
            GetText(t::kAsioUnavailable) + QStringLiteral("\r\n\r\n") + GetText(t::kResetToWave);
    }
    return r;
}

bool IOSelectModel::Store(ProgramSettings& s, QString* notice) const {
    const Confirmed r = Result();
    r.choice.Write(s);
    if (notice) *notice = r.notice;
    // s already holds the new choice here, and notice is set, even if writeGroup fails; its result
    // is what the caller gets.
    return s.writeGroup('Z');
}

}  // namespace sonvera
