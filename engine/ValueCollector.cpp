#include "engine/ValueCollector.h"

#include "engine/NotifySink.h"

namespace sonvera {

const TSaveIT6* ValueCollector::take(NotifyCode code, int64_t arg) {
    if (code == NotifyCode::NewValue) {
        // A value that has already left the ring of 20 comes back with id -1.
        const TSaveIT6 v = wert_.GetSaveData(static_cast<int32_t>(arg));
        if (v.id < 0) return nullptr;
        values_.push_back(v);
        return &values_.back();
    }
    if (code == NotifyCode::NewBlock && arg > 0) blocks_.push_back(wert_.GetBlockData());
    return nullptr;
}

void ValueCollector::takeFinalBlock() {
    const TBlockDaten7 last = wert_.GetBlockData();
    const int32_t taken = blocks_.empty() ? 0 : blocks_.back().id;
    if (last.id > taken) blocks_.push_back(last);
}

}  // namespace sonvera
