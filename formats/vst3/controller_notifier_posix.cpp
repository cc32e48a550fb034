// ControllerNotifier on Linux: a timer on the host's run loop where the host offers one, else the
// library's one shared thread.
//
// The shared thread: one run of it (a Loop) owns everything it uses and is shared with the thread, so
// a thread left inside a host call at the module's exit still owns its state, and the library stays
// loaded while a thread lives (a hold of our own, turned into a pin when a thread is left). The thread
// takes turns of the controllers that wait, each through a NoticeTarget that the controller shares
// with it and detaches when it stops: a target's lock covers a turn's own short part, which calls no
// host; the call a turn asks for is made after it, outside every lock.
//
// Lock order: a controller's driver lock, then the library's notifier lock, then a loop's lock; a
// target's lock, then the controller's handler lock. No lock is held across a host call.
#include "formats/vst3/controller_notifier.h"

#include "formats/vst3/run_loop_timer.h"
#include "platform/module.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace norix {

using namespace vst3;

namespace {

// A controller as the shared thread sees it.
class NoticeTarget {
public:
    using Turn = NoticeCall (*)(void* owner);
    using Gone = void (*)(void* owner);

    NoticeTarget(Turn turn, Gone gone, void* owner) : turn_(turn), gone_(gone), owner_(owner) {}
    NoticeTarget(const NoticeTarget&) = delete;
    NoticeTarget& operator=(const NoticeTarget&) = delete;

    // [shared thread] The owner's turn, or nothing once it is detached.
    NoticeCall take()
    {
        const std::lock_guard<std::mutex> guard(lock_);
        return owner_ ? turn_(owner_) : NoticeCall{};
    }
    // The thread that would have given the next turn has stopped.
    void loseNotifier()
    {
        const std::lock_guard<std::mutex> guard(lock_);
        if (owner_)
            gone_(owner_);
    }
    // [owner] No turn runs once it returns; waits only for a turn's own short part.
    void detach()
    {
        const std::lock_guard<std::mutex> guard(lock_);
        owner_ = nullptr;
    }

private:
    std::mutex lock_;
    const Turn turn_;
    const Gone gone_;
    void* owner_; // under lock_; null once detached
};

using Target = std::shared_ptr<NoticeTarget>;

void handOver(std::vector<Target>& targets)
{
    for (const Target& target : targets)
        target->loseNotifier();
    targets.clear();
}

// One run of the shared thread and all it uses.
struct Loop {
    std::mutex lock;
    std::condition_variable wake;
    std::vector<Target> waiting; // under lock: targets that want a turn
    bool hurried = false;        // under lock: the next turn is due now, not one period on
    bool stopped = false;        // under lock
    bool ended = false;          // under lock: the loop will touch nothing more of it
};

bool contains(const std::vector<Target>& targets, const Target& target)
{
    return std::find(targets.begin(), targets.end(), target) != targets.end();
}

// Outside the loop's lock: the host may take as long as it likes, and wake or stop the loop meanwhile.
void giveTurns(std::vector<Target>& turns)
{
    for (Target& target : turns) {
        NoticeCall call = target->take();
        const bool again = call.again;
        deliverNotice(std::move(call));
        if (!again)
            target.reset();
    }
    turns.erase(std::remove(turns.begin(), turns.end(), nullptr), turns.end());
}

void runLoop(const std::shared_ptr<Loop>& loop)
{
    pthread_setname_np(pthread_self(), "norix notifier");
    const auto period = std::chrono::milliseconds(ControllerNotifier::periodMs);
    std::vector<Target> turns;
    std::unique_lock<std::mutex> guard(loop->lock);
    while (!loop->stopped) {
        if (loop->waiting.empty()) {
            loop->wake.wait(guard, [&] { return loop->stopped || !loop->waiting.empty(); });
            continue;
        }
        if (!loop->hurried)
            loop->wake.wait_for(guard, period, [&] { return loop->stopped || loop->hurried; });
        if (loop->stopped)
            break;
        loop->hurried = false;
        turns.swap(loop->waiting);
        guard.unlock();
        giveTurns(turns);
        guard.lock();
        for (Target& target : turns)
            if (!contains(loop->waiting, target))
                loop->waiting.push_back(std::move(target));
        turns.clear();
    }
    turns.swap(loop->waiting);
    loop->ended = true;
    loop->wake.notify_all();
    guard.unlock();
    handOver(turns); // whoever still waits is told by its process call
}

// The library's shared thread: at most one loop at a time.
class SharedThread {
public:
    ~SharedThread() { shutDown(std::chrono::milliseconds(1000), false); }

    // The target gets a turn now, and more one period apart while its turns ask again. Starts a loop
    // when there is none; false when no thread can be had.
    bool wake(const Target& target)
    {
        const std::lock_guard<std::mutex> guard(lock_);
        if (!loop_ && !start())
            return false;
        {
            const std::lock_guard<std::mutex> loopGuard(loop_->lock);
            if (!contains(loop_->waiting, target))
                loop_->waiting.push_back(target);
            loop_->hurried = true;
        }
        loop_->wake.notify_all();
        return true;
    }

    // releaseHold: the library may go once the loop is joined (false while the process ends).
    void shutDown(std::chrono::milliseconds bound, bool releaseHold)
    {
        std::shared_ptr<Loop> loop;
        std::thread thread;
        void* hold = nullptr;
        {
            const std::lock_guard<std::mutex> guard(lock_);
            loop = std::move(loop_);
            thread = std::move(thread_);
            hold = std::exchange(hold_, nullptr);
        }
        if (!loop)
            return;
        std::vector<Target> waiting;
        bool ended = false;
        {
            std::unique_lock<std::mutex> loopGuard(loop->lock);
            loop->stopped = true;
            waiting.swap(loop->waiting);
            loop->wake.notify_all();
            ended = loop->wake.wait_for(loopGuard, bound, [&] { return loop->ended; });
        }
        handOver(waiting);
        if (!ended) {
            // Inside a host call that has not returned: it keeps its loop, and its code stays mapped.
            platform::pinModuleOf(reinterpret_cast<const void*>(&runLoop));
            thread.detach();
            return;
        }
        thread.join(); // only the thread's last steps were left
        if (releaseHold)
            platform::releaseModuleHold(hold);
    }

private:
    // Under lock_, with no loop.
    bool start()
    {
        auto loop = std::make_shared<Loop>();
        void* hold = platform::holdModuleOf(reinterpret_cast<const void*>(&runLoop));
        try {
            thread_ = std::thread([loop] { runLoop(loop); });
        } catch (const std::system_error&) {
            platform::releaseModuleHold(hold);
            return false;
        }
        loop_ = std::move(loop);
        hold_ = hold;
        return true;
    }

    std::mutex lock_;
    std::shared_ptr<Loop> loop_; // under lock_: the running loop
    std::thread thread_;         // under lock_: its thread
    void* hold_ = nullptr;       // under lock_: keeps the library loaded while the thread lives
};

SharedThread& sharedThread()
{
    static SharedThread shared;
    return shared;
}

} // namespace

struct ControllerNotifier::Driver {
    explicit Driver(ControllerNotifier& notifier) : hostLoop(&ControllerNotifier::timerTurn, &notifier) {}

    // The shared thread gives no more turns; returns at once, even while it is inside the host.
    void leaveSharedThread()
    {
        Target left;
        {
            const std::lock_guard<std::mutex> guard(lock);
            left = std::move(target);
        }
        if (left)
            left->detach();
    }

    std::mutex lock;        // started and target
    bool started = false;   // between start and stop
    Target target;          // the shared thread's hold on us, while no host run loop serves
    RunLoopTimer hostLoop;  // [UI thread] a timer on the host's run loop, when offered
};

ControllerNotifier::ControllerNotifier(std::shared_ptr<HostPresetChoice> choice)
    : choice_(std::move(choice)), driver_(std::make_unique<Driver>(*this))
{
}

ControllerNotifier::~ControllerNotifier()
{
    stop();
}

void ControllerNotifier::start(FUnknown* hostContext)
{
    stop();
    {
        const std::lock_guard<std::mutex> guard(driver_->lock);
        driver_->started = true;
    }
    if (!watchFromHostLoop(hostContext) && !watchFromHostLoop(reinterpret_cast<FUnknown*>(currentHandler().get()))) {
        const std::lock_guard<std::mutex> guard(driver_->lock);
        driver_->target = std::make_shared<NoticeTarget>(&ControllerNotifier::sharedTurn,
                                                         &ControllerNotifier::sharedThreadGone, this);
    }
    wake();
}

void ControllerNotifier::stop()
{
    {
        const std::lock_guard<std::mutex> guard(driver_->lock);
        driver_->started = false;
    }
    driver_->leaveSharedThread();
    notice_.stopWatching(); // a switch not told yet goes to the process call
    driver_->hostLoop.stop();
}

bool ControllerNotifier::watchFromHostLoop(FUnknown* offerer)
{
    {
        const std::lock_guard<std::mutex> guard(driver_->lock);
        if (!driver_->started)
            return false;
    }
    if (!driver_->hostLoop.running() && !driver_->hostLoop.start(offerer, periodMs))
        return false;
    driver_->leaveSharedThread();
    notice_.watch(); // the host's loop turns all along
    return true;
}

void ControllerNotifier::wake()
{
    if (notice_.waitsForNotifier())
        keepTurning();
}

void ControllerNotifier::keepTurning()
{
    const std::lock_guard<std::mutex> guard(driver_->lock);
    if (!driver_->target)
        return;
    notice_.watch();
    if (!sharedThread().wake(driver_->target))
        notice_.stopWatching(); // no thread to be had: the process call tells
}

namespace sharednotifier {

void shutDown(uint64_t boundMs)
{
    sharedThread().shutDown(std::chrono::milliseconds(boundMs), true);
}

} // namespace sharednotifier

} // namespace norix
