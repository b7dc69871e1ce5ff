#pragma once

// Paces a periodic tick by the frames of a display. Told the time of each
// frame, it says whether the tick is due at that frame: ticks come interval
// apart on average, each at the first frame within half a frame of its due
// time, so the tick rides on the wake-up the display's refresh causes anyway
// instead of a timer of its own. At 60 Hz and a 33 ms interval that is every
// second frame; at 100 Hz, 30 and 40 ms in turn. After a stall (no frame for
// longer than the interval) it starts afresh at the next frame rather than
// catching up with a burst of ticks.
class FramePacer
{
public:
    explicit FramePacer (double intervalMs) noexcept : interval (intervalMs) {}

    // Whether the tick is due at a frame shown at nowMs.
    bool frame (double nowMs) noexcept
    {
        const double halfFrame = lastFrame < 0.0 ? 0.0 : 0.5 * (nowMs - lastFrame);
        lastFrame = nowMs;
        if (due < 0.0 || nowMs - due > interval)
            due = nowMs;
        if (nowMs < due - halfFrame)
            return false;
        due += interval;
        return true;
    }

    // The frames stopped: the next one starts afresh.
    void reset() noexcept { due = lastFrame = -1.0; }

    // When the last frame came, or a negative value before the first.
    double lastFrameMs() const noexcept { return lastFrame; }

private:
    double interval;
    double due = -1.0, lastFrame = -1.0;
};
