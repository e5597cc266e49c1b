#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

/** Small deterministic audio files for the engine's tests and benchmarks, written with JUCE's
    own WAV and Ogg Vorbis writers.
*/
namespace audio_fixtures
{

/** A buffer whose sample i of channel c is sample (c, i). */
juce::AudioBuffer<float> makeAudio (int numChannels, int numSamples, const std::function<float (int, int)>& sample);

/** A sine at frequency per channel, each channel at its own level (0.5, 0.4, ...). */
juce::AudioBuffer<float> makeTone (int numChannels, int numSamples, double sampleRate, double frequency = 441.0);

/** Something like a rendered loop: a chord of tones over noise hits on every eighth note at
    120 BPM, decaying; broadband, so a codec has to spend as much on it as on music.
*/
juce::AudioBuffer<float> makeGroove (int numChannels, int numSamples, double sampleRate);

/** Deterministic noise in [-0.5, 0.5): distinct values that expose any misplaced sample. */
juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, juce::int64 seed = 1);

/** Writes audio as 32-bit float WAV, so every sample reads back exactly. */
juce::File writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate);

/** Writes audio as Ogg Vorbis at a middle quality setting. */
juce::File writeOgg (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate);

/** A 16-bit PCM WAV whose header claims channels, sampleRate and dataBytes of audio while the
    file holds only the first actualBytes of it (zeros): a header that lies.
*/
juce::File writeWavClaiming (const juce::File& file, int channels, int sampleRate, juce::uint32 dataBytes,
                             int actualBytes = 4096);

/** Writes audio as Ogg Vorbis, then rewrites the granule position of its last page (with the
    page's checksum) so the file claims claimedSamples samples in all.
*/
juce::File writeOggClaimingLength (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                                   juce::int64 claimedSamples);

/** Reads a whole file back; rate receives its sample rate. Empty when unreadable. */
juce::AudioBuffer<float> readAudio (const juce::File& file, double& rate);

/** A reader that serves a buffer's samples as 32-bit floats, as a render file is read: each
    channel of the file from the buffer's channel of the same number (the last one for more),
    silence past the buffer's end.
*/
class BufferReader final : public juce::AudioFormatReader
{
public:
    BufferReader (const juce::AudioBuffer<float>& audioToServe, double rate);

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    const juce::AudioBuffer<float>& audio;
};

/** The frequency of a steady tone in channel 0 between two frames, from its upward zero
    crossings; 0 with fewer than two.
*/
double measuredFrequency (const juce::AudioBuffer<float>& audio, int from, int to, double rate);

} // namespace audio_fixtures
