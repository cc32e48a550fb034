#pragma once
// The Vintage shapers' loops over a piece of samples, in the widest build this CPU runs: the
// baseline (two doubles per vector), AVX2 + FMA (four) or AVX-512 (eight), chosen once.
namespace zarn {

enum class KernelBuild; // spectral_kernels.h

struct VintageShaperBuild {
    // x = x (1 - mix) + mix (y + k (sin((x - y) / k + d) - sinD)) for the band y of each sample.
    void (*transformer)(const double* band, double* x, int n, double mix, double k, double d, double sinD);
    // x += sin(x^2 curve) depth amount.
    void (*even)(double* x, int n, double curve, double depth, double amount);
};

// First call from a non-real-time thread (it probes the CPU): every TransformerStage makes it when
// constructed.
const VintageShaperBuild& vintageShaperBuild();
// The shapers of one kernel build (the scalar build uses the baseline's), the baseline where this CPU lacks it.
const VintageShaperBuild& vintageShaperBuildOf(KernelBuild build);

} // namespace zarn
