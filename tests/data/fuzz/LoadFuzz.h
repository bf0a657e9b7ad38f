#pragma once
// The load fuzz target, shared by the libFuzzer entry point and the replay.
#include <array>
#include <cstddef>
#include <cstdint>

#include "data/Daten.h"

// The load modes in the order of the results.
inline constexpr std::array<sonvera::TDaten::LoadMode, 3> kLoadModes = {
    sonvera::TDaten::LoadMode::Complete, sonvera::TDaten::LoadMode::Header,
    sonvera::TDaten::LoadMode::HeaderAsk};
using LoadResults = std::array<sonvera::TDaten::LoadResult, 3>;

// Loads the bytes in every mode (the one password offered is "pw") and returns
// each load's result; aborts when a successful complete load does not write
// back what it read.
LoadResults LoadInEveryMode(const uint8_t* data, size_t size);
