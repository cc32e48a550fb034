// VST3Client: the edit controller and unit information. Two parameters exist only at the host
// boundary: the bypass switch (ID 998) and the factory-preset selector (ID 999).
#include "formats/vst3/vst3_client.h"

#include "formats/vst3/norix_view.h"
#include "formats/vst3/vst3_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace norix {

using namespace vst3;

namespace {

void fillParameterInfo(ParameterInfo& info, ParamID id, const char* title, const char* shortTitle,
                       std::string_view units, int32_t steps, double defaultValue, int32_t flags)
{
    info.id = id;
    vst3text::copyToString128(title, info.title);
    vst3text::copyToString128(shortTitle, info.shortTitle);
    vst3text::copyToString128(units, info.units);
    info.stepCount = steps;
    info.defaultNormalizedValue = defaultValue;
    info.unitId = kRootUnitId;
    info.flags = flags;
}

} // namespace

bool VST3Client::isClientParameter(ParamID id) const
{
    return id < static_cast<ParamID>(client_->parameterCount());
}

bool VST3Client::isSteppedParameter(ParamID id) const
{
    if (id == bypassId || id == presetId)
        return true;
    return isClientParameter(id) && client_->parameter(static_cast<int32_t>(id)).isSteppedValue();
}

int32_t VST3Client::presetIndexFor(double normalized) const
{
    // NaN and values below 0 select the first preset; nothing here turns NaN into an integer.
    if (!(normalized > 0.0))
        return 0;
    const double scaled = std::min(normalized, 1.0) * (maxPresetIndex_ + 1);
    return std::min(maxPresetIndex_, static_cast<int32_t>(scaled));
}

bool VST3Client::switchPreset(int32_t index, bool evenIfCurrent)
{
    PresetBank& bank = client_->presetBank();
    if (index == bank.currentIndex() && !evenIfCurrent)
        return false; // its selector sent again (a write-back, constant automation) keeps every edit
    restoredOverPreset_ = false;
    // Hosts list these as factory presets: each gives its factory values, and keeps no edits.
    return bank.selectPresetAsStored(index);
}

void VST3Client::selectPresetFromHost(double normalized)
{
    if (presetCount() < 1)
        return;
    {
        BankAccess access = client_->presetBank().waitForAccess();
        const int32_t index = presetIndexFor(normalized);
        const uint32_t framesApplied = presetChoice_->framesApplied();
        // The current preset chosen again after a restored state (a user preset saved over it)
        // gives its factory values too.
        if (!switchPreset(index, restoredOverPreset_))
            return; // the running preset: its selector, if the host queues it, still changes nothing
        presetChoice_->chosen(index);
        // A process call that wrote values of its own meanwhile has them written over: the choice
        // comes out whole.
        if (presetChoice_->writtenOverSince(framesApplied))
            switchPreset(index, true);
        notifier_.markSwitched();
    }
    notifier_.wakeAfterSwitch(); // the host hears of it once its call has returned
}

ParamID VST3Client::idFromHost(ParamID id) const
{
    // One host sends host indices where IDs belong.
    if (isVstHostHost_ && id != bypassId && id != presetId)
        return id == 0 ? bypassId : id == 1 ? presetId : id - 2;
    return id;
}

double VST3Client::storedFor(int32_t index, double normalized) const
{
    return client_->parameter(index).storedNormalizedFor(std::clamp(normalized, 0.0, 1.0));
}

IParamValueQueue* VST3Client::selectorQueue(IParameterChanges* changes) const
{
    const int32_t count = changes && presetCount() > 0 ? changes->vtbl->getParameterCount(changes) : 0;
    for (int32_t k = 0; k < count; ++k) {
        IParamValueQueue* queue = changes->vtbl->getParameterData(changes, k);
        if (queue && idFromHost(queue->vtbl->getParameterId(queue)) == presetId)
            return queue;
    }
    return nullptr;
}

HostPresetChoice::Selector VST3Client::selectorIn(IParamValueQueue* queue) const
{
    int32_t offset = 0;
    double value = 0.0;
    const bool sent = queue && queue->vtbl->getPointCount(queue) > 0 &&
                      queue->vtbl->getPoint(queue, 0, &offset, &value) == kResultOk && std::isfinite(value);
    return presetChoice_->selectorArrived(sent ? presetIndexFor(value) : -1);
}

bool VST3Client::appliesQueue(IParamValueQueue* queue, const HostPresetChoice::Selector& selector, bool& retell) const
{
    const ParamID id = idFromHost(queue->vtbl->getParameterId(queue));
    if (id == presetId)
        return !selector.confirms;
    const int32_t points = queue->vtbl->getPointCount(queue);
    int32_t offset = 0;
    double last = 0.0;
    if (!selector.confirms || !isClientParameter(id) || points < 1 ||
        queue->vtbl->getPoint(queue, points - 1, &offset, &last) != kResultOk || !std::isfinite(last))
        return true;
    const auto index = static_cast<int32_t>(id);
    const bool heard = presetChoice_->lastHeard(selector, index, storedFor(index, last));
    // Queued before the host heard of its choice: the whole queue gives way, so that no step of a
    // ramp toward the earlier choice's value is kept.
    if (selector.beforeTheHostHeard)
        return !heard;
    // Queued after: the host's word, which it may no longer show (an edit that reached its queue
    // behind what it re-read): it re-reads once the call is over.
    retell = retell || !heard;
    return true;
}

void VST3Client::requestPresetFromAudio(double normalized, int32_t from)
{
    if (presetCount() < 1)
        return;
    requestedPreset_ = presetIndexFor(normalized);
    requestedFrom_ = from;
}

bool VST3Client::applyRequestedPreset()
{
    if (requestedPreset_ < 0)
        return false;
    BankAccess access = client_->presetBank().tryAccess();
    if (!access)
        return false; // the UI side is saving, restoring or switching: tried again at the next frame
    if (!switchPreset(std::exchange(requestedPreset_, -1)))
        return false;
    notifier_.markSwitched();
    return true;
}

void VST3Client::reportSwitchedValues(IParameterChanges* changes, int32_t frames)
{
    if (!changes || !notifier_.claimForProcess(frames, processRate_.load(std::memory_order_relaxed)))
        return;
    const auto report = [&](ParamID id) {
        int32_t index = 0;
        if (IParamValueQueue* queue = changes->vtbl->addParameterData(changes, &id, &index))
            queue->vtbl->addPoint(queue, 0, readNormalizedParameter(id), &index);
    };
    report(presetId);
    for (int32_t i = 0; i < client_->parameterCount(); ++i)
        report(static_cast<ParamID>(i));
}

tresult VST3Client::describeParameter(int32_t hostIndex, ParameterInfo* info) const
{
    if (!info)
        return kInvalidArgument;
    if (static_cast<uint32_t>(hostIndex) >= static_cast<uint32_t>(hostParameterCount()))
        return kResultFalse;
    *info = ParameterInfo{};
    if (hostIndex == 0) {
        fillParameterInfo(*info, bypassId, "Bypass", "Byp", "", 1, 0.0,
                          ParameterInfo::kCanAutomate | ParameterInfo::kIsList | ParameterInfo::kIsBypass);
    } else if (hostIndex == 1) {
        fillParameterInfo(*info, presetId, "Preset", "Pre", "", maxPresetIndex_, 0.0, ParameterInfo::kIsProgramChange);
    } else {
        const Parameter& parameter = client_->parameter(hostIndex - 2);
        const bool automatable = parameter.isHostAutomatable() || hostKind_ == HostKind::live;
        const std::string name(parameter.displayName()), shortName(parameter.shortName());
        fillParameterInfo(*info, static_cast<ParamID>(hostIndex - 2), name.c_str(), shortName.c_str(),
                          parameter.unitLabel(), 0, parameter.defaultNormalized(),
                          automatable ? ParameterInfo::kCanAutomate : 0);
    }
    return kResultOk;
}

tresult VST3Client::formatParameterValue(ParamID id, double normalized, char16* string) const
{
    if (!string)
        return kInvalidArgument;
    if (id == presetId) {
        vst3text::copyToString128(presetCount() < 1 ? "None" : client_->presetBank().preset(presetIndexFor(normalized)).name(),
                                  string);
        return kResultOk;
    }
    if (id == bypassId) {
        vst3text::copyToString128(normalized >= 0.5 ? "Yes" : "No", string);
        return kResultOk;
    }
    if (!isClientParameter(id) || std::isnan(normalized))
        return kResultFalse;
    char text[128] = {};
    client_->parameter(static_cast<int32_t>(id)).formatNormalized(std::clamp(normalized, 0.0, 1.0), text, sizeof text);
    vst3text::copyToString128(text, string);
    return kResultOk;
}

tresult VST3Client::parseParameterValue(ParamID id, const char16* string, double* normalized) const
{
    if (!string || !normalized)
        return kInvalidArgument;
    if (!isClientParameter(id))
        return kResultFalse;
    const std::string text = vst3text::narrowString128(string);
    double value = 0.0;
    if (!client_->parameter(static_cast<int32_t>(id)).parseToNormalized(text, value))
        return kResultFalse;
    *normalized = value;
    return kResultOk;
}

double VST3Client::toPlainValue(ParamID id, double normalized) const
{
    if (id == presetId)
        return presetIndexFor(normalized);
    if (id == bypassId)
        return normalized >= 0.5 ? 1.0 : 0.0;
    return isClientParameter(id) ? normalized : 0.0;
}

double VST3Client::toNormalizedValue(ParamID id, double plain) const
{
    if (id == presetId)
        return maxPresetIndex_ == 0 || std::isnan(plain) ? 0.0 : std::clamp(plain / maxPresetIndex_, 0.0, 1.0);
    return (id == bypassId || isClientParameter(id)) ? plain : 0.0;
}

double VST3Client::readNormalizedParameter(ParamID id) const
{
    if (id == presetId)
        return maxPresetIndex_ == 0 ? 0.0
                                    : static_cast<double>(client_->presetBank().currentIndex()) / maxPresetIndex_;
    if (id == bypassId)
        return bypassed_.load(std::memory_order_relaxed) ? 1.0 : 0.0;
    return isClientParameter(id) ? client_->parameter(static_cast<int32_t>(id)).hostNormalizedValue() : 0.0;
}

tresult VST3Client::writeNormalizedParameter(ParamID id, double normalized)
{
    if (!std::isfinite(normalized))
        return kInvalidArgument; // nothing changes, the bypass and the preset selector included
    if (id == bypassId) {
        bypassed_.store(normalized >= 0.5);
        return kResultOk;
    }
    if (id == presetId) {
        selectPresetFromHost(normalized);
        return kResultOk;
    }
    if (!isClientParameter(id))
        return kResultFalse;
    return client_->parameter(static_cast<int32_t>(id)).applyHostNormalizedValue(normalized) ? kResultOk
                                                                                             : kInvalidArgument;
}

void VST3Client::applyParameterChange(ParamID id, double normalized)
{
    if (!std::isfinite(normalized))
        return; // no answer to give here: the point is skipped, the bypass and preset included
    id = idFromHost(id);
    if (id == presetId)
        requestPresetFromAudio(normalized, std::numeric_limits<int32_t>::min());
    else if (id == bypassId)
        bypassed_.store(normalized >= 0.5, std::memory_order_relaxed);
    else if (isClientParameter(id))
        client_->applyHostParameterValue(static_cast<int32_t>(id), static_cast<float>(normalized));
}

tresult VST3Client::takeComponentHandler(IComponentHandler* handler)
{
    // The host's addRef and release may do anything: the caller's HostCallScope keeps us alive.
    if (handler != componentHandler())
        notifier_.handlerChanged(handler);
    return kResultOk;
}

tresult VST3Client::knobModeRequest(int32_t mode) const
{
    return mode == kLinearMode ? kResultOk : kResultFalse;
}

tresult VST3Client::describeUnit(int32_t unitIndex, UnitInfo* info) const
{
    if (!info)
        return kInvalidArgument;
    if (unitIndex != 0)
        return kResultFalse;
    info->id = kRootUnitId;
    info->parentUnitId = kNoParentUnitId;
    vst3text::copyToString128("Root Unit", info->name);
    info->programListId = static_cast<int32_t>(presetId);
    return kResultOk;
}

tresult VST3Client::describeProgramList(int32_t, ProgramListInfo* info) const
{
    if (!info)
        return kInvalidArgument;
    info->id = static_cast<int32_t>(presetId);
    vst3text::copyToString128("Factory Presets", info->name);
    info->programCount = presetCount();
    return kResultOk;
}

tresult VST3Client::presetNameAt(int32_t listId, int32_t programIndex, char16* name) const
{
    if (!name)
        return kInvalidArgument;
    if (listId != static_cast<int32_t>(presetId) || programIndex < 0 || programIndex >= presetCount())
        return kResultFalse;
    vst3text::copyToString128(client_->presetBank().preset(programIndex).name(), name);
    return kResultOk;
}

vst3::IPlugView* VST3Client::makeEditorView(const char* name)
{
    if (!name || std::strcmp(name, vst3::kEditorViewName) != 0 || !client_->description().hasEditor)
        return nullptr;
    // Until the plug-in has an editor, hosts get no view and show their own controls.
    client_->ensureEditor();
    if (!client_->editor())
        return nullptr;
    return (new NorixView(*this))->face();
}

} // namespace norix
