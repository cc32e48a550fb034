/*
 * Converts each parameter kind between its own values and the host's normalised [0, 1], and
 * formats and parses its text. Each kind keeps its value in an atomic written with relaxed order:
 * storeNormalized writes it on the host path, and setFromEditor writes it and then reports the
 * normalised form through reportEditorChange. The float kinds route storing, formatting and
 * parsing through the subclass virtuals valueToNormalized and normalizedToValue, so every path
 * uses one mapping. The parsers copy text into a fixed terminated buffer for the C library, and
 * each failure returns false with a NaN result.
 */
#include "client/parameter_kinds.h"

#include "core/text_copy.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace norix {

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Values above 1 become 1, then values below 0 become 0; NaN becomes 0.
double clamp01(double x)
{
    // Written as !(x >= 0.0) so that NaN, for which every comparison is false, also gives 0; a
    // test of x < 0.0 would let NaN through.
    if (!(x >= 0.0))
        return 0.0;
    return x > 1.0 ? 1.0 : x;
}

// (v - min) / (max - min) limited to [0, 1]; a range without width maps everything to 0.
double linearNormalized(double value, double minimum, double maximum)
{
    // Avoids 0/0: with minimum = maximum = 5 the result is 0, not NaN.
    if (maximum == minimum)
        return 0.0;
    return clamp01((value - minimum) / (maximum - minimum));
}

// Copies a text into a terminated buffer for the C parsers; fails for texts that don't fit.
bool copyText(std::string_view text, char (&out)[maxParameterTextLength + 1])
{
    if (text.size() > maxParameterTextLength)
        return false;
    if (!text.empty())
        std::memcpy(out, text.data(), text.size());
    // Index text.size() is at most maxParameterTextLength, and the buffer has one more slot; empty
    // text gives just the terminator.
    out[text.size()] = '\0';
    return true;
}

// A number at the start of the text (leading white space and trailing characters allowed, as
// users type "3 dB"); fails for no number, NaN, infinities and overflow.
bool parseDouble(std::string_view text, double& result)
{
    char buffer[maxParameterTextLength + 1];
    if (!copyText(text, buffer))
        return false;
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(buffer, &end);
    // end == buffer means strtod read nothing, as for "dB"; isfinite rejects "nan", "inf" and
    // results that overflowed to infinity.
    if (end == buffer || !std::isfinite(value))
        return false;
    result = value;
    return true;
}

// Reads a base-10 integer at the start of the text, with the same leading white space and trailing
// characters allowed as parseDouble.
bool parseInt32(std::string_view text, int32_t& result)
{
    char buffer[maxParameterTextLength + 1];
    if (!copyText(text, buffer))
        return false;
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(buffer, &end, 10);
    // strtoll yields long long, so the int32 range is checked here: "3000000000" parses but
    // exceeds INT32_MAX and fails; ERANGE covers text beyond long long.
    if (end == buffer || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return false;
    result = static_cast<int32_t>(value);
    return true;
}

// A null buffer or zero size writes nothing.
void formatInteger(int32_t value, char* buffer, size_t size)
{
    if (buffer && size)
        std::snprintf(buffer, size, "%d", static_cast<int>(value));
}

// Marks a failed parse: the output becomes NaN and the result false, so each parser fails in one
// return statement.
bool parseFailed(double& normalized)
{
    normalized = notANumber;
    return false;
}

} // namespace

// --- BoolParameter ---------------------------------------------------------------------------

BoolParameter::BoolParameter(std::string_view name, int32_t index, bool defaultValue)
    : Parameter(name, {}, index), value_(defaultValue), default_(defaultValue)
{
}

// Stores the state, then reports its normalised form, 1 for on and 0 for off.
void BoolParameter::setFromEditor(bool value)
{
    value_.store(value, std::memory_order_relaxed);
    reportEditorChange(value ? 1.0 : 0.0);
}

void BoolParameter::storeNormalized(double normalized)
{
    // Threshold at 0.5: 0.5 stores true, 0.49 stores false, and NaN compares false and stores
    // false.
    value_.store(normalized >= 0.5, std::memory_order_relaxed);
}

void BoolParameter::formatNormalized(double normalized, char* buffer, size_t size) const
{
    // Uses the same 0.5 threshold as storeNormalized, so the text names the state that would be
    // stored.
    copyTextTruncated(normalized >= 0.5 ? "yes" : "no", buffer, size);
}

void BoolParameter::formatCurrent(char* buffer, size_t size) const
{
    copyTextTruncated(value() ? "yes" : "no", buffer, size);
}

bool BoolParameter::parseToNormalized(std::string_view text, double& normalized) const
{
    // Only the exact texts "yes" and "no" are accepted, the same texts the formatters write; "Yes"
    // or "1" fail.
    if (text == "yes")
        normalized = 1.0;
    else if (text == "no")
        normalized = 0.0;
    else
        return parseFailed(normalized);
    return true;
}

// --- IntegerParameter ------------------------------------------------------------------------

IntegerParameter::IntegerParameter(std::string_view name, std::string_view unit, int32_t index,
                                   int32_t defaultValue, int32_t minimum, int32_t maximum)
    : Parameter(name, unit, index), min_(minimum), max_(maximum),
      default_(std::max(std::min(defaultValue, maximum), minimum))
{
    // The atomic starts at the limited default: default 20 with range 0..10 stores 10.
    value_.store(default_, std::memory_order_relaxed);
}

double IntegerParameter::valueToNormalized(double value) const
{
    return linearNormalized(value, min_, max_);
}

int32_t IntegerParameter::normalizedToValue(double normalized) const
{
    // Works in double so max - min can't overflow int32; min -5, max 5 and n 0.26 give 10 × 0.26 -
    // 5 = -2.4.
    double x = (static_cast<double>(max_) - min_) * clamp01(normalized) + min_;
    // Adding ±0.5 and then truncating rounds half away from zero: -2.4 becomes -2.9, which
    // truncates to -2; 2.5 becomes 3.0, which gives 3.
    x += x < 0.0 ? -0.5 : 0.5;
    // Limits the double before the cast, so the cast only sees values in [min, max].
    double limited = std::max(std::min(std::trunc(x), static_cast<double>(max_)), static_cast<double>(min_));
    return static_cast<int32_t>(limited);
}

void IntegerParameter::setFromEditor(int32_t value)
{
    // Limits before storing, so the stored value and the reported normalised value agree.
    int32_t limited = std::max(std::min(value, max_), min_);
    value_.store(limited, std::memory_order_relaxed);
    reportEditorChange(valueToNormalized(limited));
}

void IntegerParameter::storeNormalized(double normalized)
{
    // normalizedToValue clamps n itself, so any host input stores an integer in range.
    value_.store(normalizedToValue(normalized), std::memory_order_relaxed);
}

void IntegerParameter::formatNormalized(double normalized, char* buffer, size_t size) const
{
    formatInteger(normalizedToValue(normalized), buffer, size);
}

void IntegerParameter::formatCurrent(char* buffer, size_t size) const
{
    formatInteger(value(), buffer, size);
}

bool IntegerParameter::parseToNormalized(std::string_view text, double& normalized) const
{
    int32_t value = 0;
    if (!parseInt32(text, value))
        return parseFailed(normalized);
    // The parsed integer isn't limited, but valueToNormalized clamps the result: 15 in range 0..10
    // gives 1.
    normalized = valueToNormalized(value);
    return true;
}

// --- EnumParameter ---------------------------------------------------------------------------

EnumParameter::EnumParameter(std::string_view name, int32_t index, std::span<const std::string_view> texts,
                             int32_t defaultValue)
    : IntegerParameter(name, {}, index, defaultValue, 0,
                       std::max<int32_t>(0, static_cast<int32_t>(texts.size()) - 1)),
      texts_(texts)
{
}

// Values outside 0 .. texts.size() - 1 give an empty view, so formatting them writes empty text.
std::string_view EnumParameter::text(int32_t value) const
{
    if (value < 0 || static_cast<size_t>(value) >= texts_.size())
        return {};
    return texts_[static_cast<size_t>(value)];
}

void EnumParameter::formatNormalized(double normalized, char* buffer, size_t size) const
{
    // Rounds through normalizedToValue, so the text is the one that storing this normalised value
    // would select.
    copyTextTruncated(text(normalizedToValue(normalized)), buffer, size);
}

void EnumParameter::formatCurrent(char* buffer, size_t size) const
{
    copyTextTruncated(text(value()), buffer, size);
}

bool EnumParameter::parseToNormalized(std::string_view input, double& normalized) const
{
    // Exact, case-sensitive match; with repeated texts the first wins. Index i maps through the
    // range 0 .. size - 1: with 4 texts, index 2 gives 2/3.
    for (size_t i = 0; i < texts_.size(); ++i) {
        if (texts_[i] == input) {
            normalized = valueToNormalized(static_cast<double>(i));
            return true;
        }
    }
    return parseFailed(normalized);
}

// --- FloatParameter --------------------------------------------------------------------------

FloatParameter::FloatParameter(std::string_view name, std::string_view unit, int32_t index,
                               double defaultValue, double minimum, double maximum)
    : Parameter(name, unit, index), min_(minimum), max_(maximum), default_(defaultValue), value_(defaultValue)
{
}

// At most 7 characters are kept, so the 8-byte format_ always has room for the terminator; empty
// input leaves an empty format.
void FloatParameter::setFormat(std::string_view format)
{
    size_t length = std::min(format.size(), sizeof format_ - 1);
    if (length)
        std::memcpy(format_, format.data(), length);
    format_[length] = '\0';
}

void FloatParameter::setFromEditor(double value)
{
    // Without this check, std::max(min_, NaN) would yield min_ and the parameter would jump to its
    // minimum.
    if (std::isnan(value))
        return;
    double limited = std::min(max_, std::max(min_, value));
    value_.store(limited, std::memory_order_relaxed);
    reportEditorChange(valueToNormalized(limited));
}

void FloatParameter::setNormalizedFromEditor(double normalized)
{
    if (std::isnan(normalized))
        return;
    // Clamps first because the subclass mappings don't limit n; setFromEditor then limits the
    // value again and reports it.
    setFromEditor(normalizedToValue(clamp01(normalized)));
}

double FloatParameter::storedNormalizedFor(double normalized) const
{
    // Round trip through the mapping, giving the position that storing n would actually produce;
    // 1.3 is clamped to 1 before mapping.
    return valueToNormalized(normalizedToValue(clamp01(normalized)));
}

void FloatParameter::storeNormalized(double normalized)
{
    // No clamp and no report here: the value is stored exactly as the subclass mapping returns it.
    value_.store(normalizedToValue(normalized), std::memory_order_relaxed);
}

void FloatParameter::formatValue(double value, const char* format, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // format_ takes one double; snprintf truncates to size and always terminates.
    std::snprintf(buffer, size, format, value);
#pragma GCC diagnostic pop
}

void FloatParameter::formatNormalized(double normalized, char* buffer, size_t size) const
{
    // Clamps n, so the text matches what storing it would produce.
    formatValue(normalizedToValue(clamp01(normalized)), format_, buffer, size);
}

void FloatParameter::formatCurrent(char* buffer, size_t size) const
{
    formatValue(value(), format_, buffer, size);
}

bool FloatParameter::parseToNormalized(std::string_view text, double& normalized) const
{
    double value = 0.0;
    if (!parseDouble(text, value))
        return parseFailed(normalized);
    // Limiting first keeps mappings such as the logarithm defined for any typed number.
    normalized = valueToNormalized(std::min(max_, std::max(min_, value)));
    return true;
}

// --- Float kinds -----------------------------------------------------------------------------

double LinearFloatParameter::valueToNormalized(double value) const
{
    return linearNormalized(value, min_, max_);
}

double LinearFloatParameter::normalizedToValue(double normalized) const
{
    // The result is limited to [min, max]; with min 0, max 10 and n 0.25 it is 2.5.
    return std::max(std::min(min_ + (max_ - min_) * normalized, max_), min_);
}

double LogFloatParameter::valueToNormalized(double value) const
{
    // With min 20, max 20000 and value 200: ln 10 / ln 1000 = 1/3.
    double n = std::log(value / min_) / std::log(max_ / min_);
    // Value 0 gives a logarithm of minus infinity and a negative value gives NaN; both end as 0
    // here.
    if (!(n >= 0.0))
        return 0.0;
    return n > 1.0 ? 1.0 : n;
}

double LogFloatParameter::normalizedToValue(double normalized) const
{
    // The inverse without a clamp on n: n = 1/3 gives 20 × 1000^(1/3) = 200.
    return min_ * std::exp(std::log(max_ / min_) * normalized);
}

GainParameter::GainParameter(std::string_view name, int32_t index, double shape, double defaultDb,
                             double maximumDb)
    : FloatParameter(name, "dB", index, defaultDb, -std::numeric_limits<double>::infinity(), maximumDb),
      shape_(shape)
{
    // Replaces the float default format with one decimal place.
    setFormat("%2.1f");
}

double GainParameter::valueToNormalized(double value) const
{
    // exp(K v) / exp(K max) equals 10^((v - max) / 20), the amplitude relative to the maximum.
    // With max 0 dB, shape 1 and v = -20 dB, n = 0.1; minus infinity dB gives exp of minus
    // infinity, 0, so n = 0.
    double n = std::pow(std::exp(dbToNeper * value) / std::exp(dbToNeper * max_), 1.0 / shape_);
    if (!(n >= 0.0))
        return 0.0;
    return n > 1.0 ? 1.0 : n;
}

double GainParameter::normalizedToValue(double normalized) const
{
    // n = 0 makes pow 0 and log(0) minus infinity, i.e. minus infinity dB; n = 0.1 with shape 1
    // and max 0 gives -20 dB.
    return neperToDb * std::log(std::exp(dbToNeper * max_) * std::pow(normalized, shape_));
}

PowFloatParameter::PowFloatParameter(std::string_view name, std::string_view unit, int32_t index,
                                     double defaultValue, double minimum, double maximum, double shape)
    : FloatParameter(name, unit, index, defaultValue, minimum, maximum), shape_(shape)
{
}

double PowFloatParameter::valueToNormalized(double value) const
{
    // Range 0..100, shape 2, value 25: the linear 0.25 to the power 1/2 gives 0.5.
    return std::pow(linearNormalized(value, min_, max_), 1.0 / shape_);
}

double PowFloatParameter::normalizedToValue(double normalized) const
{
    // Inverse: n 0.5 with shape 2 gives 0.25 and thus 25, limited to [min, max].
    return std::max(std::min(min_ + (max_ - min_) * std::pow(normalized, shape_), max_), min_);
}

} // namespace norix
