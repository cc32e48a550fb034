#pragma once
// The interface tables of VST3Client: one small entry per host method, each forwarding to the
// VST3Client operation of the same meaning inside an entry guard (no exception reaches the host;
// set-up, latency and process also run in the plug-in's floating-point mode). Every slot enters
// through hostEntry (core/host_entry.h), which holds a host's cancellation off for the call.
#include "formats/vst3/abi/vst3_audio.h"
#include "formats/vst3/abi/vst3_controller.h"

namespace norix::vst3tables {

extern const vst3::IAudioProcessorVtbl processor;
extern const vst3::IComponentVtbl component;
extern const vst3::IEditControllerVtbl controller;
extern const vst3::IEditController2Vtbl controller2;
extern const vst3::IUnitInfoVtbl unitInfo;

} // namespace norix::vst3tables
