#include "AudioFixtures.h"

#include <cmath>

namespace audio_fixtures
{

namespace
{
    juce::File write (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio,
                      double sampleRate, int bitsPerSample, int qualityIndex)
    {
        file.deleteFile();
        file.getParentDirectory().createDirectory();

        auto stream = std::make_unique<juce::FileOutputStream> (file);
        if (! stream->openedOk())
            return {};

        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
            stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), bitsPerSample, {}, qualityIndex));
        if (writer == nullptr)
            return {};

        stream.release(); // the writer owns it now
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return file;
    }
} // namespace

juce::AudioBuffer<float> makeAudio (int numChannels, int numSamples, const std::function<float (int, int)>& sample)
{
    juce::AudioBuffer<float> audio (numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            audio.setSample (c, i, sample (c, i));
    return audio;
}

juce::AudioBuffer<float> makeTone (int numChannels, int numSamples, double sampleRate, double frequency)
{
    return makeAudio (numChannels, numSamples,
                      [=] (int c, int i)
                      {
                          const auto level = 0.5 - 0.1 * c;
                          return static_cast<float> (
                              level * std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));
                      });
}

juce::AudioBuffer<float> makeGroove (int numChannels, int numSamples, double sampleRate)
{
    juce::Random random (42);
    const auto hitLength = sampleRate * 0.25; // an eighth note at 120 BPM
    return makeAudio (numChannels, numSamples,
                      [&] (int c, int i)
                      {
                          const auto t = i / sampleRate;
                          auto chord = 0.0;
                          for (auto frequency : {110.0, 220.0 * 1.26, 330.0, 440.0 * 1.5})
                              chord += 0.08 * std::sin (juce::MathConstants<double>::twoPi * frequency * t + c);
                          const auto sinceHit = std::fmod ((double) i, hitLength) / sampleRate;
                          const auto hit = 0.4 * std::exp (-sinceHit * 30.0) * (random.nextFloat() * 2.0 - 1.0);
                          return static_cast<float> (chord + hit);
                      });
}

juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, juce::int64 seed)
{
    juce::Random random (seed);
    return makeAudio (numChannels, numSamples, [&] (int, int) { return random.nextFloat() - 0.5f; });
}

juce::File writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    juce::WavAudioFormat wav;
    return write (wav, file, audio, sampleRate, 32, 0);
}

juce::File writeOgg (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    juce::OggVorbisAudioFormat ogg;
    return write (ogg, file, audio, sampleRate, 16, 5);
}

juce::AudioBuffer<float> readAudio (const juce::File& file, double& rate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};

    rate = reader->sampleRate;
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

} // namespace audio_fixtures
