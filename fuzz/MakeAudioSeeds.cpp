// Writes the seed inputs of fuzz_audio_loading: a short tone in each format and sample layout
// the engine reads, written by JUCE's own writers, each behind the fuzz target's two leading
// bytes (host rate 44100 Hz, render tempo 1920 BPM). Run it again when the seeds should change:
//   build/fuzz/build/make_audio_seeds fuzz/corpus/audio_loading

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>

namespace
{
struct Seed
{
    const char* name;
    juce::AudioFormat* format;
    int channels;
    double rate;
    int bitsPerSample;
    int quality;
};

juce::MemoryBlock encode (const Seed& seed, int numFrames)
{
    juce::AudioBuffer<float> tone (seed.channels, numFrames);
    for (int c = 0; c < seed.channels; ++c)
        for (int i = 0; i < numFrames; ++i)
            tone.setSample (c, i, (float) (0.5 * std::sin (0.05 * (i + 7 * c))));

    juce::MemoryBlock bytes;
    {
        auto* stream = new juce::MemoryOutputStream (bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (seed.format->createWriterFor (
            stream, seed.rate, (unsigned int) seed.channels, seed.bitsPerSample, {}, seed.quality));
        if (writer == nullptr)
        {
            delete stream;
            return {};
        }
        writer->writeFromAudioSampleBuffer (tone, 0, numFrames);
    }
    return bytes;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: make_audio_seeds FOLDER\n";
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    const Seed seeds[] = {
        {"mono16.wav", &wav, 1, 44100.0, 16, 0},     {"stereo24.wav", &wav, 2, 48000.0, 24, 0},
        {"float32.wav", &wav, 2, 22050.0, 32, 0},    {"mono8.wav", &wav, 1, 8000.0, 8, 0},
        {"stereo16.aiff", &aiff, 2, 44100.0, 16, 0}, {"mono24.aiff", &aiff, 1, 96000.0, 24, 0},
        {"stereo16.flac", &flac, 2, 44100.0, 16, 0}, {"mono24.flac", &flac, 1, 48000.0, 24, 0},
        {"stereo.ogg", &ogg, 2, 44100.0, 16, 0},     {"mono.ogg", &ogg, 1, 22050.0, 16, 0},
    };

    for (const auto& seed : seeds)
    {
        const auto bytes = encode (seed, 256);
        if (bytes.isEmpty())
        {
            std::cerr << "cannot write " << seed.name << "\n";
            return 1;
        }

        juce::MemoryOutputStream input;
        input.writeByte (0); // host rate 44100 Hz
        input.writeByte (2); // render tempo 1920 BPM
        input.write (bytes.getData(), bytes.getSize());
        folder.getChildFile (seed.name).replaceWithData (input.getData(), input.getDataSize());
        std::cout << seed.name << ": " << input.getDataSize() << " bytes\n";
    }
    return 0;
}
