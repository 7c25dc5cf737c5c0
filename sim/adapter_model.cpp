#include "sim/adapter_model.h"

namespace sim {
namespace {

// The line's own faults (an unplug, a closed port) name the adapter the user chose.
sim::SimulatedPortOptions named(sim::SimulatedPortOptions options, const std::string& name) {
    options.name = name;
    return options;
}

}  // namespace

AdapterModel::AdapterModel(platform::Clock& clock, std::string name, platform::TtyDriver driver,
                           sim::SimulatedPortOptions lineOptions)
    : clock_(clock),
      line_(clock, named(std::move(lineOptions), name)),
      name_(std::move(name)),
      driver_(std::move(driver)) {
    line_.setUpstream([this](Nanos t) {
        if (line_.isOpen()) advanceTo(t);
    });
}

void AdapterModel::open(const platform::SerialSettings& settings, const std::string& settingsText) {
    line_.open(settingsText);
    settings_ = settings;
    reset();
}

void AdapterModel::close() { line_.close(); }

std::string AdapterModel::read(std::size_t most) {
    std::string got = line_.input();
    if (got.size() > most) got.resize(most);  // the receive buffer is far smaller anyway
    return got;
}

std::size_t AdapterModel::readable() { return line_.inBufferCount(); }

}  // namespace sim
