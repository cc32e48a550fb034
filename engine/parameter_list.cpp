#include "engine/parameter_list.h"

#include "client/parameter_kinds.h"
#include "engine/eq_frequency_parameter.h"

#include <cmath>

namespace zarn {
namespace {

template <typename FloatKind>
std::unique_ptr<norix::Parameter> floatParameter(const ParameterSpec& spec, int index)
{
    auto parameter = std::make_unique<FloatKind>(spec.name, spec.unit, index, spec.defaultValue, spec.minimum,
                                                 spec.maximum);
    parameter->setFormat(spec.format);
    return parameter;
}

int32_t whole(double value)
{
    return static_cast<int32_t>(std::lround(value));
}

} // namespace

std::unique_ptr<norix::Parameter> createParameter(const ParameterSpec& spec, int index)
{
    std::unique_ptr<norix::Parameter> parameter;
    switch (spec.kind) {
    case ParameterKind::Gain:
        parameter = std::make_unique<norix::GainParameter>(spec.name, index, spec.shape, spec.defaultValue,
                                                           spec.maximum);
        break;
    case ParameterKind::Integer:
        parameter = std::make_unique<norix::IntegerParameter>(spec.name, spec.unit, index, whole(spec.defaultValue),
                                                              whole(spec.minimum), whole(spec.maximum));
        break;
    case ParameterKind::Bool:
        parameter = std::make_unique<norix::BoolParameter>(spec.name, index, spec.defaultValue != 0);
        break;
    case ParameterKind::Linear:
        parameter = floatParameter<norix::LinearFloatParameter>(spec, index);
        break;
    case ParameterKind::Log:
        parameter = floatParameter<norix::LogFloatParameter>(spec, index);
        break;
    case ParameterKind::EQFrequency:
        parameter = std::make_unique<EQFrequencyParameter>(spec.name, index, spec.defaultValue, spec.minimum,
                                                           spec.maximum);
        break;
    }
    if (!spec.automatable)
        parameter->markNotAutomatable();
    return parameter;
}

std::vector<std::unique_ptr<norix::Parameter>> buildParameterList()
{
    std::vector<std::unique_ptr<norix::Parameter>> list;
    list.reserve(kParameterCount);
    for (int i = 0; i < kParameterCount; ++i)
        list.push_back(createParameter(parameterSpecs()[i], i));
    return list;
}

} // namespace zarn
