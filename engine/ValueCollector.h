#pragma once
// Collects what the level calculation hands over, as a consumer without a
// measurement record does it (the offline analysis of a recording): the value
// record announced by each new-value notification and the block announced by
// each new-block notification, plus the last block, which a stop completes
// without announcing it.

#include <cstdint>
#include <vector>

#include "engine/NotifySink.h"
#include "engine/Records.h"
#include "engine/WertCreate.h"

namespace sonvera {

class ValueCollector {
  public:
    explicit ValueCollector(const TWertCreate& wert) : wert_(wert) {}

    // Takes what a notification announces. Returns the value taken, or
    // nullptr when the notification brought none.
    const TSaveIT6* take(NotifyCode code, int64_t arg);
    // After a stop: the block the stop completed, unless it was taken already.
    void takeFinalBlock();

    const std::vector<TSaveIT6>& values() const { return values_; }
    const std::vector<TBlockDaten7>& blocks() const { return blocks_; }

  private:
    const TWertCreate& wert_;
    std::vector<TSaveIT6> values_;
    std::vector<TBlockDaten7> blocks_;
};

}  // namespace sonvera
