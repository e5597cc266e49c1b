#include "engine/PreviewEngine.h"

namespace alc
{

// Playback arrives with the engine work; until then the engine is silent and never plays.
PreviewEngine::PreviewEngine() = default;
PreviewEngine::~PreviewEngine() = default;

void PreviewEngine::prepare (double, int) {}
void PreviewEngine::setVolume (float) {}
void PreviewEngine::requestStop() { stopRequested.exchange (true); }
void PreviewEngine::process (juce::AudioBuffer<float>&, juce::AudioPlayHead*, double) {}
void PreviewEngine::loadRenders (const RenderMap&, double) {}
std::vector<float> PreviewEngine::getWaveformPeaks() const { return {}; }

} // namespace alc
