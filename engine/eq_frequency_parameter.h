#pragma once
// EQFrequencyParameter: an equaliser band's centre frequency, logarithmic in Hz, whose text shows
// as many decimals as the magnitude deserves: "8.50", "20.0", "440", "12000".
#include "client/parameter_kinds.h"

namespace zarn {

class EQFrequencyParameter final : public norix::LogFloatParameter {
public:
    EQFrequencyParameter(std::string_view name, int32_t index, double defaultHz, double minimumHz,
                         double maximumHz);

    // [any thread, lock-free] The text depends only on the value shown, never on earlier calls.
    void formatCurrent(char* buffer, size_t size) const override;
    void formatNormalized(double normalized, char* buffer, size_t size) const override;

    // Decimals shown for a frequency: 2 below 10 Hz, 1 below 100 Hz, none from 100 Hz up.
    static int decimalsFor(double hz);
};

} // namespace zarn
