/*
 * Shows a BoolParameter as one of two pictures. relayout resamples both borrowed pictures to the
 * element's size into owned copies, and drawRawLayer blends whichever copy matches the value read
 * at draw time over the raw layer. A press anywhere writes the toggled value, or the default while
 * alt is held, inside one edit gesture that it opens and closes itself.
 */
#include "gui/ui_image_switch.h"

#include "graphics/resizer.h"
#include "gui/raw_image_blend.h"
#include "gui/ui_context.h"

namespace norix {

UIImageSwitch::UIImageSwitch(UIContext& context, BoolParameter& parameter, const OwnedImage<ColorRGBA8>& onImage,
                             const OwnedImage<ColorRGBA8>& offImage)
    : ValueListeningElement(context, ElementFlags::rawLayer), parameter_(parameter), onImage_(onImage), offImage_(offImage)
{
    listenTo(parameter_, *this);
}

void UIImageSwitch::relayout()
{
    const IntRect p = position();
    ImageResizer& resizer = context().ownedBlockRef();
    resamplePicture(resizer, onImage_.view(), p.width(), p.height(), onScaled_);
    resamplePicture(resizer, offImage_.view(), p.width(), p.height(), offScaled_);
}

bool UIImageSwitch::mouseDown(int32_t, int32_t, PointerButton, bool, const MouseState& state)
{
    parameter_.openEditGesture();
    parameter_.setFromEditor(state.altDown ? parameter_.defaultValue() : !parameter_.value());
    parameter_.closeEditGesture();
    return true;
}

void UIImageSwitch::drawRawLayer(const ImageView<ColorRGBA8>& rawMap, std::span<const IntRect> dirtyRects)
{
    // Draws from the scaled copies only, so a size change shows correctly only after relayout has
    // run.
    blendPictureOverLayer(rawMap, (switchState() ? onScaled_ : offScaled_).view(), dirtyRects);
}

} // namespace norix
