/*
 * Builds test audio in memory, writes it to disk through JUCE and reads or measures it back. The
 * generators all fill their buffers through makeAudio, while writeWav and writeOgg share one
 * helper that turns any failure into an empty File. Two writers make headers that disagree with
 * their contents: one lays out a WAV byte by byte, the other patches a finished Ogg file and must
 * then recompute its page checksum. BufferReader skips files and serves a buffer it does not own.
 */
#include "AudioFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace audio_fixtures
{

namespace
{
    /** The CRC of an Ogg page: polynomial 0x04c11db7, no reflection, initial value 0. */
    juce::uint32 oggChecksum (const juce::uint8* data, size_t size)
    {
        juce::uint32 crc = 0;
        for (size_t i = 0; i < size; ++i)
        {
            // Bits go through highest first, so each byte enters at the top of the register. A
            // single byte 0x01 becomes 0x01000000, reaches 0x80000000 after seven shifts, and the
            // eighth leaves 0x04c11db7.
            crc ^= (juce::uint32) data[i] << 24;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
        }
        return crc;
    }

    juce::File write (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio,
                      double sampleRate, int bitsPerSample, int qualityIndex)
    {
        // FileOutputStream continues at the end of an existing file, so an old one left here would
        // stay in front of the new audio.
        file.deleteFile();
        file.getParentDirectory().createDirectory();

        auto stream = std::make_unique<juce::FileOutputStream> (file);
        if (! stream->openedOk())
            return {};

        // A null writer has not taken the stream, which is why the unique_ptr keeps it until the
        // check below has passed.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
            stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), bitsPerSample, {}, qualityIndex));
        if (writer == nullptr)
            return {};

        stream.release(); // the writer owns it now
        // The writer completes the file when it is destroyed, so the file is ready to read only
        // once this function has returned.
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return file;
    }
} // namespace

juce::AudioBuffer<float> makeAudio (int numChannels, int numSamples, const std::function<float (int, int)>& sample)
{
    juce::AudioBuffer<float> audio (numChannels, numSamples);
    // Channel 0 is filled completely before channel 1. Generators that draw random numbers depend
    // on this order: another one would give different audio for the same seed.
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
                          // Falls by 0.1 per channel, which tells channels apart by level; a sixth
                          // channel would reach 0 and be silent.
                          const auto level = 0.5 - 0.1 * c;
                          return static_cast<float> (
                              level * std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));
                      });
}

juce::AudioBuffer<float> makeGroove (int numChannels, int numSamples, double sampleRate)
{
    // The fixed seed gives the same hits on every call with the same arguments.
    juce::Random random (42);
    const auto hitLength = sampleRate * 0.25; // an eighth note at 120 BPM
    return makeAudio (numChannels, numSamples,
                      [&] (int c, int i)
                      {
                          const auto t = i / sampleRate;
                          auto chord = 0.0;
                          // Adding c shifts the phase by one radian per channel, so the channels
                          // differ. The four tones sum to at most 0.32; with a hit of at most 0.4
                          // the result stays below full scale.
                          for (auto frequency : {110.0, 220.0 * 1.26, 330.0, 440.0 * 1.5})
                              chord += 0.08 * std::sin (juce::MathConstants<double>::twoPi * frequency * t + c);
                          // Time since the latest hit, in seconds. At 48000 Hz a hit comes every
                          // 12000 samples, so sample 13000 is 1000 samples in, about 0.021 s, and
                          // the noise has decayed from 0.4 to about 0.21.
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

juce::File writeWavClaiming (const juce::File& file, int channels, int sampleRate, juce::uint32 dataBytes,
                             int actualBytes)
{
    constexpr int bitsPerSample = 16;
    const auto bytesPerFrame = channels * bitsPerSample / 8;

    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // The RIFF size counts what follows its own field: 36 header bytes plus the data. The sum is
    // unsigned, so a claim of 0xffffffff wraps to 35.
    out.writeInt ((int) (dataBytes + 36));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt (sampleRate);
    // The byte rate of an absurd sample rate does not fit either; it wraps as the header's would.
    out.writeInt ((int) (juce::uint32) ((juce::int64) sampleRate * bytesPerFrame));
    out.writeShort ((short) bytesPerFrame);
    out.writeShort ((short) bitsPerSample);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    out.writeRepeatedByte (0, (size_t) actualBytes);

    file.getParentDirectory().createDirectory();
    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

juce::File writeOggClaimingLength (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                                   juce::int64 claimedSamples)
{
    if (writeOgg (file, audio, sampleRate) == juce::File())
        return {};

    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    auto* data = static_cast<juce::uint8*> (bytes.getData());
    const auto size = bytes.getSize();

    // The last page runs from the last capture pattern to the end of the file.
    size_t page = size;
    for (size_t i = 0; i + 4 <= size; ++i)
        if (std::memcmp (data + i, "OggS", 4) == 0)
            page = i;
    // With no capture pattern found, page still equals size, so this one test covers that case and
    // a header shorter than its 27 fixed bytes. It also keeps the writes below inside the block.
    if (page + 27 > size)
        return {};

    // The granule position is stored lowest byte first: 48000 (0xbb80) becomes 0x80, 0xbb and six
    // zeros.
    for (int i = 0; i < 8; ++i)
        data[page + 6 + (size_t) i] = (juce::uint8) ((juce::uint64) claimedSamples >> (8 * i));

    // The checksum is defined over the page with its own field zeroed, and has to follow the
    // granule change; a decoder drops a page whose checksum does not match.
    std::memset (data + page + 22, 0, 4);
    const auto crc = oggChecksum (data + page, size - page);
    for (int i = 0; i < 4; ++i)
        data[page + 22 + (size_t) i] = (juce::uint8) (crc >> (8 * i));

    file.replaceWithData (data, size);
    return file;
}

juce::AudioBuffer<float> readAudio (const juce::File& file, double& rate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    // An unreadable file leaves rate as the caller set it.
    if (reader == nullptr)
        return {};

    rate = reader->sampleRate;
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

double measuredFrequency (const juce::AudioBuffer<float>& audio, int from, int to, double rate)
{
    const auto* x = audio.getReadPointer (0);
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = std::max (0, from); i + 1 < std::min (to, audio.getNumSamples()); ++i)
        if (x[i] <= 0.0f && x[i + 1] > 0.0f)
        {
            // Places the crossing between the two samples by a straight line: -0.25 followed by
            // 0.75 gives i + 0.25. The condition above keeps the divisor from being zero.
            const auto at = i + x[i] / (x[i] - x[i + 1]);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    // Crossings enclose one period fewer than their number: 11 of them spanning 1000 samples at
    // 44100 Hz give 10 * 44100 / 1000 = 441 Hz.
    return crossings < 2 ? 0.0 : (crossings - 1) * rate / (last - first);
}

// Only a reference to the buffer is kept, so the buffer must outlive the reader. There is no
// stream behind it, hence the null passed to the base class.
BufferReader::BufferReader (const juce::AudioBuffer<float>& audioToServe, double rate)
    : juce::AudioFormatReader (nullptr, "buffer"),
      audio (audioToServe)
{
    sampleRate = rate;
    numChannels = (unsigned int) audio.getNumChannels();
    lengthInSamples = audio.getNumSamples();
    bitsPerSample = 32;
    // Makes callers treat the int destinations as float bits, which is what readSamples writes
    // into them.
    usesFloatingPointData = true;
}

bool BufferReader::readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                                juce::int64 startSampleInFile, int numSamples)
{
    // How many frames the buffer can still supply. With 1000 frames, a request for 256 from 900
    // copies 100 and zeroes 156; one from 1200 copies none and is all silence.
    const auto available = (int) juce::jlimit<juce::int64> (0, numSamples, audio.getNumSamples() - startSampleInFile);
    for (int c = 0; c < numDestChannels; ++c)
        if (destSamples[c] != nullptr)
        {
            auto* out = reinterpret_cast<float*> (destSamples[c] + startOffsetInDestBuffer);
            if (available > 0)
                std::memcpy (out,
                             audio.getReadPointer (std::min (c, audio.getNumChannels() - 1), (int) startSampleInFile),
                             sizeof (float) * (size_t) available);
            std::fill (out + std::max (available, 0), out + numSamples, 0.0f);
        }
    return true;
}

} // namespace audio_fixtures
