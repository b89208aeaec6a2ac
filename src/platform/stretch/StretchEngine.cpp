/*
 * Keeps the engines' factors within limits and decides which engine a setup gets. SetParam passes
 * a value to a virtual setter, and the base setters store the clamped value in atomics that
 * Process loads later. One mutex guards the replaceable factory; while that is empty, Rubber Band
 * is used.
 */
#include "platform/stretch/StretchEngine.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vl4::stretch {

namespace {
bool Usable(double factor) { return factor > 0.0; }  // false for NaN

// Unusable values pass through, as clamping would turn 0 into the lower limit and make it look
// valid; a time of 20 becomes 10.
double Held(double factor, double low, double high) { return Usable(factor) ? std::clamp(factor, low, high) : factor; }

std::mutex g_factoryLock;
EngineFactory g_factory;
}  // namespace

void ITimeStretchEngine::SetParam(int selector, double value) {
    switch (selector) {
    case kParamPitchFactor: SetPitchFactor(value); break;
    case kParamTimeFactor: SetTimeFactor(value); break;
    case kParamFormantFactor: SetFormantFactor(value); break;
    default: break;
    }
}

double HeldPitchFactor(double factor) { return Held(factor, kMinPitchFactor, kMaxPitchFactor); }
double HeldTimeFactor(double factor) { return Held(factor, kMinTimeFactor, kMaxTimeFactor); }
double HeldFormantFactor(double factor) { return Held(factor, kMinFormantFactor, kMaxFormantFactor); }

void StretchEngineBase::SetPitchFactor(double factor) {
    if (Usable(factor)) m_pitch.store(HeldPitchFactor(factor));
}
void StretchEngineBase::SetTimeFactor(double factor) {
    if (Usable(factor)) m_time.store(HeldTimeFactor(factor));
}
void StretchEngineBase::SetFormantFactor(double factor) {
    if (Usable(factor)) m_formant.store(HeldFormantFactor(factor));
}

std::string StretchLibraryVersionText() { return std::string("Rubber Band Library ") + RUBBERBAND_VERSION; }

std::unique_ptr<ITimeStretchEngine> CreateStretchEngine(const EngineSetup& setup) {
    EngineFactory factory;
    {
        std::lock_guard<std::mutex> lock(g_factoryLock);
        factory = g_factory;
    }
    // Called on a copy after the lock is released, so a factory may itself use these functions
    // without deadlock.
    return factory ? factory(setup) : CreateRubberBandEngine(setup);
}

void SetEngineFactory(EngineFactory factory) {
    std::lock_guard<std::mutex> lock(g_factoryLock);
    g_factory = std::move(factory);
}

ScopedEngineFactory::ScopedEngineFactory(EngineFactory factory) {
    std::lock_guard<std::mutex> lock(g_factoryLock);
    m_previous = std::move(g_factory);
    g_factory = std::move(factory);
}

// Puts back what the constructor found, so nested scopes must end in reverse order of their
// creation.
ScopedEngineFactory::~ScopedEngineFactory() {
    std::lock_guard<std::mutex> lock(g_factoryLock);
    g_factory = std::move(m_previous);
}

}  // namespace vl4::stretch
