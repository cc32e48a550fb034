#pragma once
// Zarn's 132 parameters. Their order is the parameter index everywhere: host automation, the
// state chunk, the factory bank, the editor's bindings and block processing, which reads them
// by index. Changing the order breaks every saved session, so new parameters go at the end.
#include <array>
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace norix {
class Parameter;
}

namespace zarn {

enum class ParameterKind { Gain, Integer, Bool, Linear, Log, EQFrequency };

// One row of the parameter table. Bools use min/max 0/1 and a default of 0 or 1.
struct ParameterRow {
    ParameterKind kind;
    std::string_view name;
    std::string_view shortName; // at most 7 characters, for hosts' 8-byte short labels
    std::string_view unit;
    double minimum;
    double maximum;
    double defaultValue;
    std::string_view format; // printf format of float kinds' texts
    bool automatable;
    double shape; // GainParameter only
};

inline constexpr int kParameterCount = 132;
inline constexpr int kEqBandCount = 10;
inline constexpr int kParametersPerBand = 5;

// Indices, for block processing and the editor.
namespace param {
inline constexpr int InputGain = 0;
inline constexpr int WetGain = 1;
inline constexpr int DryGain = 2;
inline constexpr int Selectivity = 3;
inline constexpr int CompEnable = 4;
inline constexpr int CompThreshold = 5;
inline constexpr int Makeup = 6;
inline constexpr int CompRatio = 7;
inline constexpr int AttackLo = 8;
inline constexpr int AttackHi = 9;
inline constexpr int CompRelease = 10;
inline constexpr int CompLinkBands = 11;
inline constexpr int CompSidechainWidth = 12;
inline constexpr int ExpandEnable = 13;
inline constexpr int ExpThreshold = 14;
inline constexpr int ExpRelative = 15;
inline constexpr int ExpRatio = 16;
inline constexpr int ExpAttack = 17;
inline constexpr int ExpRelease = 18;
inline constexpr int ExpLinkBands = 19;
inline constexpr int ExpSidechainWidth = 20;
inline constexpr int SidechainEqEnable = 21;
inline constexpr int SidechainBandBase = 22; // + 5 k: enable, Hz, gain, BW, visible
inline constexpr int SidechainTilt = 72;
inline constexpr int OutputEqEnable = 73;
inline constexpr int OutputBandBase = 74; // + 5 k: enable, Hz, gain, BW, visible
inline constexpr int OutputTilt = 124;
inline constexpr int StereoLink = 125;
inline constexpr int Listen = 126;
inline constexpr int Vintage = 127;
inline constexpr int RateMin = 128;
inline constexpr int RateMax = 129;
inline constexpr int Stage = 130;
inline constexpr int Even = 131;

// Offsets inside one band's group of five.
inline constexpr int BandEnable = 0;
inline constexpr int BandHz = 1;
inline constexpr int BandGain = 2;
inline constexpr int BandWidth = 3;
inline constexpr int BandVisible = 4;

constexpr int sidechainBand(int band, int field) { return SidechainBandBase + kParametersPerBand * band + field; }
constexpr int outputBand(int band, int field) { return OutputBandBase + kParametersPerBand * band + field; }
} // namespace param

// The whole table, in index order.
const std::array<ParameterRow, kParameterCount>& parameterTable();

// Builds one parameter object from its row.
std::unique_ptr<norix::Parameter> createParameter(const ParameterRow& row, int index);

// Builds all 132 parameters in index order.
std::vector<std::unique_ptr<norix::Parameter>> buildParameterList();

} // namespace zarn
