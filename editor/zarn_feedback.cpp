// The editor's side of the engine's feedback: the audio thread's hand-over and the timer's intake.
#include "editor/zarn_gui.h"

namespace zarn {

void ZarnGUI::receiveFeedback(FeedbackRecord* record)
{
    record->sequence = feedbackCounter_++; // a dropped record still uses up its number
    feedbackFifo_.pushFrame(*record, feedbackRate);
}

void ZarnGUI::stepAnimation(double dt, double)
{
    if (feedbackFifo_.popFramesForDisplay(0, dt, 1, &displayedRecord_) == 0)
        return; // nothing new, or the audio side holds the FIFO: try again next tick
    if (displayedRecord_.sequence <= lastShownSequence_)
        return; // the oldest frame again, kept until enough time passed to consume it
    lastShownSequence_ = displayedRecord_.sequence;

    const FeedbackRecord& r = displayedRecord_;
    sidechainEq->feedDisplay(r.compGainCurve.data(), r.sidechainSpectrum.data(), r.binHz.data(), r.binCount);
    outputEq->feedDisplay(nullptr, r.outputSpectrum.data(), r.binHz.data(), r.binCount);
    gainMap->takeFeedback(r);
}

} // namespace zarn
