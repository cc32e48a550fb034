#pragma once
// Floating-point control of the x86 processor: SSE (MXCSR) and x87 control word.
// HostCallFpGuard puts the calling thread into the plug-in's floating-point mode for one host call:
//   1. save MXCSR, load 0x9FFF (flush-to-zero, denormals-are-zero, round to nearest, all masked);
//   2. save the x87 control word, clear pending x87 exceptions, load 0x37F (masked, 64-bit, nearest);
//   3. on exit restore MXCSR, clear pending x87 exceptions, restore the x87 word.
#include <cstdint>

namespace norix {

inline uint32_t readMxcsr()
{
    uint32_t value;
    __asm__ volatile("stmxcsr %0" : "=m"(value));
    return value;
}

inline void writeMxcsr(uint32_t value)
{
    __asm__ volatile("ldmxcsr %0" : : "m"(value));
}

inline uint16_t readX87ControlWord()
{
    uint16_t value;
    __asm__ volatile("fnstcw %0" : "=m"(value));
    return value;
}

inline void writeX87ControlWord(uint16_t value)
{
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(value));
}

inline constexpr uint32_t pluginMxcsr = 0x9FFF;
inline constexpr uint16_t pluginX87ControlWord = 0x37F;

// Puts the calling thread into a given floating-point mode for one scope and restores its own mode
// on exit (pending x87 exceptions are cleared both ways).
class FpModeScope {
public:
    FpModeScope(uint32_t mxcsr, uint16_t x87ControlWord) : savedMxcsr_(readMxcsr()), savedX87_(readX87ControlWord())
    {
        writeMxcsr(mxcsr);
        writeX87ControlWord(x87ControlWord);
    }
    ~FpModeScope()
    {
        writeMxcsr(savedMxcsr_);
        writeX87ControlWord(savedX87_);
    }
    FpModeScope(const FpModeScope&) = delete;
    FpModeScope& operator=(const FpModeScope&) = delete;

private:
    uint32_t savedMxcsr_;
    uint16_t savedX87_;
};

class HostCallFpGuard : public FpModeScope {
public:
    HostCallFpGuard() : FpModeScope(pluginMxcsr, pluginX87ControlWord) {}
};

} // namespace norix
