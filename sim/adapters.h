#pragma once
// The adapter models --port sim:adapter=NAME stands up in front of the
// simulated line.

#include <array>
#include <memory>
#include <string_view>

#include "sim/adapter_model.h"

namespace sim {

// Every name makeAdapterModel() knows; 16550 is the line plain sim stands for.
constexpr std::array<std::string_view, 5> kAdapterNames = {"16550", "ftdi", "cp210x", "ch341", "cdc-acm"};

// One of kAdapterNames; nullptr for any other name.
std::unique_ptr<AdapterModel> makeAdapterModel(std::string_view name, platform::Clock& clock);

}  // namespace sim
