/*
 * Formats band frequencies with decimals chosen by magnitude, for both the current value and any
 * normalised position.
 */
#include "engine/eq_frequency_parameter.h"

namespace zarn {
namespace {

const char* formatFor(double hz)
{
    // Indexed by decimalsFor, which only returns 0, 1 or 2.
    static const char* const formats[] = {"%2.0f", "%2.1f", "%2.2f"};
    return formats[EQFrequencyParameter::decimalsFor(hz)];
}

} // namespace

EQFrequencyParameter::EQFrequencyParameter(std::string_view name, int32_t index, double defaultHz,
                                           double minimumHz, double maximumHz)
    : LogFloatParameter(name, "Hz", index, defaultHz, minimumHz, maximumHz)
{
}

int EQFrequencyParameter::decimalsFor(double hz)
{
    // Compared in single precision, as the value reaches the equaliser.
    float value = static_cast<float>(hz);
    // In single precision 9.9999999 Hz becomes 10.0f, so it gets one decimal, not two.
    if (value < 10.0f)
        return 2;
    if (value < 100.0f)
        return 1;
    return 0;
}

void EQFrequencyParameter::formatCurrent(char* buffer, size_t size) const
{
    double hz = value();
    formatValue(hz, formatFor(hz), buffer, size);
}

void EQFrequencyParameter::formatNormalized(double normalized, char* buffer, size_t size) const
{
    // NaN fails the first comparison and is clamped to 0.
    double limited = normalized > 0.0 ? (normalized < 1.0 ? normalized : 1.0) : 0.0; // NaN too
    double hz = normalizedToValue(limited);
    formatValue(hz, formatFor(hz), buffer, size);
}

} // namespace zarn
