#include "tools/Commands.h"

#include "plugin/LumbraProcessor.h"
#include "support/DiagnosticLog.h"
#include "support/PathText.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>

namespace
{
// With the default block of 512 this is 4096 samples, so elapsed starts at -4096 and lands exactly
// on 0.
constexpr int settleBlocks = 8;
constexpr int loadTimeoutMs = 60000;
// Each read flushes the log and reopens its file, so it happens at blocks 0, 32, 64 and so on.
constexpr int blocksBetweenLogReads = 32;

const char* const usage =
    "usage: lumbra preview --renders JSON --out OUT.wav [--host-rate 44100] [--block 512] [--host-bpm 120]\n"
    "                      [--play-from-ppq X] [--seconds 10] [--keep-pitch [--transpose SEMITONES]]\n"
    "  JSON: the element's renders object, such as {\"120\": \"/path/a_120.ogg\"}, or a file holding it.\n"
    "  Without --play-from-ppq the host transport is stopped; with it, it plays from X at --host-bpm.\n"
    "  --keep-pitch stretches the render to --host-bpm instead of speeding it up, and --transpose moves it\n"
    "  by -12 to 12 semitones on the way.\n";

struct Options
{
    juce::var renders;
    juce::File out;
    double hostRate = 44100.0;
    int blockSize = 512;
    double hostBpm = 120.0;
    // Empty means a stopped transport; 0 is a valid start position, so it cannot serve as the "not
    // given" value.
    std::optional<double> playFromPpq;
    double seconds = 10.0;
    alc::PreviewPitch pitch;
    // Set whenever --transpose appears, so even "--transpose 0" is refused without --keep-pitch.
    bool transposed = false;
};

// Succeeds only when strtod consumes the whole text and the result is finite: "12x", "" and "inf"
// fail. value is overwritten even on failure.
bool parseNumber (const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod (text, &end);
    return end != text && *end == '\0' && std::isfinite (value);
}

// JSON text is tried first; only when it gives no object is the argument read as an absolute file
// path. The result can still be a non-object, so the caller has to check it.
juce::var parseRenders (const juce::String& argument)
{
    auto parsed = juce::JSON::parse (argument);
    if (! parsed.isObject() && juce::File::isAbsolutePath (argument) && juce::File (argument).existsAsFile())
        parsed = juce::JSON::parse (juce::File (argument).loadFileAsString());
    return parsed;
}

std::optional<Options> parseOptions (const std::vector<std::string>& args)
{
    Options options;
    bool haveRenders = false, haveOut = false;

    for (size_t i = 0; i < args.size(); ++i)
    {
        const auto& flag = args[i];
        // This flag takes no value, so it is handled before the check that another argument
        // follows.
        if (flag == "--keep-pitch")
        {
            options.pitch.keepPitch = true;
            continue;
        }
        if (i + 1 >= args.size())
            return std::nullopt;

        const char* value = args[++i].c_str();
        double number = 0.0;

        // The text flags are matched before the numeric parse, which would reject their values. A
        // numeric flag whose range test fails falls through to the last else, so "--block 0"
        // rejects the whole command line, while "--block 512.7" is cut to 512.
        if (flag == "--renders")
        {
            options.renders = parseRenders (juce::String::fromUTF8 (value));
            haveRenders = options.renders.isObject();
        }
        else if (flag == "--out")
        {
            // getChildFile keeps an absolute path as it is, so both relative and absolute outputs
            // work.
            options.out = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (value));
            haveOut = true;
        }
        else if (! parseNumber (value, number))
            return std::nullopt;
        else if (flag == "--host-rate" && number > 0.0)
            options.hostRate = number;
        else if (flag == "--block" && number >= 1.0 && number <= 1 << 16)
            options.blockSize = (int) number;
        else if (flag == "--host-bpm" && number > 0.0)
            options.hostBpm = number;
        else if (flag == "--play-from-ppq")
            options.playFromPpq = number;
        else if (flag == "--seconds" && number >= 0.0 && number <= 3600.0)
            options.seconds = number;
        else if (flag == "--transpose" && number == std::floor (number) && std::abs (number) <= 12.0)
        {
            options.pitch.transposeSemitones = (int) number;
            options.transposed = true;
        }
        else
            return std::nullopt;
    }

    // A transposition rides on the stretch; without it there is nothing to transpose.
    if (! haveRenders || ! haveOut || (options.transposed && ! options.pitch.keepPitch))
        return std::nullopt;

    return options;
}

/** The render map as the page's "playElement" builds it: each property name read as a C-style
    decimal integer (0 when it does not start with a number), later names replacing earlier,
    each path's text (as the library JSON writes it) turned back into the path's bytes.
*/
alc::RenderMap renderMapFrom (const juce::var& renders)
{
    alc::RenderMap map;
    if (auto* object = renders.getDynamicObject())
        for (const auto& property : object->getProperties())
        {
            // "120" and "120x" both give key 120. An entry whose text pathBytes turns down is left
            // out, so an earlier path under the same tempo stays.
            const auto tempo = (std::int32_t) std::strtol (property.name.toString().toRawUTF8(), nullptr, 10);
            if (auto bytes = alc::pathBytes (property.value.toString().toStdString()))
                map[tempo] = std::move (*bytes);
        }
    return map;
}

/** A host transport at a steady tempo: stopped, or playing so that the preview starts at ppq X. */
class HostTransport : public juce::AudioPlayHead
{
public:
    HostTransport (const Options& options)
        : options (options)
    {
    }

    // Positions are computed afresh from elapsed rather than summed block by block, so rounding
    // errors do not build up.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (options.hostBpm);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature {});

        if (options.playFromPpq.has_value())
        {
            // At 120 bpm and 44100 Hz this is 120 / 2646000, which makes one quarter note 22050
            // samples long.
            const auto quarterNotesPerSample = options.hostBpm / (60.0 * options.hostRate);
            const auto startPpq = *options.playFromPpq;
            info.setIsPlaying (true);
            info.setPpqPosition (startPpq + (double) elapsed * quarterNotesPerSample);
            // Starting from ppq 4 at those settings gives sample 88200, or 2 seconds. Negative
            // elapsed values during settling count up towards that point.
            info.setTimeInSamples (std::llround (startPpq / quarterNotesPerSample) + elapsed);
            info.setTimeInSeconds ((double) *info.getTimeInSamples() / options.hostRate);
        }
        else
        {
            // Position stays at zero whatever elapsed says, but the tempo set above is still
            // reported.
            info.setIsPlaying (false);
            info.setPpqPosition (0.0);
            info.setTimeInSamples (0);
            info.setTimeInSeconds (0.0);
        }

        return info;
    }

    /** Samples since the preview was started; negative while the host settles before it. */
    juce::int64 elapsed = 0;

private:
    // Held by reference, so the options must outlive the transport.
    const Options& options;
};

/** Prints the messages the log gained since the last call, without their timestamps. */
class LogEcho
{
public:
    LogEcho()
    {
        auto& log = alc::DiagnosticLog::getInstance();
        // Pending messages are flushed before the size is taken; otherwise older ones would land
        // past position and be printed as new.
        log.flushPending();
        position = log.getLogFile().getSize();
    }

    void printNew()
    {
        auto& log = alc::DiagnosticLog::getInstance();
        log.flushPending();

        juce::FileInputStream in (log.getLogFile());
        // On failure position is left alone, so the next call tries again from the same place.
        if (! in.openedOk() || ! in.setPosition (position))
            return;

        while (! in.isExhausted())
        {
            const auto line = in.readNextLine();
            // "[time] text" is printed as "text"; a line with no leading bracket, or with nothing
            // after the prefix, is printed whole.
            const auto text = line.fromFirstOccurrenceOf ("] ", false, false);
            std::cerr << (line.startsWith ("[") && text.isNotEmpty() ? text : line) << "\n";
        }

        position = in.getPosition();
    }

private:
    juce::int64 position = 0;
};

bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    // FileOutputStream appends to an existing file, so an old one has to go first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        return false;

    // A created writer owns the stream, so the unique_ptr must let go to avoid a double delete.
    // When creation fails above, the unique_ptr still owns it and frees it.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}
} // namespace

int runPreviewCommand (const std::vector<std::string>& args)
{
    const auto options = parseOptions (args);
    if (! options.has_value())
    {
        std::cerr << usage;
        return 2;
    }

    // Declared before the processor so that JUCE is initialised first and shut down last.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // Created before the processor, so messages logged while that is constructed are echoed too.
    LogEcho logEcho;

    LumbraProcessor processor;
    HostTransport transport (*options);
    const auto blockSize = options->blockSize;
    const auto numChannels = processor.getTotalNumOutputChannels();

    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (options->hostRate, blockSize);
    processor.setPlayHead (&transport);
    processor.prepareToPlay (options->hostRate, blockSize);

    // Input and output share this buffer, so it takes the larger of the two channel counts.
    juce::AudioBuffer<float> block (std::max (numChannels, processor.getTotalNumInputChannels()), blockSize);
    juce::MidiBuffer midi;

    // The host runs at its tempo for a moment first, so the processor follows it and a
    // supported tempo becomes the one previews choose their render for.
    for (transport.elapsed = -(juce::int64) settleBlocks * blockSize; transport.elapsed < 0;
         transport.elapsed += blockSize)
        processor.processBlock (block, midi);

    // What the page's "playElement" does: a job on the controller's load thread.
    auto& controller = processor.getPreviewController();
    juce::WaitableEvent loaded;
    controller.addJob (
        [&controller, &loaded, renders = renderMapFrom (options->renders), pitch = options->pitch]
        {
            controller.loadRenders (renders, pitch);
            loaded.signal();
        });

    const auto finished = loaded.wait (loadTimeoutMs);
    logEcho.printNew();
    // A finished job alone is not enough: loading may end without a render having started.
    if (! finished || ! controller.isPlaying())
    {
        std::cerr << "lumbra preview: no render could be loaded and started\n";
        return 1;
    }

    // Ten seconds at 44100 Hz is 441000 samples. With blocks of 512 that takes 862 passes, the
    // last keeping only 168 samples.
    const auto total = (int) std::llround (options->seconds * options->hostRate);
    juce::AudioBuffer<float> rendered (numChannels, total);

    for (int done = 0, count = 0; done < total; done += blockSize, ++count)
    {
        processor.processBlock (block, midi);
        // Advanced after processing, so the first recorded block sees elapsed 0 and starts exactly
        // at the requested ppq.
        transport.elapsed += blockSize;

        const auto used = std::min (blockSize, total - done);
        for (int channel = 0; channel < numChannels; ++channel)
            rendered.copyFrom (channel, done, block, channel, 0, used);

        if (count % blocksBetweenLogReads == 0)
            logEcho.printNew();
    }

    // Picks up messages logged since the last periodic read.
    logEcho.printNew();

    if (! writeFloatWav (options->out, rendered, options->hostRate))
    {
        std::cerr << "lumbra preview: cannot write " << options->out.getFullPathName() << "\n";
        return 1;
    }

    return 0;
}
