#pragma once
// UIGlobalHint: the editor's one-line status text on the Raw layer. It listens to every
// host-automatable parameter; a change made inside that parameter's edit gesture shows
// "name = valueunit" for visibleSeconds (two groups, the latest first and three spaces apart,
// while a second parameter's gesture is also open, as with mirrored controls). Changes outside a
// gesture (host automation, presets, restored state) never show and never extend the time.
// Other widgets flash a message over the line for a number of milliseconds.
//
// The text is centred horizontally on the element (plus textOffsetX) with its baseline on the
// vertical centre (plus textOffsetY). A text wider than the element (less sidePadding on each
// side) is drawn smaller, just enough to fit, so a long two-parameter line is never cut off.
//
// Threads: parameterValueChanged [any thread]; flashMessage, gestures and animation [UI thread];
// drawing [pool worker]. The line, the flash text and all timers live under the hint's own lock;
// drawing copies the text out under it and then draws under the font's lock alone.
#include "client/parameter.h"
#include "core/lazy_mutex.h"
#include "graphics/font.h"
#include "gui/ui_element.h"

#include <atomic>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norix {

class UIGlobalHint : public UIElement, public IParameterListener {
public:
    static constexpr size_t textCapacity = 256; // bytes of a flash; a line keeps 255 characters

    // [UI thread] Listens to the host-automatable parameters of the list (borrowed; they must
    // outlive the hint). font is borrowed.
    UIGlobalHint(UIContext& context, std::span<Parameter* const> parameters, Font& font);

    double visibleSeconds = 4.0;
    float textSize = 15.0f;
    float textOffsetX = 0.0f;
    float textOffsetY = 0.0f;
    float letterSpacing = 0.0f;
    float sidePadding = 2.0f; // pixels kept free at either end when a long text is fitted
    ColorRGBA8 textColor{200, 200, 210, 200};
    ColorRGBA8 flashColor{200, 100, 100, 200};

    // [UI thread] Shows the first textCapacity bytes of text for the given time, over the line;
    // a later flash replaces an earlier one. 0 ms (or less) stores the text and shows nothing.
    void flashMessage(std::string_view text, int32_t milliseconds);

    // [any thread] What a paint would show now (empty when hidden), and in which colour.
    std::string shownText() const;
    bool flashing() const;
    bool lineVisible() const;

    void drawRawLayer(const ImageView<ColorRGBA8>& rawMap, std::span<const IntRect> dirtyRects) override;
    void stepAnimation(double dt, double time) override;

    void parameterValueChanged(Parameter& parameter) override;
    void parameterEditBegan(Parameter& parameter) override;
    void parameterEditEnded(Parameter& parameter) override;

private:
    struct Shown {
        char text[textCapacity];
        size_t length = 0;
        ColorRGBA8 color{};
    };
    // Under lock_.
    Shown currentlyShown() const;
    int32_t indexOf(const Parameter& parameter) const;
    // The size and spacing a text is drawn with: textSize and letterSpacing, scaled down when the
    // text would be wider than the element. Under the font's lock.
    struct FittedText {
        float size = 0, letterSpacing = 0;
        IntRect box; // inked extent with the pen at the origin
    };
    FittedText fitTextLocked(std::string_view text) const;
    void composeLine(Parameter& changed, int32_t other);

    std::vector<Parameter*> parameters_;
    std::unique_ptr<std::atomic<uint8_t>[]> editing_;
    Font& font_;
    mutable LazyMutex lock_;
    // Guarded by lock_:
    bool lineChanged_ = false;
    int32_t previousIndex_ = -1;
    int32_t lastIndex_ = -1;
    char line_[textCapacity] = {};
    size_t lineLength_ = 0;
    char flash_[textCapacity] = {};
    size_t flashLength_ = 0;
    double sinceLastChange_ = std::numeric_limits<double>::infinity();
    bool lineVisible_ = false;
    bool flashing_ = false;
    double flashRemaining_ = 0.0;
};

} // namespace norix
