#include "platform/stretch/StretchEngine.h"

#include <rubberband/RubberBandStretcher.h>

#include <cmath>
#include <mutex>

namespace vl4::stretch {

namespace {
bool Usable(double factor) { return std::isfinite(factor) && factor > 0.0; }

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

void StretchEngineBase::SetPitchFactor(double factor) {
    if (Usable(factor)) m_pitch.store(factor);
}
void StretchEngineBase::SetTimeFactor(double factor) {
    if (Usable(factor)) m_time.store(factor);
}
void StretchEngineBase::SetFormantFactor(double factor) {
    if (Usable(factor)) m_formant.store(factor);
}

std::string StretchLibraryVersionText() { return std::string("Rubber Band Library ") + RUBBERBAND_VERSION; }

std::unique_ptr<ITimeStretchEngine> CreateStretchEngine(const EngineSetup& setup) {
    EngineFactory factory;
    {
        std::lock_guard<std::mutex> lock(g_factoryLock);
        factory = g_factory;
    }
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

ScopedEngineFactory::~ScopedEngineFactory() {
    std::lock_guard<std::mutex> lock(g_factoryLock);
    g_factory = std::move(m_previous);
}

}  // namespace vl4::stretch
