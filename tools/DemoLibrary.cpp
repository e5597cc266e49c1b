/*
 * Writes a small made-up sound library to disk, with marker files, covers, clips and synthesised
 * audio loops. The command checks its argument and hands the folder to writeDemoLibrary, which
 * passes each entry of a fixed table to writePack; that calls one writer per kind of file. Audio
 * is computed sample by sample in renderLoop, encoded in memory, given a fixed stream serial
 * number and only then saved. Noise starts from the same state in each loop and serial numbers
 * come from file names, so neither brings chance into the renders. Writers report failure as
 * false, and the work goes on with the next file.
 */
#include "tools/DemoLibrary.h"

#include "library/ElementNames.h"
#include "library/PackFolderNames.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cmath>
#include <cstring>

namespace lumbra
{

// The table is built on the first call and the reference stays valid until the program ends. The
// root note and the minor flag repeat by hand what the pack's name says, and nothing here compares
// them: "Am" goes with 57 and true, "C" with 60 and false. The tempo is not repeated; writePack
// parses it from the name.
const std::vector<DemoPack>& demoPacks()
{
    using V = DemoVoice;
    static const std::vector<DemoPack> packs {
        {"Midnight Drive_Am_120_1_0",
         "Lumbra_Demo",
         "Synthwave",
         "by_Demo_Desk",
         57,
         true,
         0xff2b1055,
         0xffe0457b,
         {{"Drums_Night Groove_120_Drum_Rack", V::drums, true},
          {"Bass_Pulse_Am_120_Operator", V::bass},
          {"Synth_Glass Chords_Am_120_Wavetable", V::chords}}},
        {"Deep Current_Fm_124_1_0",
         "Lumbra_Demo",
         "Deep_House",
         "by_Demo_Desk",
         53,
         true,
         0xff0b3d4f,
         0xff3fb8af,
         {{"Live_Instrument_Warm Pad_Fm_124_Instrument_Rack", V::pad, true},
          {"Bass_Round Sub_Fm_124_Analog", V::bass},
          {"Perc_Shaker Loop_124_Impulse", V::perc}}},
        {"Sunday Tape_C_96_2_1",
         "Lumbra_Demo",
         "Lo-Fi",
         "by_Demo_Desk",
         60,
         false,
         0xff5a3d2b,
         0xffe8c07d,
         {{"Drums_Dusty Break_96_Drum_Rack", V::drums, true},
          {"Vox_Hum Chop_C_96_Sampler", V::vox},
          {"Synth_Soft Keys_C_96_Electric", V::chords}}},
        {"Warehouse_Gsm_140_1_0",
         "Lumbra_Demo",
         "Techno",
         "by_Demo_Desk",
         56,
         true,
         0xff101010,
         0xff6b6b6b,
         {{"Synth_Acid Line_Gsm_140_Tension", V::acid, true},
          {"Perc_Metal Hits_140_Collision", V::perc},
          {"FX_Tunnel Riser_Gsm_140_Simpler", V::riser}}},
    };
    return packs;
}

const std::vector<int>& demoRenderTempos()
{
    // Each element is rendered once per tempo, so 4 packs of 3 elements give 36 audio files.
    static const std::vector<int> tempos {120, 133, 145};
    return tempos;
}

namespace
{
    constexpr double twoPi = 6.283185307179586;

    /** A tiny deterministic noise source, so renders are the same on every run. */
    struct Noise
    {
        // Must not be zero: shifts and exclusive-ors of zero give zero, and the output would stick
        // at -1.
        juce::uint32 state = 0x9e3779b9u;

        float next()
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // Dividing by 2^31 maps the 32-bit state to 0 to 2, and the subtraction centres it on
            // zero, from -1 to 1.
            return static_cast<float> (state) / 2147483648.0f - 1.0f;
        }
    };

    /** A state-variable filter; enough for saws, noise and an acid line. */
    struct Filter
    {
        // Carried from one sample to the next, so each sound needs its own filter, fed in time
        // order.
        double low = 0.0, band = 0.0;

        double process (double input, double cutoff, double damping, double sampleRate, bool highPass = false)
        {
            // The cutoff is held to a fifth of the sample rate, which keeps f at or below about
            // 1.18. This kind of filter becomes unstable when f grows too large.
            const auto f =
                2.0 * std::sin (juce::MathConstants<double>::pi * std::min (cutoff, sampleRate * 0.2) / sampleRate);
            // The order matters: low uses the band value of the sample before, high uses the new
            // low, and band then uses the new high. Smaller damping gives a stronger resonance at
            // the cutoff.
            low += f * band;
            const auto high = input - low - damping * band;
            band += f * high;
            return highPass ? high : low;
        }
    };

    double noteFrequency (double midiNote)
    {
        // Note 69 is 440 Hz and 12 notes double it, so 57 gives 220 Hz. Fractions are allowed,
        // which the vibrato of the vox voice uses.
        return 440.0 * std::pow (2.0, (midiNote - 69.0) / 12.0);
    }

    /** The chord of each two-bar section: its root offset from the key and whether it is minor. */
    struct Chord
    {
        int offset;
        bool minor;
    };

    Chord chordForBar (const DemoPack& pack, int bar)
    {
        static constexpr Chord minorProgression[] {{0, true}, {8, false}, {3, false}, {10, false}};
        static constexpr Chord majorProgression[] {{0, false}, {7, false}, {9, true}, {5, false}};
        // Each chord lasts two bars and the cycle takes eight. Bar 5 gives 5 / 2 = 2, the third
        // entry: in A minor, offset 3 and major, which is C major.
        const auto section = (bar / 2) % 4;
        return pack.minor ? minorProgression[section] : majorProgression[section];
    }

    std::array<int, 3> chordNotes (const DemoPack& pack, int bar, int octaveShift)
    {
        const auto chord = chordForBar (pack, bar);
        // octaveShift is counted in semitones, so callers pass multiples of 12. For the pack on
        // 57, bar 2 has offset 8 and major, giving 65, 69 and 72.
        const auto root = pack.rootNote + chord.offset + octaveShift;
        return {root, root + (chord.minor ? 3 : 4), root + 7};
    }

    double saw (double phase)
    {
        // The phase counts cycles, not radians, and may grow without limit; only its fraction is
        // used, giving -1 up to just below 1.
        return 2.0 * (phase - std::floor (phase)) - 1.0;
    }

    /** Renders one element as a 32-beat loop at the tempo. */
    std::vector<float> renderLoop (const DemoPack& pack, DemoVoice voice, int tempo)
    {
        const auto sampleRate = demoSampleRate;
        const auto samplesPerBeat = 60.0 / tempo * sampleRate;
        // Rounded to a whole number of samples. 32 beats last 16 s at 120 and about 14.44 s at
        // 133.
        const auto length = static_cast<int> (std::lround (demoLoopBeats * samplesPerBeat));
        std::vector<float> out (static_cast<std::size_t> (length), 0.0f);

        Noise noise;
        Filter filter;
        // Phases add up frequency / sampleRate for each sample, so a change of pitch bends the
        // wave without a jump. Only the three-note voices need the second and third.
        double phase = 0.0, phase2 = 0.0, phase3 = 0.0;

        for (int i = 0; i < length; ++i)
        {
            // Taken from the sample index instead of being summed up, so rounding errors do not
            // build up over the loop.
            const auto beatPosition = i / samplesPerBeat;
            const auto beat = static_cast<int> (beatPosition);
            const auto bar = beat / 4;
            const auto beatInBar = beat % 4;
            const auto sinceBeat = (beatPosition - beat) * 60.0 / tempo; // seconds
            const auto eighth = beatPosition * 2.0;
            // An eighth lasts 30 / tempo seconds and a sixteenth 15 / tempo: 0.25 s and 0.125 s at
            // 120. The envelopes below run on seconds, so a hit decays equally fast at each tempo.
            const auto sinceEighth = (eighth - std::floor (eighth)) * 30.0 / tempo; // seconds
            const auto sixteenth = beatPosition * 4.0;
            const auto sixteenthIndex = static_cast<int> (sixteenth);
            const auto sinceSixteenth = (sixteenth - sixteenthIndex) * 15.0 / tempo;
            double sample = 0.0;

            switch (voice)
            {
                case DemoVoice::drums:
                {
                    // Four on the floor, clap on two and four, eighth-note hats with off-beat accents.
                    phase += (50.0 + 90.0 * std::exp (-sinceBeat * 30.0)) / sampleRate;
                    // The kick starts each beat at 50 + 90 = 140 Hz and falls quickly towards 50
                    // Hz, while its level decays more slowly.
                    sample += 0.9 * std::sin (twoPi * phase) * std::exp (-sinceBeat * 9.0);
                    if (beatInBar == 1 || beatInBar == 3)
                        sample += (0.35 * noise.next() + 0.3 * std::sin (twoPi * 185.0 * sinceBeat)) *
                                  std::exp (-sinceBeat * 16.0);
                    // Runs for each sample, also while the hat is almost silent, so the filter's
                    // state has no gaps. The last argument picks the high-pass output.
                    const auto hat = filter.process (noise.next(), 6000.0, 0.6, sampleRate, true);
                    sample +=
                        0.22 * hat * std::exp (-sinceEighth * 55.0) * ((static_cast<int> (eighth) % 2) ? 1.0 : 0.5);
                    break;
                }
                case DemoVoice::bass:
                {
                    // Two octaves below the chord's root, with the last eighth of each group of
                    // four an octave higher: 33, 33, 33, 45 in the first bars of the pack on 57.
                    const auto root = chordNotes (pack, bar, -24)[0] + ((static_cast<int> (eighth) % 4 == 3) ? 12 : 0);
                    phase += noteFrequency (root) / sampleRate;
                    // Open for the first 80 % of each eighth, 0.2 s of 0.25 s at 120, which leaves
                    // a short rest between notes.
                    const auto gate = sinceEighth < 0.8 * 30.0 / tempo ? 1.0 : 0.0;
                    const auto raw = 0.6 * saw (phase) + 0.4 * std::sin (twoPi * phase);
                    sample = 0.8 *
                             filter.process (raw, 300.0 + 900.0 * std::exp (-sinceEighth * 14.0), 0.5, sampleRate) *
                             gate * std::exp (-sinceEighth * 3.0);
                    break;
                }
                case DemoVoice::chords:
                case DemoVoice::pad:
                {
                    const auto notes = chordNotes (pack, bar, 0);
                    double raw = 0.0;
                    // One running phase per chord note, reached by index in the loop below.
                    double* phases[] {&phase, &phase2, &phase3};
                    for (int n = 0; n < 3; ++n)
                    {
                        *phases[n] += noteFrequency (notes[(std::size_t) n]) / sampleRate;
                        // The second saw runs 0.4 % faster, about 7 cents sharp, which thickens
                        // the sound. It is derived from the same phase, so the phase must not be
                        // wrapped to one cycle: the detuned copy would jump at each wrap.
                        raw += saw (*phases[n]) + 0.5 * saw (*phases[n] * 1.004);
                    }
                    double envelope;
                    if (voice == DemoVoice::pad)
                    {
                        const auto sinceBar = (beatPosition - bar * 4) * 60.0 / tempo;
                        // Swells from zero towards 0.5 and starts again in each bar; at 120 the
                        // bar's 2 s are enough to come very close to it.
                        envelope = 0.5 * (1.0 - std::exp (-sinceBar * 3.0));
                    }
                    else
                    {
                        // Stabs on one, the "and" of two, and four.
                        const auto stab = (beatInBar == 0 || beatInBar == 3)               ? sinceBeat
                                          : (beatInBar == 1 && beatPosition - beat >= 0.5) ? sinceBeat - 30.0 / tempo
                                                                                           : 10.0;
                        // 10.0 marks beats without a stab; real times are shorter than one beat.
                        // At 120, three quarters into beat two the time is 0.375 - 0.25 = 0.125 s
                        // after the stab.
                        envelope = stab < 10.0 ? 0.6 * std::exp (-stab * 5.0) : 0.0;
                    }
                    // Three notes of 1 + 0.5 can add up to 4.5, so the division brings the input
                    // back to between -1 and 1.
                    sample = envelope *
                             filter.process (raw / 4.5, voice == DemoVoice::pad ? 1200.0 : 2500.0, 0.7, sampleRate);
                    break;
                }
                case DemoVoice::vox:
                {
                    // Indexes into the chord's three notes, one per beat. Eight beats are two
                    // bars, exactly the length of one chord.
                    static constexpr int melody[] {0, 2, 1, 2, 0, 1, 2, 1};
                    const auto notes = chordNotes (pack, bar, 12);
                    const auto note = notes[(std::size_t) melody[beat % 8]];
                    // The vibrato moves the pitch by up to 0.15 semitones, 5.5 times a second, and
                    // starts afresh on each beat.
                    phase += noteFrequency (note + 0.15 * std::sin (twoPi * 5.5 * sinceBeat)) / sampleRate;
                    const auto voiceSound = std::sin (twoPi * phase) + 0.5 * std::sin (2.0 * twoPi * phase) +
                                            0.3 * std::sin (3.0 * twoPi * phase);
                    // Rises in a straight line over the first 50 ms, which avoids a click, while
                    // the decay already runs.
                    const auto envelope = std::min (1.0, sinceBeat * 20.0) * std::exp (-sinceBeat * 2.5);
                    sample = 0.35 * filter.process (voiceSound, 1400.0, 0.4, sampleRate) * envelope;
                    break;
                }
                case DemoVoice::perc:
                {
                    static constexpr bool pattern[] {true, false, true, true,  false, true, false, true,
                                                     true, false, true, false, false, true, true,  true};
                    // On a rest the sample stays 0, no noise is drawn and the filter keeps its
                    // state until the next hit.
                    if (pattern[sixteenthIndex % 16])
                    {
                        const auto accent = (sixteenthIndex % 4 == 0) ? 1.0 : 0.55;
                        double metal = 0.0;
                        // Partials that are not whole multiples of 420 Hz sound like struck metal.
                        // Their time restarts with each sixteenth, so each hit begins at zero.
                        for (auto ratio : {1.0, 1.48, 2.13, 2.9})
                            metal += std::sin (twoPi * 420.0 * ratio * sinceSixteenth);
                        sample = accent *
                                 (0.15 * metal + 0.3 * filter.process (noise.next(), 4000.0, 0.3, sampleRate, true)) *
                                 std::exp (-sinceSixteenth * 35.0);
                    }
                    break;
                }
                case DemoVoice::acid:
                {
                    // Semitones above the chord's root, one per sixteenth, so the pattern fills
                    // one bar.
                    static constexpr int steps[] {0, 0, 12, 0, 3, 0, 7, 10, 0, 12, 0, 3, 0, 7, 0, 15};
                    const auto note = chordNotes (pack, bar, -12)[0] + steps[sixteenthIndex % 16];
                    phase += noteFrequency (note) / sampleRate;
                    const auto sweep = 0.5 + 0.5 * std::sin (twoPi * beatPosition / 16.0);
                    // The sweep goes through one cycle in 16 beats. At its top the cutoff starts
                    // each step at 200 + 600 + 2200 = 3000 Hz, at its bottom at 800 Hz, and it
                    // falls towards 200 Hz either way.
                    const auto cutoff = 200.0 + (600.0 + 2200.0 * sweep) * std::exp (-sinceSixteenth * 18.0);
                    // tanh rounds off resonant peaks. The last fifth of a step drops to 0.2
                    // instead of silence, so the line stays connected.
                    sample = 0.45 * std::tanh (2.0 * filter.process (saw (phase), cutoff, 0.15, sampleRate)) *
                             (sinceSixteenth < 0.8 * 15.0 / tempo ? 1.0 : 0.2);
                    break;
                }
                case DemoVoice::riser:
                {
                    // Two sweeps of four bars each, so the loop rises twice.
                    const auto progress = std::fmod (beatPosition, 16.0) / 16.0;
                    // The square keeps the opening slow at first: 300 Hz at the start, 1550 Hz
                    // halfway and close to 5300 Hz at the end. The tone beside it climbs two
                    // octaves in the same time.
                    const auto cutoff = 300.0 + 5000.0 * progress * progress;
                    const auto swept = filter.process (noise.next(), cutoff, 0.25, sampleRate);
                    phase += noteFrequency (pack.rootNote + 24.0 * progress) / sampleRate;
                    sample = progress * (0.5 * swept + 0.25 * std::sin (twoPi * phase));
                    break;
                }
            }

            out[(std::size_t) i] = static_cast<float> (sample);
        }

        // Normalise to just under full scale so every demo loop plays at a similar level.
        float peak = 0.0f;
        for (auto s : out)
            peak = std::max (peak, std::abs (s));
        // A silent loop is left as it is, since scaling it would divide by zero.
        if (peak > 0.0f)
            for (auto& s : out)
                s *= 0.89f / peak;

        return out;
    }

    juce::uint32 seedFor (const std::string& text)
    {
        juce::uint32 hash = 2166136261u;
        // A 32-bit FNV-1a hash. The cast matters where char is signed: a UTF-8 byte above 127
        // would otherwise be sign-extended and change the upper bits too.
        for (auto c : text)
            hash = (hash ^ static_cast<juce::uint8> (c)) * 16777619u;
        return hash;
    }

    std::unique_ptr<juce::FileOutputStream> replaceFile (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        // A JUCE file stream opens an existing file at its end, so without the deletion new data
        // would be appended to the old. The caller gets null when the file cannot be opened.
        file.deleteFile();
        auto stream = file.createOutputStream();
        return stream != nullptr && stream->openedOk() ? std::move (stream) : nullptr;
    }

    bool writeEmptyFile (const juce::File& file)
    {
        // The stream is closed at once, which leaves a file of zero bytes.
        return replaceFile (file) != nullptr;
    }

    juce::uint32 oggChecksum (const juce::uint8* data, std::size_t size)
    {
        // Ogg's CRC starts at zero, takes the highest bit first and has no final inversion, so the
        // common zip-style CRC-32 would not match. The page's checksum field must be zero while
        // this runs.
        juce::uint32 crc = 0;
        for (std::size_t i = 0; i < size; ++i)
        {
            crc ^= static_cast<juce::uint32> (data[i]) << 24;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
        }
        return crc;
    }

    /** Gives every page of an Ogg stream the serial number given, with its checksum redone. The
        framework's Ogg writer picks a random serial number, which would make every run's files differ.
    */
    bool stampOggSerialNumber (juce::MemoryBlock& stream, juce::uint32 serial)
    {
        auto* bytes = static_cast<juce::uint8*> (stream.getData());
        const auto size = stream.getSize();
        std::size_t page = 0;

        // Walks from page to page; 27 bytes is the fixed part of a page header.
        while (page + 27 <= size)
        {
            if (std::memcmp (bytes + page, "OggS", 4) != 0)
                return false;

            const auto segments = bytes[page + 26];
            if (page + 27 + segments > size)
                return false;

            // Byte 26 holds the number of segments and a table of their lengths follows the
            // header. Two segments of 255 and 10 bytes make a page of 27 + 2 + 265 = 294 bytes.
            std::size_t length = 27u + segments;
            for (int s = 0; s < segments; ++s)
                length += bytes[page + 27 + (std::size_t) s];

            // Checked before anything is written, so a page that is cut short is refused and bytes
            // past the end are not touched.
            if (page + length > size)
                return false;

            // The serial number lies at byte 14 of the page header, the checksum at byte 22.
            for (int i = 0; i < 4; ++i)
            {
                // Both fields are little-endian. The checksum is cleared here because it is
                // computed over the page with this field zero, and the serial number has to be in
                // place by then.
                bytes[page + 14 + (std::size_t) i] = static_cast<juce::uint8> (serial >> (8 * i));
                bytes[page + 22 + (std::size_t) i] = 0;
            }

            const auto crc = oggChecksum (bytes + page, length);
            for (int i = 0; i < 4; ++i)
                bytes[page + 22 + (std::size_t) i] = static_cast<juce::uint8> (crc >> (8 * i));

            page += length;
        }

        // False when fewer than 27 bytes are left over after the last whole page.
        return page == size;
    }

    bool writeRender (const juce::File& file, const std::vector<float>& samples)
    {
        // Encoding goes to memory first because the finished pages still have to be changed. The
        // file on disk is replaced only after that has worked.
        juce::MemoryBlock encoded;

        {
            juce::OggVorbisAudioFormat format;
            // The writer owns this stream once it has been created. If creation fails, ownership
            // stays here, hence the delete in that branch.
            auto* memory = new juce::MemoryOutputStream (encoded, false);
            std::unique_ptr<juce::AudioFormatWriter> writer (
                format.createWriterFor (memory, demoSampleRate, 1, 16, {}, 0));
            if (writer == nullptr)
            {
                delete memory;
                return false;
            }

            const float* channels[] {samples.data()};
            if (! writer->writeFromFloatArrays (channels, 1, static_cast<int> (samples.size())))
                return false;
        } // the writer finishes the stream when it goes

        // The file name holds both element and tempo, so each gets its own number and keeps it on
        // the next run.
        if (! stampOggSerialNumber (encoded, seedFor (file.getFileName().toStdString())))
            return false;

        auto stream = replaceFile (file);
        return stream != nullptr && stream->write (encoded.getData(), encoded.getSize());
    }

    bool writeClip (const juce::File& file, const std::string& elementName, int tempo)
    {
        auto stream = replaceFile (file);
        if (stream == nullptr)
            return false;

        // A stand-in for a Live clip: gzipped XML like the real thing, with no musical content.
        juce::XmlElement root ("Ableton");
        root.setAttribute ("MajorVersion", "5");
        root.setAttribute ("MinorVersion", "11.0_433");
        root.setAttribute ("Creator", "lumbra demo-library");
        auto* clip = root.createNewChildElement ("LiveClip");
        clip->createNewChildElement ("Name")->setAttribute ("Value", juce::String::fromUTF8 (elementName.c_str()));
        clip->createNewChildElement ("Tempo")->setAttribute ("Value", tempo);
        clip->createNewChildElement ("Placeholder")->setAttribute ("Value", "true");

        // This window setting writes a gzip header instead of JUCE's default zlib one. The
        // compressor only refers to the file stream and, declared after it, is destroyed before
        // it.
        juce::GZIPCompressorOutputStream gzip (*stream, 9, juce::GZIPCompressorOutputStream::windowBitsGZIP);
        root.writeTo (gzip);
        // For this stream a flush also ends the compressed data, so nothing may be written after
        // it.
        gzip.flush();
        return true;
    }

    bool writeCover (const juce::File& file, const DemoPack& pack)
    {
        constexpr int size = 256;
        // The software image type keeps the pixels in plain memory, independent of the platform's
        // own image type.
        juce::Image image (juce::Image::RGB, size, size, true, juce::SoftwareImageType());

        {
            // The inner block ends the drawing context before the image is encoded.
            juce::Graphics g (image);
            const juce::Colour top (pack.coverTop), bottom (pack.coverBottom);
            g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, bottom, 0.0f, (float) size, false));
            g.fillAll();

            // A setting sun over a few horizon lines: recognisable, and small as a PNG.
            g.setColour (bottom.brighter (0.6f));
            g.fillEllipse (68.0f, 60.0f, 120.0f, 120.0f);
            g.setColour (top.darker (0.4f));
            // The lines start at 150 and come 18 apart while growing from 3 to 10.5 high; the last
            // one ends at 250.5, inside the 256 pixels.
            for (int line = 0; line < 6; ++line)
                g.fillRect (0.0f, 150.0f + (float) line * 18.0f, (float) size, 3.0f + (float) line * 1.5f);
        }

        auto stream = replaceFile (file);
        if (stream == nullptr)
            return false;

        juce::PNGImageFormat png;
        return png.writeImageToStream (image, *stream);
    }

    bool writePack (const juce::File& folder, const DemoPack& pack)
    {
        const juce::String id (juce::String::fromUTF8 (pack.id.c_str()));
        const auto packFolder = folder.getChildFile (id);
        const auto tempo = alc::parsePackFolderName (pack.id).bpm;
        bool ok = true;

        // &= evaluates its right side even after a failure, unlike &&, so the remaining files are
        // still written and the result tells whether all succeeded.
        ok &= writeEmptyFile (packFolder.getChildFile ("_Author_" + juce::String (pack.author) + ".txt"));
        ok &= writeEmptyFile (packFolder.getChildFile ("_Genre_" + juce::String (pack.genre) + ".txt"));
        ok &= writeEmptyFile (packFolder.getChildFile ("_Checked_" + juce::String (pack.checkedBy) + ".txt"));
        ok &= writeCover (packFolder.getChildFile (id + "_Cover").getChildFile ("cover.png"), pack);

        const auto clips = packFolder.getChildFile (id + "_alc");
        const auto renders = packFolder.getChildFile (id + "_Render");

        for (const auto& element : pack.elements)
        {
            const auto name = juce::String::fromUTF8 (element.name.c_str());
            auto clipFolder = clips;

            if (element.inProjectFolder)
            {
                const auto subcategory = alc::parseElementName (element.name).subcategory;
                clipFolder = clips.getChildFile (juce::String::fromUTF8 (subcategory.c_str()) + " Project");
                // Creating this folder also creates the project folder above it. The clip lies
                // beside it, not in it.
                ok &= clipFolder.getChildFile ("Samples").createDirectory().wasOk();
            }

            ok &= writeClip (clipFolder.getChildFile (name + ".alc"), element.name, tempo);

            // The render tempo is added after the element's full name, as in
            // "Bass_Pulse_Am_120_Operator_133.ogg", where 120 belongs to the name.
            for (auto renderTempo : demoRenderTempos())
                ok &= writeRender (renders.getChildFile (name + "_" + juce::String (renderTempo) + ".ogg"),
                                   renderLoop (pack, element.voice, renderTempo));
        }

        return ok;
    }
} // namespace

// Files of the same name are replaced, and anything else already in the folder stays.
bool writeDemoLibrary (const juce::File& folder)
{
    if (! folder.createDirectory().wasOk())
        return false;

    bool ok = true;
    for (const auto& pack : demoPacks())
        ok &= writePack (folder, pack);

    return ok;
}

int runDemoLibraryCommand (const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    // The test for an empty argument comes before the look at its first character, which an empty
    // string does not have. A leading dash is refused so that a mistyped option does not become a
    // folder; "./-name" still works. Exit code 2 means wrong usage, 1 a failed write.
    if (arguments.size() != 1 || arguments.front().empty() || arguments.front().front() == '-')
    {
        err << "usage: lumbra demo-library DIR\n";
        return 2;
    }

    const auto text = juce::String::fromUTF8 (arguments.front().c_str());
    // juce::File expects an absolute path, so a relative one is resolved against the working
    // directory first.
    const auto folder = juce::File::isAbsolutePath (text)
                            ? juce::File (text)
                            : juce::File::getCurrentWorkingDirectory().getChildFile (text);

    if (! writeDemoLibrary (folder))
    {
        err << "lumbra demo-library: could not write the demo library into " << folder.getFullPathName() << "\n";
        return 1;
    }

    out << "wrote " << demoPacks().size() << " demo packs into " << folder.getFullPathName() << "\n";
    return 0;
}

} // namespace lumbra
