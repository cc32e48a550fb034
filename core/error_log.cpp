/*
 * Routes error messages to a replaceable sink held in an atomic, falling back to the standard
 * error stream while none is set.
 */
#include "core/error_log.h"

#include <atomic>
#include <cstdio>

namespace norix {

namespace {

void writeToStandardError(const char* message)
{
    std::fprintf(stderr, "zarn: %s\n", message);
}

std::atomic<ErrorLogSink> currentSink{nullptr};

} // namespace

void logError(const char* message) noexcept
{
    const ErrorLogSink sink = currentSink.load(std::memory_order_acquire);
    (sink ? sink : writeToStandardError)(message ? message : "");
}

ErrorLogSink setErrorLogSink(ErrorLogSink sink) noexcept
{
    return currentSink.exchange(sink, std::memory_order_acq_rel);
}

} // namespace norix
