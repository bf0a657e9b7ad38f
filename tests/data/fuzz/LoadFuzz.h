#pragma once
// The load fuzz target, shared by the libFuzzer entry point and the replay.
#include <array>
#include <cstddef>
#include <cstdint>

#include "data/Daten.h"

// The load modes in the order of the results.
inline constexpr std::array<int, 3> kLoadModes = {
    sonvera::TDaten::kLoadComplete, sonvera::TDaten::kLoadHeader, sonvera::TDaten::kLoadHeaderAsk};

// Loads the bytes in every mode (the one password offered is "pw") and returns
// each load's result; aborts when a successful complete load does not write
// back what it read.
std::array<int, 3> LoadInEveryMode(const uint8_t* data, size_t size);
