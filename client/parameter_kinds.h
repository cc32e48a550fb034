#pragma once
// The kinds of Parameter and how each maps its own units to the host's [0, 1]:
//
//   kind              normalised n from value v                 value v from normalised n
//   Bool              1 if on, else 0                           on = (n >= 0.5)
//   Integer, Enum     clamp01((v - min) / (max - min))          round half away from zero of
//                                                                 (max - min) n + min, within [min, max]
//   LinearFloat       clamp01((v - min) / (max - min))          min + (max - min) n
//   LogFloat          clamp01(ln(v / min) / ln(max / min))      min exp(ln(max / min) n)
//   Gain (dB)         clamp01((exp(K v) / exp(K max))^(1/s))    (1/K) ln(exp(K max) n^s); n = 0 gives -inf dB
//   PowFloat          clamp01((v - min) / (max - min))^(1/s)    min + (max - min) n^s
//
// with K = ln 10 / 20 and s the kind's shape. Every value written from outside is first limited to
// [0, 1] (Parameter::applyHostNormalizedValue), so no kind ever stores a value outside its range or
// a NaN; the only non-finite value is a gain's minimum, minus infinity dB.
//
// Reading the value: value() of each kind is a relaxed atomic load, safe on the audio thread.
#include "client/parameter.h"

#include <span>

namespace norix {

class BoolParameter : public Parameter {
public:
    BoolParameter(std::string_view name, int32_t index, bool defaultValue);

    // [any thread, lock-free]
    bool value() const { return value_.load(std::memory_order_relaxed); }
    bool defaultValue() const { return default_; }
    // [UI thread] Between openEditGesture and closeEditGesture.
    void setFromEditor(bool value);

    double currentNormalized() const override { return value() ? 1.0 : 0.0; }
    double defaultNormalized() const override { return default_ ? 1.0 : 0.0; }
    void formatNormalized(double normalized, char* buffer, size_t size) const override;
    bool parseToNormalized(std::string_view text, double& normalized) const override;
    bool isSteppedValue() const override { return true; }
    double storedNormalizedFor(double normalized) const override { return normalized >= 0.5 ? 1.0 : 0.0; }
    void formatCurrent(char* buffer, size_t size) const override;
    const BoolParameter* asBool() const override { return this; }

protected:
    void storeNormalized(double normalized) override;

private:
    std::atomic<bool> value_;
    bool default_;
};

class IntegerParameter : public Parameter {
public:
    // The default is limited to [minimum, maximum] (maximum first, then minimum).
    IntegerParameter(std::string_view name, std::string_view unit, int32_t index, int32_t defaultValue,
                     int32_t minimum, int32_t maximum);

    // [any thread, lock-free]
    int32_t value() const { return value_.load(std::memory_order_relaxed); }
    int32_t defaultValue() const { return default_; }
    int32_t minimum() const { return min_; }
    int32_t maximum() const { return max_; }
    // [UI thread] Between openEditGesture and closeEditGesture; limited to [minimum, maximum].
    void setFromEditor(int32_t value);

    double currentNormalized() const override { return valueToNormalized(value()); }
    double defaultNormalized() const override { return valueToNormalized(default_); }
    void formatNormalized(double normalized, char* buffer, size_t size) const override;
    bool parseToNormalized(std::string_view text, double& normalized) const override;
    bool isSteppedValue() const override { return true; }
    double storedNormalizedFor(double normalized) const override { return valueToNormalized(normalizedToValue(normalized)); }
    void formatCurrent(char* buffer, size_t size) const override;
    const IntegerParameter* asInteger() const override { return this; }

    double valueToNormalized(double value) const;
    // The value a normalised value stores: rounded half away from zero, within [minimum, maximum].
    int32_t normalizedToValue(double normalized) const;

protected:
    void storeNormalized(double normalized) override;

private:
    std::atomic<int32_t> value_;
    int32_t min_;
    int32_t max_;
    int32_t default_;
};

// An integer whose values 0 .. texts.size() - 1 each have a text.
class EnumParameter : public IntegerParameter {
public:
    // texts (and the views in it) must outlive the parameter.
    EnumParameter(std::string_view name, int32_t index, std::span<const std::string_view> texts,
                  int32_t defaultValue);

    std::string_view text(int32_t value) const;

    void formatNormalized(double normalized, char* buffer, size_t size) const override;
    bool parseToNormalized(std::string_view text, double& normalized) const override;
    void formatCurrent(char* buffer, size_t size) const override;

private:
    std::span<const std::string_view> texts_;
};

// The float kinds share storage, limits, text format and the editor-side setters; each kind
// supplies its mapping (valueToNormalized, normalizedToValue).
class FloatParameter : public Parameter {
public:
    // The value starts at the default, not limited.
    FloatParameter(std::string_view name, std::string_view unit, int32_t index, double defaultValue,
                   double minimum, double maximum);

    // [any thread, lock-free]
    double value() const { return value_.load(std::memory_order_relaxed); }
    double defaultValue() const { return default_; }
    double minimum() const { return min_; }
    double maximum() const { return max_; }

    // A printf format for one double (at most 7 characters, e.g. "%2.1f"); set while the parameter
    // list is built, before any other thread sees the parameter. Initially "%2.2f".
    void setFormat(std::string_view format);
    const char* format() const { return format_; }

    // [UI thread] Between openEditGesture and closeEditGesture; limited to [minimum, maximum], NaN
    // ignored.
    void setFromEditor(double value);
    // [UI thread] setFromEditor(normalizedToValue(normalized)), with normalized limited to [0, 1].
    void setNormalizedFromEditor(double normalized);

    virtual double valueToNormalized(double value) const = 0;
    virtual double normalizedToValue(double normalized) const = 0;

    double currentNormalized() const override { return valueToNormalized(value()); }
    double defaultNormalized() const override { return valueToNormalized(default_); }
    void formatNormalized(double normalized, char* buffer, size_t size) const override;
    bool parseToNormalized(std::string_view text, double& normalized) const override;
    bool isSteppedValue() const override { return false; }
    double storedNormalizedFor(double normalized) const override;
    void formatCurrent(char* buffer, size_t size) const override;
    const FloatParameter* asFloat() const override { return this; }

protected:
    void storeNormalized(double normalized) override;
    // Writes value with the given printf format for one double.
    static void formatValue(double value, const char* format, char* buffer, size_t size);

    double min_;
    double max_;
    double default_;

private:
    std::atomic<double> value_;
    char format_[8] = "%2.2f";
};

class LinearFloatParameter : public FloatParameter {
public:
    using FloatParameter::FloatParameter;
    double valueToNormalized(double value) const override;
    double normalizedToValue(double normalized) const override;
};

// minimum must be above 0.
class LogFloatParameter : public FloatParameter {
public:
    using FloatParameter::FloatParameter;
    double valueToNormalized(double value) const override;
    double normalizedToValue(double normalized) const override;
};

// Decibels from minus infinity to maximum; unit "dB", format "%2.1f".
class GainParameter : public FloatParameter {
public:
    // ln 10 / 20 and its inverse, as the stored mapping has always used them.
    static constexpr double dbToNeper = 0.11512925464970228;
    static constexpr double neperToDb = 8.685889638065037;

    GainParameter(std::string_view name, int32_t index, double shape, double defaultDb, double maximumDb);
    double shape() const { return shape_; }
    double valueToNormalized(double value) const override;
    double normalizedToValue(double normalized) const override;

private:
    double shape_;
};

class PowFloatParameter : public FloatParameter {
public:
    PowFloatParameter(std::string_view name, std::string_view unit, int32_t index, double defaultValue,
                      double minimum, double maximum, double shape);
    double shape() const { return shape_; }
    double valueToNormalized(double value) const override;
    double normalizedToValue(double normalized) const override;

private:
    double shape_;
};

} // namespace norix
