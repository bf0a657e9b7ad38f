/*
 * Copies the record's values into a flat vector after each load, marks those over a limit or with
 * clipping, and answers the window's questions from these two parallel vectors. Both ways of
 * loading set the record and its flags first and then run the same private step, which rebuilds
 * values, marks and limits and puts the list back at its start. Moving is split in two: one method
 * computes a destination that may lie outside the values, another clamps and stores it. Row
 * building and the overview strip only read this state.
 */
#include "report/ProtokollModel.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "presets/TextIds.h"
#include "presets/TextTable.h"
#include "report/LEQAuswertung.h"

namespace sonvera {

namespace {

constexpr double kSamplesPerSecond = 48000.0;  // clip counts are samples at 48 kHz

}  // namespace

ProtokollModel::ProtokollModel() = default;

// A missing file returns before anything is touched, so the record shown so far stays. After a
// cancelled or failed load the name is already the new one and the values are empty.
ProtokollModel::Load ProtokollModel::LoadProt(const QString& fn, PasswordProvider* prompts) {
    if (!QFileInfo(fn).isFile()) return Load::NotFound;
    const TDaten::LoadResult r = pdaten_.LoadFromFile(fn, TDaten::LoadMode::Complete, prompts);
    copy_ = false;
    proName_ = fn;
    loaded_ = r == TDaten::LoadResult::Ok && pdaten_.Loaded();
    afterLoad();
    if (r == TDaten::LoadResult::Cancelled) return Load::Cancelled;
    return loaded_ ? Load::Ok : Load::Failed;
}

bool ProtokollModel::LoadProt(const TDaten& daten) {
    daten.CopyTo(pdaten_);
    copy_ = true;
    proName_.clear();
    loaded_ = pdaten_.GetWerteAnzahl() > 0;
    // A copy offers no report text, so a window left in that view falls back to the graph; the
    // other views are kept.
    if (lastMode_ == Text) lastMode_ = Graph;
    afterLoad();
    return loaded_;
}

// Needs `loaded_` to be set already. Without a loaded record the values and marks end up empty,
// which the other methods handle as a count of 0.
void ProtokollModel::afterLoad() {
    values_.clear();
    if (loaded_) pdaten_.CopyWerte(0, pdaten_.GetWerteAnzahl(), values_);
    rMaxLeq_ = pdaten_.GetRealLeqLimit();
    rMaxPeak_ = pdaten_.GetRealPeakLimit();
    markList_.assign(values_.size(), false);
    for (size_t i = 0; i < values_.size(); ++i) {
        const TSaveIT6& v = values_[i];
        // Strictly greater: a value exactly at its limit is not marked. A single clipped sample is
        // enough.
        markList_[i] = v.leq > rMaxLeq_ || v.Peak > rMaxPeak_ || v.clipCount > 0;
    }
    if (loaded_) pdaten_.GetFlags(bwLeq, bwLeqK, bwPeak);
    // The curves start out with the same choice as the list's columns; after that the two sets can
    // differ.
    bkLeq = bwLeq;
    bkLeqK = bwLeqK;
    bkPeak = bwPeak;
    listStartID_ = 0;
}

QString ProtokollModel::title(int langId) const {
    if (!loaded_) return {};
    const TDateTime start = pdaten_.GetStartTime();
    // Times count in days, so a start of 10 or less is taken as not set and shown as dashes.
    return (start > 10 ? reportformat::Date(start, langId) : QStringLiteral("---")) +
           QLatin1Char(' ') + pdaten_.GetVeranstaltung();
}

void ProtokollModel::SetMode(int anzeigeMode) {
    if (anzeigeMode == Graph || anzeigeMode == Values)
        lastMode_ = anzeigeMode;
    else
        lastMode_ = textOffered() ? Text : Graph;
}

bool ProtokollModel::printable() const {
    return loaded_ && !copy_ && pdaten_.GetNumBlocks() > 0;
}

void ProtokollModel::setListSize(int rows) {
    listSize_ = std::max(1, rows);
    // A taller list lowers the highest permitted start, so the current one is clamped again.
    setListStart(listStartID_);
}

bool ProtokollModel::setListStart(int first) {
    // The + 1 makes up for the date row, which takes one of the rows. With 100 values and 20 rows
    // the highest start is 81: one date row and the values 81 to 99.
    const int highest = std::max(0, valueCount() - listSize_ + 1);
    const int clamped = std::clamp(first, 0, highest);
    if (clamped == listStartID_) return false;
    listStartID_ = clamped;
    return true;
}

int ProtokollModel::storageSeconds() const {
    // At least 1, because the callers divide by it.
    return std::max(1, static_cast<int>(pdaten_.GetDrawInterval()));
}

bool ProtokollModel::marked(int index) const {
    return index >= 0 && index < valueCount() && markList_[static_cast<size_t>(index)];
}

int ProtokollModel::target(Nav n) const {
    const int s = listStartID_;
    const int count = valueCount();
    const int perHour =
        static_cast<int>(std::lround(3600.0 / static_cast<double>(storageSeconds())));
    // Seconds since the full hour of the first value shown.
    const auto sinceHour = [&]() -> int {
        if (s < 0 || s >= count) return 0;
        const double t = values_[static_cast<size_t>(s)].TimeStamp;
        // Rounded to the nearest second, since a day fraction held as a double can fall just short
        // of a full hour and would then give 3599 instead of 0.
        const auto seconds =
            static_cast<int64_t>(std::llround((t - std::floor(t)) * kSecondsPerDay));
        return static_cast<int>(seconds % 3600);
    };
    const auto values = [&](int seconds) {
        return static_cast<int>(std::lround(static_cast<double>(seconds) / storageSeconds()));
    };
    switch (n) {
        case Nav::Home:
            return 0;
        case Nav::End:
            return count - listSize_ + 1;
        case Nav::PageUp:
            // A page is one less than the rows because of the date row: with 20 rows, PageDown
            // from 0 leads to 19, the first value not yet shown.
            return s - listSize_ + 1;
        case Nav::PageDown:
            return s + listSize_ - 1;
        case Nav::Up:
            return s > 0 ? s - 1 : s;
        case Nav::Down:
            return s + 1;
        // Leads to the first value of the previous marked run. With 3 to 5 and 10 to 11 marked, a
        // start of 11 goes back over its own run to 9, on to 5 and then to 3. With no earlier run
        // the start stays.
        case Nav::PreviousMarked: {
            int i = s - 1;
            if (marked(s))  // leave the run the list starts in
                while (i >= 0 && marked(i))
                    --i;
            while (i >= 0 && !marked(i))
                --i;
            if (i < 0) return s;
            while (i > 0 && marked(i - 1))
                --i;
            return i;
        }
        case Nav::NextMarked: {
            int i = s;
            while (i < count && marked(i))
                ++i;
            while (i < count && !marked(i))
                ++i;
            return i < count ? i : s;
        }
        // At 10:20:00 with a 5 s interval this goes back 1200 s, or 240 values, to 10:00:00.
        // Already on a full hour it goes back a whole hour, so repeated steps keep moving.
        case Nav::ThisHour: {
            const int since = sinceHour();
            return s - values(since == 0 ? 3600 : since);
        }
        case Nav::NextHour: {
            const int since = sinceHour();
            return s + values(since == 0 ? 3600 : 3600 - since);
        }
        case Nav::HourEarlier:
            return s - perHour;
        case Nav::HourLater:
            return s + perHour;
    }
    return s;
}

int ProtokollModel::indexForTime(TDateTime when) const {
    const TDateTime start = pdaten_.GetStartTime();
    // The small addend keeps a difference that rounding left just under a whole second from being
    // floored to the second before. With a 5 s interval, 12 s after the start gives index 2.
    const auto seconds = static_cast<int64_t>(std::floor((when - start) * kSecondsPerDay + 1e-6));
    const int64_t index = seconds / storageSeconds();
    return static_cast<int>(std::clamp<int64_t>(index, 0, std::max(0, valueCount() - 1)));
}

// For example 240 samples are 0.005 s and shown as 5.0 ms, 2400 as 50 ms and 12000 as 0.25 s.
QString ProtokollModel::ClipText(int32_t clipCount, int langId) {
    if (clipCount < 1) return QStringLiteral("---");
    const double seconds = clipCount / kSamplesPerSecond;
    if (seconds < 0.01)
        return reportformat::Fixed(seconds * 1000.0, 1, langId) + QStringLiteral("ms");
    if (seconds >= 0.1) return reportformat::Fixed(seconds, 2, langId) + QStringLiteral("s");
    return QString::number(std::lround(seconds * 1000.0)) + QStringLiteral("ms");
}

// rows() fills in all levels whatever these flags say, so whoever draws the rows must apply the
// same flags to stay in line with the titles.
QStringList ProtokollModel::columnTitles(int langId) const {
    QStringList t{QStringLiteral("ID"), GetText(textid::reportwin::kTime, langId)};
    if (bwLeq) t << pdaten_.GetLEQLabel(langId);
    if (bwLeqK) t << pdaten_.GetLEQKurzLabel(langId);
    if (bwPeak) t << pdaten_.GetPeakLabel(langId);
    t << GetText(textid::reportwin::kClipping, langId);
    return t;
}

std::vector<ProtokollListRow> ProtokollModel::rows(int langId) const {
    std::vector<ProtokollListRow> out;
    const int nks = pdaten_.GetNKS();
    const auto level = [&](double v) {
        return v > 0 ? reportformat::Fixed(v, nks, langId) + QStringLiteral(" dB")
                     : QStringLiteral("---");
    };
    QString day;
    for (int i = listStartID_; i < valueCount() && static_cast<int>(out.size()) < listSize_; ++i) {
        const TSaveIT6& v = values_[static_cast<size_t>(i)];
        const QString date = reportformat::Date(v.TimeStamp, langId);
        if (out.empty() || date != day) {
            ProtokollListRow d;
            d.dateRow = true;
            d.date = date;
            // Shading follows the position in the list, not the value's index, so the stripes stay
            // in place while scrolling.
            d.shaded = out.size() % 2 == 1;
            out.push_back(d);
            day = date;
            // The date row may have taken the last place. With 4 rows, a start of 10 and a new day
            // at 12, the list is date, 10, 11, date.
            if (static_cast<int>(out.size()) >= listSize_) break;
        }
        ProtokollListRow r;
        r.index = i;
        r.id = QStringLiteral("%1").arg(v.id, 6, 10, QLatin1Char('0'));
        r.time = reportformat::RoundedTime(v.TimeStamp);
        r.leq = level(v.leq);
        r.leqK = level(v.LeqK);
        r.peak = level(v.Peak);
        r.clipping = ClipText(v.clipCount, langId);
        r.leqOver = v.leq > rMaxLeq_;
        r.peakOver = v.Peak > rMaxPeak_;
        r.clipped = v.clipCount > 0;
        r.marked = marked(i);
        r.shaded = out.size() % 2 == 1;
        out.push_back(r);
    }
    return out;
}

std::vector<TInfo> ProtokollModel::overview(int columns) const {
    std::vector<TInfo> info;
    const int n = valueCount();
    if (columns <= 0 || n == 0) return info;
    info.resize(static_cast<size_t>(columns));
    for (int i = 0; i < n; ++i) {
        // Widened to 64 bits so that the product cannot overflow; as i is below n, the column
        // stays in range. 1000 values on 200 columns put 0 to 4 into column 0. With fewer values
        // than columns some columns keep their zeros.
        const auto c = static_cast<size_t>(static_cast<int64_t>(i) * columns / n);
        const TSaveIT6& v = values_[static_cast<size_t>(i)];
        // Keeping the maximum lets a single loud value show however many share its column.
        info[c].leq = std::max(info[c].leq, v.leq);
        info[c].peak = std::max(info[c].peak, v.Peak);
        info[c].mark = info[c].mark || markList_[static_cast<size_t>(i)];
    }
    return info;
}

}  // namespace sonvera
