// ControllerNotifier on Windows: a thread timer of the thread that started it (the one that
// initialised the controller), fired by that thread's message loop. Where that thread runs no
// message loop, the process call takes a switch over (claimForProcess).
#include "formats/vst3/controller_notifier.h"

#include "formats/vst3/run_loop_timer.h"

#include <utility>

namespace norix {

using namespace vst3;

struct ControllerNotifier::Driver {
    explicit Driver(ControllerNotifier& notifier) : timer(&ControllerNotifier::timerTurn, &notifier) {}

    RunLoopTimer timer; // [UI thread]
};

ControllerNotifier::ControllerNotifier(std::shared_ptr<HostPresetChoice> choice)
    : choice_(std::move(choice)), driver_(std::make_unique<Driver>(*this))
{
}

ControllerNotifier::~ControllerNotifier()
{
    stop();
}

void ControllerNotifier::start(FUnknown*)
{
    stop();
    if (driver_->timer.start(nullptr, periodMs))
        notice_.watch();
}

void ControllerNotifier::stop()
{
    notice_.stopWatching(); // a switch not told yet goes to the process call
    driver_->timer.stop();
}

bool ControllerNotifier::watchFromHostLoop(FUnknown*)
{
    return driver_->timer.running();
}

void ControllerNotifier::wake()
{
    // The timer turns all along while it runs.
}

void ControllerNotifier::keepTurning()
{
}

namespace sharednotifier {

void shutDown(uint64_t)
{
}

} // namespace sharednotifier

} // namespace norix
