#pragma once
// A VST 3 host that calls a plug-in around a preset choice the way Ardour 7.3 does
// (shared/reference facts, seen in its build):
// - it keeps its own copy of every value: its controls and its saved session show that copy; the
//   copy is what it last put in its own queue (an edit, or a value it re-read), not what the plug-in
//   got;
// - an edit becomes the copy and takes no lock; while the plug-in runs it goes through a ring
//   buffer that the next process call moves into the queue, else straight into the queue (one
//   point per parameter at offset 0, a later value replacing the earlier);
// - a factory preset choice holds the instance's (non-recursive) lock around queueing the selector
//   and setParamNormalized of it;
// - restartComponent re-reads every value and queues, and takes as its copy, each that differs from
//   the copy; off the process thread it takes the instance's lock, so called from inside the choice
//   on the choosing thread it would deadlock: the model counts that as a deadlock instead;
// - a process call only tries the lock, is skipped while it is held, and takes the whole queue; the
//   plug-in's output parameter changes become the copy only while the plug-in's editor is open.
#include "tests/formats/vst3_test_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace vst3test {

class ArdourModelHost : public ScriptedHandler<ArdourModelHost> {
public:
    IComponentHandler face{&scriptedTable<ArdourModelHost>};
    std::atomic<int32_t> refs{1};

    // attach: set as the plug-in's handler now (else attach() later).
    ArdourModelHost(Plugin& plugin, int32_t parameterCount, bool attachNow = true) : plugin_(plugin)
    {
        for (ParamID id = 0; id < static_cast<ParamID>(parameterCount); ++id)
            ids_.push_back(id);
        ids_.push_back(998);
        ids_.push_back(999);
        for (ParamID id : ids_)
            copy_[id] = plugin_.value(id); // what it reads when it loads the plug-in
        if (attachNow)
            attach();
    }
    // Takes its handler back and, as a host does before it lets the handler go, waits until the
    // plug-in has given back every reference (its notifier holds one for a call it is making).
    ~ArdourModelHost()
    {
        if (attached_)
            plugin_.controller->vtbl->setComponentHandler(plugin_.controller, nullptr);
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (refs.load() != 1 && std::chrono::steady_clock::now() < bound)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(refs.load(), 1) << "the plug-in's call into the host outlives it";
    }
    ArdourModelHost(const ArdourModelHost&) = delete;
    ArdourModelHost& operator=(const ArdourModelHost&) = delete;

    void attach()
    {
        attached_ = plugin_.controller->vtbl->setComponentHandler(plugin_.controller, &face) == kResultOk;
    }

    // The preset menu or a script's load_preset. processFirst: the process thread takes the lock the
    // moment the choice lets it go, before anyone waiting for it. insideTheChoice runs on the
    // choosing thread right after setParamNormalized, the lock still held.
    void choose(double selector, bool processFirst = false, int32_t frames = 512,
                const std::function<void()>& insideTheChoice = {})
    {
        std::unique_lock<std::mutex> instance(instanceLock_);
        {
            const std::lock_guard<std::mutex> guard(stateLock_);
            queue_[999] = selector;
            copy_[999] = selector;
            choosingThread_ = std::this_thread::get_id();
        }
        plugin_.set(999, selector);
        if (insideTheChoice)
            insideTheChoice();
        {
            const std::lock_guard<std::mutex> guard(stateLock_);
            choosingThread_ = {};
        }
        if (processFirst)
            processHolding(frames);
    }

    // An edit: a control, a script's set_parameter or automation.
    void setValue(ParamID id, double value)
    {
        const std::lock_guard<std::mutex> guard(stateLock_);
        if (running_)
            ring_.emplace_back(id, value);
        else
            queue_[id] = value;
        copy_[id] = value;
    }

    // Ardour's deactivate and activate (no process call in between).
    void deactivate()
    {
        plugin_.processor->vtbl->setProcessing(plugin_.processor, 0);
        plugin_.component->vtbl->setActive(plugin_.component, 0);
        const std::lock_guard<std::mutex> guard(stateLock_);
        running_ = false;
    }
    void activate()
    {
        plugin_.component->vtbl->setActive(plugin_.component, 1);
        plugin_.processor->vtbl->setProcessing(plugin_.processor, 1);
        const std::lock_guard<std::mutex> guard(stateLock_);
        running_ = true;
    }
    // While the plug-in's editor is open, its output parameter changes reach the copy.
    void setEditorOpen(bool open)
    {
        const std::lock_guard<std::mutex> guard(stateLock_);
        editorOpen_ = open;
    }

    // One process call that gets through: a cycle that finds the lock held is skipped, and the next
    // one tries again.
    void process(int32_t frames = 512)
    {
        for (;;) {
            std::unique_lock<std::mutex> instance(instanceLock_, std::try_to_lock);
            if (instance) {
                processHolding(frames);
                return;
            }
            std::this_thread::yield();
        }
    }

    double copy(ParamID id)
    {
        const std::lock_guard<std::mutex> guard(stateLock_);
        return copy_[id];
    }
    // The parameters whose copy is not what the plug-in holds.
    std::vector<ParamID> disagreements(double tolerance = 1e-6)
    {
        std::vector<ParamID> differ;
        for (ParamID id : ids_)
            if (std::abs(copy(id) - plugin_.value(id)) > tolerance)
                differ.push_back(id);
        return differ;
    }
    int restarts() const { return restarts_.load(); }
    // When the latest restartComponent began.
    std::chrono::steady_clock::time_point lastRestart()
    {
        const std::lock_guard<std::mutex> guard(stateLock_);
        return lastRestart_;
    }
    int deadlocks() const { return deadlocks_.load(); }

    static tresult VST3_CALL restartComponent(IComponentHandler* f, int32_t flags)
    {
        ArdourModelHost& self = of(f);
        if ((flags & kParamValuesChanged) == 0)
            return kResultOk;
        std::unique_lock<std::mutex> instance;
        {
            const std::lock_guard<std::mutex> guard(self.stateLock_);
            self.lastRestart_ = std::chrono::steady_clock::now();
            if (self.choosingThread_ == std::this_thread::get_id()) {
                ++self.deadlocks_; // Ardour would wait here for its own lock for ever
                return kResultOk;
            }
            if (self.processThread_ != std::this_thread::get_id())
                instance = std::unique_lock<std::mutex>(self.instanceLock_, std::defer_lock);
        }
        if (instance.mutex())
            instance.lock();
        for (ParamID id : self.ids_) {
            const double value = self.plugin_.value(id);
            const std::lock_guard<std::mutex> guard(self.stateLock_);
            if (value != self.copy_[id]) {
                self.queue_[id] = value;
                self.copy_[id] = value;
            }
        }
        ++self.restarts_;
        return kResultOk;
    }

private:
    // Under the instance's lock.
    void processHolding(int32_t frames)
    {
        ParameterChanges changes, out;
        {
            const std::lock_guard<std::mutex> guard(stateLock_);
            processThread_ = std::this_thread::get_id();
            for (const auto& [id, value] : ring_)
                queue_[id] = value;
            ring_.clear();
            for (const auto& [id, value] : queue_)
                changes.add(id, {{0, value}});
            queue_.clear();
        }
        AudioBlock block(2, 2, frames);
        block.data.inputParameterChanges = &changes.face;
        block.data.outputParameterChanges = &out.face;
        plugin_.process(block);
        const std::lock_guard<std::mutex> guard(stateLock_);
        processThread_ = {};
        for (const ValueQueue& queue : out.queues)
            if (editorOpen_ && !queue.points.empty())
                copy_[queue.id] = queue.points.back().second;
    }

    Plugin& plugin_;
    bool attached_ = false;
    std::vector<ParamID> ids_;
    std::mutex instanceLock_; // Ardour's per-instance lock
    std::mutex stateLock_;    // the model's own: the queue, the copies, the threads
    std::map<ParamID, double> queue_;
    std::vector<std::pair<ParamID, double>> ring_;
    bool running_ = true;
    bool editorOpen_ = false;
    std::map<ParamID, double> copy_;
    std::thread::id choosingThread_, processThread_;
    std::chrono::steady_clock::time_point lastRestart_;
    std::atomic<int> restarts_{0}, deadlocks_{0};
};

} // namespace vst3test
