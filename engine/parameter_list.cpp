/*
 * Turns the rows of the parameter table into norix parameter objects. createParameter picks the
 * concrete class from the row's kind and passes only the fields that class takes, then applies the
 * automation flag and short name that every kind shares. buildParameterList does this for each row
 * in table order.
 */
#include "engine/parameter_list.h"

#include "client/parameter_kinds.h"
#include "engine/eq_frequency_parameter.h"

#include <cmath>

namespace zarn {
namespace {

// Linear and Log rows share this path because both classes take the same constructor arguments and
// a printf format for their texts.
template <typename FloatKind>
std::unique_ptr<norix::Parameter> floatParameter(const ParameterRow& row, int index)
{
    auto parameter = std::make_unique<FloatKind>(row.name, row.unit, index, row.defaultValue, row.minimum,
                                                 row.maximum);
    parameter->setFormat(row.format);
    return parameter;
}

int32_t whole(double value)
{
    return static_cast<int32_t>(std::lround(value));
}

} // namespace

std::unique_ptr<norix::Parameter> createParameter(const ParameterRow& row, int index)
{
    std::unique_ptr<norix::Parameter> parameter;
    switch (row.kind) {
    case ParameterKind::Gain:
        // A gain parameter takes no minimum or unit from the row. Its lower end comes from the
        // class, and the row supplies only the shape and the maximum.
        parameter = std::make_unique<norix::GainParameter>(row.name, index, row.shape, row.defaultValue,
                                                           row.maximum);
        break;
    case ParameterKind::Integer:
        parameter = std::make_unique<norix::IntegerParameter>(row.name, row.unit, index, whole(row.defaultValue),
                                                              whole(row.minimum), whole(row.maximum));
        break;
    case ParameterKind::Bool:
        // Any nonzero default counts as on, so a default of 1.0 and a default of 0.5 both start
        // the switch on.
        parameter = std::make_unique<norix::BoolParameter>(row.name, index, row.defaultValue != 0);
        break;
    case ParameterKind::Linear:
        parameter = floatParameter<norix::LinearFloatParameter>(row, index);
        break;
    case ParameterKind::Log:
        parameter = floatParameter<norix::LogFloatParameter>(row, index);
        break;
    case ParameterKind::EQFrequency:
        parameter = std::make_unique<EQFrequencyParameter>(row.name, index, row.defaultValue, row.minimum,
                                                           row.maximum);
        break;
    }
    // Applied after the switch, once for every kind, so each constructor needs no extra argument
    // for these flags.
    if (!row.automatable)
        parameter->markNotAutomatable();
    parameter->setShortName(row.shortName);
    return parameter;
}

std::vector<std::unique_ptr<norix::Parameter>> buildParameterList()
{
    std::vector<std::unique_ptr<norix::Parameter>> list;
    list.reserve(kParameterCount);
    for (int i = 0; i < kParameterCount; ++i)
        list.push_back(createParameter(parameterTable()[i], i));
    return list;
}

} // namespace zarn
