#include "formats/vst3/shared_notifier.h"

#include "core/entry_guard.h"

#ifndef _WIN32 // Windows has a thread timer per controller instead
#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <system_error>
#include <thread>
#include <vector>
#endif

namespace norix {

void deliverNotice(const NoticeCall& call)
{
    if (!call.handler)
        return;
    guardedHostCall([&] { call.handler->vtbl->restartComponent(call.handler, call.flags); });
    call.handler->vtbl->release(call.handler);
}

NoticeCall NoticeTarget::take()
{
    const std::lock_guard<std::mutex> guard(lock_);
    return owner_ ? guardedHostCall(NoticeCall{}, [&] { return turn_(owner_); }) : NoticeCall{};
}

void NoticeTarget::detach()
{
    const std::lock_guard<std::mutex> guard(lock_);
    owner_ = nullptr;
}

#ifndef _WIN32
namespace sharednotifier {

namespace {

class Notifier {
public:
    ~Notifier() { shutDown(std::chrono::milliseconds(1000)); }

    bool wake(const std::shared_ptr<NoticeTarget>& target)
    {
        std::unique_lock<std::mutex> guard(lock_);
        if (!running_ && !start())
            return false;
        if (std::find(waiting_.begin(), waiting_.end(), target) == waiting_.end())
            waiting_.push_back(target);
        guard.unlock();
        wake_.notify_all();
        return true;
    }

    void shutDown(std::chrono::milliseconds bound)
    {
        std::unique_lock<std::mutex> guard(lock_);
        ++generation_;
        running_ = false;
        waiting_.clear();
        wake_.notify_all();
        std::thread ended = std::move(thread_);
        if (!wake_.wait_for(guard, bound, [this] { return loops_ == 0; })) {
            if (ended.joinable())
                ended.detach(); // inside a host call that does not return: nothing more can be done
            return;
        }
        guard.unlock();
        if (ended.joinable())
            ended.join(); // its loop has ended: only the last steps of its thread are left
    }

private:
    // Under lock_, with no loop of this generation running.
    bool start()
    {
        try {
            thread_ = std::thread([this, generation = generation_] { run(generation); });
        } catch (const std::system_error&) {
            return false;
        }
        running_ = true;
        ++loops_;
        return true;
    }

    void run(uint64_t generation)
    {
        pthread_setname_np(pthread_self(), "norix notifier");
        std::vector<std::shared_ptr<NoticeTarget>> turns;
        std::unique_lock<std::mutex> guard(lock_);
        const auto stopped = [&] { return generation != generation_; };
        while (!stopped()) {
            if (waiting_.empty()) {
                wake_.wait(guard, [&] { return stopped() || !waiting_.empty(); });
                continue;
            }
            if (wake_.wait_for(guard, period, stopped))
                break;
            turns.swap(waiting_);
            guard.unlock();
            giveTurns(turns);
            guard.lock();
            for (auto& target : turns)
                if (target && !stopped() && std::find(waiting_.begin(), waiting_.end(), target) == waiting_.end())
                    waiting_.push_back(std::move(target));
            turns.clear();
        }
        --loops_;
        wake_.notify_all();
    }

    // Outside lock_: the host may take as long as it likes, and call wake or shutDown meanwhile.
    static void giveTurns(std::vector<std::shared_ptr<NoticeTarget>>& turns)
    {
        for (auto& target : turns) {
            const NoticeCall call = target->take();
            deliverNotice(call);
            if (!call.again)
                target.reset();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<std::shared_ptr<NoticeTarget>> waiting_; // under lock_: targets that want a turn
    std::thread thread_;                                 // under lock_: the current generation's
    uint64_t generation_ = 0;                            // under lock_; a loop of an older one ends
    bool running_ = false;                               // under lock_: a loop of this generation runs
    int loops_ = 0;                                      // under lock_: loops of any generation not ended
};

Notifier& notifier()
{
    static Notifier shared;
    return shared;
}

} // namespace

bool wake(const std::shared_ptr<NoticeTarget>& target)
{
    return notifier().wake(target);
}

void shutDown(std::chrono::milliseconds bound)
{
    notifier().shutDown(bound);
}

} // namespace sharednotifier
#endif

} // namespace norix
