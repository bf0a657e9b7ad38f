/*
 * Copies the stored audio choice between ProgramSettings and the plain AudioChoice struct, one
 * settings key per field. Read builds a complete struct, and Write puts an edited one back under
 * the same keys. Neither checks a value or asks a driver, so a device that is gone passes through
 * unchanged and shows up when something tries to open it.
 */
#include "shell/AudioChoice.h"

#include "shell/ProgramSettings.h"

namespace sonvera {

// Every field is assigned here, so the defaults in the struct do not survive a Read: for a key
// that was never stored, the getters of ProgramSettings decide the value.
AudioChoice AudioChoice::Read(const ProgramSettings& s) {
    AudioChoice c;
    c.ioMode = s.getInt(QStringLiteral("IOMode"));
    c.waveInName = s.getString(QStringLiteral("WaveInName"));
    c.waveId = s.getInt(QStringLiteral("WaveID"));
    c.waveOutName = s.getString(QStringLiteral("WaveOutName"));
    c.waveOutId = s.getInt(QStringLiteral("WaveOutID"));
    c.highRes = s.getBool(QStringLiteral("HighRes"));
    c.soundExt = s.getBool(QStringLiteral("SoundEXT"));
    c.kanal = s.getBool(QStringLiteral("Kanal"));
    c.asioDeviceName = s.getString(QStringLiteral("ASIODeviceName"));
    c.asioInputId = s.getInt(QStringLiteral("ASIOInputID"));
    c.asioInputIdV = s.getInt(QStringLiteral("ASIOInputIDV"));
    c.asioOutputId = s.getInt(QStringLiteral("ASIOOutputID"));
    c.amb = s.getInt(QStringLiteral("amb"));
    c.arar = s.getBool(QStringLiteral("arar"));
    c.cbm1 = s.getBool(QStringLiteral("cbm1"));
    c.wasIn = s.getString(QStringLiteral("wasIn"));
    c.wasOut = s.getString(QStringLiteral("wasOut"));
    c.wasKanal = s.getBool(QStringLiteral("WasKanal"));
    c.wasExclusive = s.getBool(QStringLiteral("wasExclusive"));
    c.useTwoMics = s.getBool(QStringLiteral("useTwoMics"));
    return c;
}

// Each key must be spelled exactly as in Read, including the mixed capitals of WasKanal beside
// wasIn. useTwoMics is left out, so reading, editing and writing back cannot change it.
void AudioChoice::Write(ProgramSettings& s) const {
    s.set(QStringLiteral("IOMode"), ioMode);
    s.set(QStringLiteral("WaveInName"), waveInName);
    s.set(QStringLiteral("WaveID"), waveId);
    s.set(QStringLiteral("WaveOutName"), waveOutName);
    s.set(QStringLiteral("WaveOutID"), waveOutId);
    s.set(QStringLiteral("HighRes"), highRes);
    s.set(QStringLiteral("SoundEXT"), soundExt);
    s.set(QStringLiteral("Kanal"), kanal);
    s.set(QStringLiteral("ASIODeviceName"), asioDeviceName);
    s.set(QStringLiteral("ASIOInputID"), asioInputId);
    s.set(QStringLiteral("ASIOInputIDV"), asioInputIdV);
    s.set(QStringLiteral("ASIOOutputID"), asioOutputId);
    s.set(QStringLiteral("amb"), amb);
    s.set(QStringLiteral("arar"), arar);
    s.set(QStringLiteral("cbm1"), cbm1);
    s.set(QStringLiteral("wasIn"), wasIn);
    s.set(QStringLiteral("wasOut"), wasOut);
    s.set(QStringLiteral("WasKanal"), wasKanal);
    s.set(QStringLiteral("wasExclusive"), wasExclusive);
}

}  // namespace sonvera
