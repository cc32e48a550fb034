#pragma once
// The plug-in's error log: one line per event that went wrong without stopping the plug-in (an
// embedded asset that failed to decode, a resample that found no memory). Lines go to the standard
// error stream, prefixed with "zarn: "; tests may put their own sink in place to see them.
//
// Threads: [any thread]. The sink is called on the thread that logs; it must not block for long.
namespace norix {

using ErrorLogSink = void (*)(const char* message);

// Writes message (static or caller-owned text, no newline) to the current sink.
void logError(const char* message) noexcept;

// Replaces the sink; null restores the standard error stream. Returns the previous sink.
// [UI thread, tests] Not meant to race with logError.
ErrorLogSink setErrorLogSink(ErrorLogSink sink) noexcept;

} // namespace norix
