// sonvera-cli show: what a measurement file holds, as text or as one JSON
// object.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <variant>

#include "app/CliMeasurementFile.h"
#include "data/Daten.h"
#include "data/RecordLayout.h"

namespace sonvera::cli {
namespace {

void printShowHelp(std::FILE* out) {
    std::fprintf(out,
                 "Usage: sonvera-cli show FILE.svm [--password-file F] [--json]\n"
                 "\n"
                 "Prints the header fields, the texts, the values, the blocks and the events\n"
                 "of a measurement file.\n"
                 "\n"
                 "  --password-file F  read the password of an encrypted file from F\n"
                 "                     (a final line break is not part of it)\n"
                 "  --json             one JSON object with the keys header, texts, values,\n"
                 "                     blocks and events\n");
}

// A TDateTime as local calendar time when it is a plausible date.
QString timeText(double t) {
    if (!(t > 1.0 && t < 2958466.0)) return QString::number(t, 'g', 17);
    const CivilTime c = DecodeDateTime(t);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", c.year, c.month, c.day, c.hour,
                             c.minute, c.second, c.millisecond);
}

template <class R>
QString fieldText(const R& rec, const RecordField<R>& f) {
    const double v = fieldValue(rec, f);
    if (f.isTime) return timeText(v);
    return std::visit(
        [&](auto m) -> QString {
            using T = std::remove_cvref_t<decltype(rec.*m)>;
            if constexpr (std::is_same_v<T, double>)
                return QString::number(rec.*m, 'g', 17);
            else
                return QString::number(rec.*m);
        },
        f.member);
}

template <class R>
QJsonValue fieldJson(const R& rec, const RecordField<R>& f) {
    return std::visit(
        [&](auto m) -> QJsonValue {
            using T = std::remove_cvref_t<decltype(rec.*m)>;
            if constexpr (std::is_same_v<T, double>) {
                return std::isfinite(rec.*m) ? QJsonValue(rec.*m) : QJsonValue();
            } else {
                return QJsonValue(static_cast<qint64>(rec.*m));
            }
        },
        f.member);
}

template <class R>
QJsonObject recordJson(const R& rec, std::span<const RecordField<R>> fields) {
    QJsonObject o;
    for (const auto& f : fields)
        o.insert(QLatin1String(f.name), fieldJson(rec, f));
    return o;
}

template <class R>
QString recordLine(const R& rec, std::span<const RecordField<R>> fields) {
    QStringList parts;
    for (const auto& f : fields)
        parts << QStringLiteral("%1=%2").arg(QLatin1String(f.name), fieldText(rec, f));
    return parts.join(QLatin1Char(' '));
}

struct Loaded {
    TsaveItHeader10 header;
    std::vector<TSaveIT6> values;
    std::vector<TBlockDaten7> blocks;
    std::vector<TSMS> events;
};

Loaded collect(const TDaten& d) {
    Loaded l{d.GetHeader(), {}, {}, {}};
    for (int i = 0; i < d.GetWerteAnzahl(); ++i)
        l.values.push_back(d.GetWert(i));
    for (int i = 0; i < d.GetNumBlocks(); ++i) {
        TBlockDaten7 b;
        d.GetBlock(i, b);
        l.blocks.push_back(b);
    }
    for (int i = 0; i < d.GetSmsCount(); ++i)
        l.events.push_back(d.GetSms(i));
    return l;
}

QString remarkText(const TBlockDaten7& b) {
    return QString::fromLatin1(b.remark.data(), static_cast<qsizetype>(b.remark.size()));
}

QByteArray asJson(const Loaded& l) {
    QJsonObject texts;
    for (const TextField& t : textsInRecordOrder())
        texts.insert(QLatin1String(t.name), l.header.*(t.member));
    QJsonArray values, blocks, events;
    for (const TSaveIT6& v : l.values)
        values.append(recordJson(v, valueFields()));
    for (const TBlockDaten7& b : l.blocks) {
        QJsonObject o = recordJson(b, blockFields());
        o.insert(QStringLiteral("remark"), remarkText(b));
        blocks.append(o);
    }
    for (const TSMS& e : l.events)
        events.append(QJsonObject{{QStringLiteral("zeitpunkt"), e.zeitpunkt},
                                  {QStringLiteral("meldung"), e.meldung}});
    const QJsonObject root{{QStringLiteral("header"), recordJson(l.header.theData, headerFields())},
                           {QStringLiteral("texts"), texts},
                           {QStringLiteral("values"), values},
                           {QStringLiteral("blocks"), blocks},
                           {QStringLiteral("events"), events}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QByteArray asText(const Loaded& l) {
    QString out;
    out += QStringLiteral("Header\n");
    for (const auto& f : headerFields())
        out += QStringLiteral("  %1 %2\n")
                   .arg(QLatin1String(f.name), -16)
                   .arg(fieldText(l.header.theData, f));
    out += QStringLiteral("Texts\n");
    for (const TextField& t : textsInRecordOrder())
        out +=
            QStringLiteral("  %1 %2\n").arg(QLatin1String(t.name), -16).arg(l.header.*(t.member));
    out += QStringLiteral("Values (%1)\n").arg(l.values.size());
    for (const TSaveIT6& v : l.values)
        out += QStringLiteral("  ") + recordLine(v, valueFields()) + u'\n';
    out += QStringLiteral("Blocks (%1)\n").arg(l.blocks.size());
    for (const TBlockDaten7& b : l.blocks)
        out += QStringLiteral("  ") + recordLine(b, blockFields()) +
               QStringLiteral(" remark=\"%1\"\n").arg(remarkText(b));
    out += QStringLiteral("Events (%1)\n").arg(l.events.size());
    for (const TSMS& e : l.events)
        out += QStringLiteral("  %1 %2\n").arg(timeText(e.zeitpunkt), e.meldung);
    return out.toUtf8();
}

}  // namespace

int runShow(int argc, char** argv) {
    QString file, passwordFile;
    bool json = false, havePasswordFile = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            printShowHelp(stdout);
            return 0;
        } else if (a == "--json") {
            json = true;
        } else if (a == "--password-file" && i + 1 < argc) {
            passwordFile = QString::fromLocal8Bit(argv[++i]);
            havePasswordFile = true;
        } else if (a.rfind("--password-file=", 0) == 0) {
            passwordFile = QString::fromLocal8Bit(argv[i] + std::strlen("--password-file="));
            havePasswordFile = true;
        } else if (a.rfind("--", 0) == 0 || !file.isEmpty()) {
            std::fprintf(stderr, "sonvera-cli show: unexpected argument '%s'\n", argv[i]);
            printShowHelp(stderr);
            return 2;
        } else {
            file = QString::fromLocal8Bit(argv[i]);
        }
    }
    if (file.isEmpty()) {
        printShowHelp(stderr);
        return 2;
    }
    TDaten d;
    if (const int failed = LoadMeasurementFile(
            "show", file, havePasswordFile ? std::optional(passwordFile) : std::nullopt, d))
        return failed;
    const QByteArray out = json ? asJson(collect(d)) : asText(collect(d));
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    return 0;
}

}  // namespace sonvera::cli
