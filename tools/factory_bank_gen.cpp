// Build-time generator of the factory bank: reads the readable preset table (one row per program,
// one column per parameter, plain values in the units users see), maps each value to its
// normalised form through the plug-in's own parameter objects, and writes the FXB bank plus a C++
// source that embeds it.
//
// Usage: zarn_factory_bank_gen <presets.csv> <bank.fxb> <bank.cpp>
// Any defect of the table (wrong column, unknown value, value out of range, a "Default" row that
// differs from the parameter defaults) fails the build with a message naming row and column.
#include "client/parameter_kinds.h"
#include "engine/factory_bank.h"
#include "engine/parameter_list.h"
#include "engine/plugin_identity.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct TableError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Program {
    std::string name;
    std::vector<float> values; // normalised, in parameter order
};

std::string trim(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return {};
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

std::vector<std::string> splitCells(const std::string& line)
{
    std::vector<std::string> cells;
    std::stringstream stream(line);
    std::string cell;
    while (std::getline(stream, cell, ','))
        cells.push_back(trim(cell));
    return cells;
}

// Rows of the table without comment and blank lines.
std::vector<std::vector<std::string>> readTable(const char* path)
{
    std::ifstream file(path);
    if (!file)
        throw TableError(std::string("cannot read ") + path);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(file, line)) {
        std::string content = trim(line);
        if (!content.empty() && content[0] != '#')
            rows.push_back(splitCells(content));
    }
    return rows;
}

// Column heading of a parameter: its name, or for an equaliser band the short "SC3 Hz" / "Out3 Gain",
// which keeps the table's eighty band columns narrow.
std::string columnLabel(int index)
{
    static const char* const fields[] = {"On", "Hz", "Gain", "BW", "Vis"};
    auto band = [&](const char* prefix, int base) {
        int offset = index - base;
        return std::string(prefix) + std::to_string(offset / zarn::kParametersPerBand + 1) + " " +
               fields[offset % zarn::kParametersPerBand];
    };
    constexpr int bandSpan = zarn::kEqBandCount * zarn::kParametersPerBand;
    if (index >= zarn::param::SidechainBandBase && index < zarn::param::SidechainBandBase + bandSpan)
        return band("SC", zarn::param::SidechainBandBase);
    if (index >= zarn::param::OutputBandBase && index < zarn::param::OutputBandBase + bandSpan)
        return band("Out", zarn::param::OutputBandBase);
    return std::string(zarn::parameterTable()[index].name);
}

bool parseNumber(const std::string& text, double& value)
{
    if (text == "-inf") {
        value = -INFINITY;
        return true;
    }
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && std::isfinite(value);
}

// Plain text of one cell to the parameter's normalised value, through the parameter's own mapping.
double toNormalized(const norix::Parameter& parameter, const zarn::ParameterRow& row, const std::string& text)
{
    if (row.kind == zarn::ParameterKind::Bool) {
        if (text == "on" || text == "off")
            return text == "on" ? 1.0 : 0.0;
        throw TableError("expected on or off, found '" + text + "'");
    }
    double value = 0;
    if (!parseNumber(text, value))
        throw TableError("expected a number, found '" + text + "'");
    if (!(value >= row.minimum && value <= row.maximum))
        throw TableError("'" + text + "' lies outside the parameter's range");
    if (row.kind == zarn::ParameterKind::Integer) {
        double normalized = 0;
        if (value != std::floor(value) || !parameter.parseToNormalized(text, normalized))
            throw TableError("expected a whole number, found '" + text + "'");
        return normalized;
    }
    return static_cast<const norix::FloatParameter&>(parameter).valueToNormalized(value);
}

std::vector<Program> readPrograms(const char* path)
{
    auto rows = readTable(path);
    auto owned = zarn::buildParameterList();
    if (rows.empty())
        throw TableError("the table is empty");

    const auto& header = rows[0];
    if (header.size() != zarn::kParameterCount + 1 || header[0] != "Program")
        throw TableError("the heading needs 'Program' and one column per parameter");
    for (int i = 0; i < zarn::kParameterCount; ++i) {
        if (header[i + 1] != columnLabel(i))
            throw TableError("column " + std::to_string(i + 1) + " is '" + header[i + 1] + "', expected '" +
                             columnLabel(i) + "'");
    }
    if (rows.size() - 1 != zarn::kFactoryBankPrograms)
        throw TableError("the bank needs exactly " + std::to_string(zarn::kFactoryBankPrograms) + " programs");

    std::vector<Program> programs;
    for (size_t r = 1; r < rows.size(); ++r) {
        const auto& row = rows[r];
        std::string where = "program " + std::to_string(r) + " ('" + row[0] + "')";
        if (row.size() != header.size())
            throw TableError(where + " has " + std::to_string(row.size()) + " cells");
        if (row[0].empty() || row[0].size() > zarn::kFxbProgramNameSize)
            throw TableError(where + ": a name takes 1 to 28 characters");
        Program program{row[0], {}};
        for (int i = 0; i < zarn::kParameterCount; ++i) {
            try {
                program.values.push_back(static_cast<float>(
                    toNormalized(*owned[i], zarn::parameterTable()[i], row[i + 1])));
            } catch (const TableError& error) {
                throw TableError(where + ", column '" + header[i + 1] + "': " + error.what());
            }
        }
        programs.push_back(std::move(program));
    }

    // Loading "Default" must leave every parameter exactly at its default.
    if (programs[0].name != "Default")
        throw TableError("the first program must be 'Default'");
    for (int i = 0; i < zarn::kParameterCount; ++i) {
        if (programs[0].values[i] != static_cast<float>(owned[i]->defaultNormalized()))
            throw TableError("'Default', column '" + header[i + 1] + "' differs from the parameter's default");
    }
    return programs;
}

// --- FXB layout (big-endian; byte-size fields 0) ------------------------------------------------

void putBytes(std::vector<uint8_t>& out, const char* bytes, size_t count)
{
    out.insert(out.end(), bytes, bytes + count);
}

void putUint32BE(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void putFloatBE(std::vector<uint8_t>& out, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    putUint32BE(out, bits);
}

void putChunkHeader(std::vector<uint8_t>& out, const char* kindMagic)
{
    putBytes(out, "CcnK", 4);
    putUint32BE(out, 0); // byte size: readers take the layout as fixed
    putBytes(out, kindMagic, 4);
    putUint32BE(out, 1); // format version
    putBytes(out, zarn::kPluginCode.data(), 4);
    putUint32BE(out, 1); // fxVersion
}

std::vector<uint8_t> buildBank(const std::vector<Program>& programs)
{
    std::vector<uint8_t> bank;
    putChunkHeader(bank, "FxBk");
    putUint32BE(bank, static_cast<uint32_t>(programs.size()));
    bank.resize(zarn::kFxbBankHeaderSize, 0); // reserved
    for (const Program& program : programs) {
        putChunkHeader(bank, "FxCk");
        putUint32BE(bank, static_cast<uint32_t>(program.values.size()));
        char name[zarn::kFxbProgramNameSize] = {};
        std::memcpy(name, program.name.data(), program.name.size());
        putBytes(bank, name, sizeof name);
        for (float value : program.values)
            putFloatBE(bank, value);
    }
    if (bank.size() != zarn::kFactoryBankSize)
        throw TableError("bank size " + std::to_string(bank.size()) + " is not " +
                         std::to_string(zarn::kFactoryBankSize));
    return bank;
}

void writeFile(const char* path, const std::string& content)
{
    std::ofstream file(path, std::ios::binary);
    file << content;
    if (!file.flush())
        throw TableError(std::string("cannot write ") + path);
}

std::string embeddingSource(const std::vector<uint8_t>& bank)
{
    std::string source = "// Generated by zarn_factory_bank_gen from engine/factory_presets.csv. Do not edit.\n"
                         "#include \"engine/factory_bank.h\"\n\n"
                         "namespace zarn {\n\n"
                         "const unsigned char kFactoryBank[kFactoryBankSize] = {";
    char byteText[16];
    for (size_t i = 0; i < bank.size(); ++i) {
        std::snprintf(byteText, sizeof byteText, "%s0x%02x,", i % 16 ? " " : "\n    ", bank[i]);
        source += byteText;
    }
    source += "\n};\n\n} // namespace zarn\n";
    return source;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <presets.csv> <bank.fxb> <bank.cpp>\n", argv[0]);
        return 2;
    }
    try {
        auto bank = buildBank(readPrograms(argv[1]));
        writeFile(argv[2], std::string(bank.begin(), bank.end()));
        writeFile(argv[3], embeddingSource(bank));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.what());
        return 1;
    }
    return 0;
}
