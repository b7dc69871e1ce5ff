#include "Engine.h"

namespace tx
{

void Engine::prepare(double sampleRate)
{
    fs = sampleRate;
    reset();
}

void Engine::reset()
{
    for (auto& band : env)
        band.fill(0.0);
}

void Engine::process(double* const*, int, int)
{
    // The DSP body is not built yet: audio passes through untouched.
}

} // namespace tx
