#include "Engine.h"

#include <algorithm>

namespace tx
{

void Engine::prepare(double sampleRate)
{
    fs = sampleRate;
    xover.prepare(fs);
    reset();
}

void Engine::reset()
{
    for (auto& band : env)
        band.fill(0.0);
    sampleCounter = 0;
    xover.reset();
    updateCrossovers();
}

void Engine::updateCrossovers()
{
    xover.update(settings);
}

void Engine::process(double* const* channels, int numChannels, int numSamples)
{
    const int numProcessed = std::min(numChannels, 2);
    for (int i = 0; i < numSamples; ++i)
    {
        if (sampleCounter % Crossover::kUpdateInterval == 0)
            updateCrossovers();
        ++sampleCounter;

        for (int c = 0; c < numProcessed; ++c)
        {
            // No band processing yet: the regions are summed straight back,
            // so the output is the all-passed input.
            const Crossover::Split s = xover.process(c, channels[c][i]);
            channels[c][i] = s.low + s.mid + s.high + s.unprocessed;
        }
    }
    xover.flushDenormals();
}

} // namespace tx
