// The naming rules that turn folder and file names into packs, elements and renders.

#include "library/ElementNames.h"
#include "library/NameTokens.h"
#include "library/PackFolderNames.h"
#include "library/RenderNames.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{
using Tokens = std::vector<std::string>;
using alc::PackFolderVerdict;
constexpr auto noKey = std::nullopt;

// A run of underscores cuts only once and those at either end add nothing: "__Bass__Line_" gives
// two tokens, not six. Text of nothing but underscores gives an empty list, so a caller cannot
// count on a first token.
TEST (NameTokens, SplitAtUnderscoresWithoutEmptyTokensAndKeepSpaces)
{
    EXPECT_EQ (alc::splitNameTokens ("Midnight Drive_Am_120_1_0"), (Tokens {"Midnight Drive", "Am", "120", "1", "0"}));
    EXPECT_EQ (alc::splitNameTokens ("__Bass__Line_"), (Tokens {"Bass", "Line"}));
    EXPECT_EQ (alc::splitNameTokens ("NoUnderscore"), (Tokens {"NoUnderscore"}));
    EXPECT_TRUE (alc::splitNameTokens ("").empty());
    EXPECT_TRUE (alc::splitNameTokens ("___").empty());
}

TEST (NameTokens, AllDigitsAndTempoValues)
{
    EXPECT_TRUE (alc::isAllDigits ("0120"));
    EXPECT_FALSE (alc::isAllDigits (""));
    EXPECT_FALSE (alc::isAllDigits ("12a"));
    EXPECT_FALSE (alc::isAllDigits ("-12"));
    EXPECT_FALSE (alc::isAllDigits ("１２")); // full-width digits are not ASCII digits

    EXPECT_EQ (alc::tempoValue ("0120"), 120);
    EXPECT_EQ (alc::tempoValue ("0"), 0);
    EXPECT_EQ (alc::tempoValue ("2147483647"), 2147483647);
    // One above the largest 32-bit int: no value comes back, rather than a wrapped one.
    EXPECT_EQ (alc::tempoValue ("2147483648"), std::nullopt);
    EXPECT_EQ (alc::tempoValue ("99999999999999999999999999999999"), std::nullopt);
    // Overflow is judged by value, not by length: this has far more digits than 2147483648 and
    // still reads as 120.
    EXPECT_EQ (alc::tempoValue ("000000000000000000000000000000120"), 120);
    EXPECT_EQ (alc::tempoValue ("fast"), std::nullopt);
}

// The set is uneven: seven plain majors and seven minors, five flats as major and as minor, but
// five sharps as minor only, 7 + 7 + 5 + 5 + 5 = 29. "Cs" is therefore no key, which the element
// and folder tables below rely on.
TEST (NameTokens, ExactlyTheTwentyNineKeyNames)
{
    const std::vector<std::string> keys {"A",   "B",   "C",   "D",   "E",   "F",   "G",   "Am",  "Bm", "Cm",
                                         "Dm",  "Em",  "Fm",  "Gm",  "Ab",  "Bb",  "Db",  "Eb",  "Gb", "Abm",
                                         "Bbm", "Dbm", "Ebm", "Gbm", "Asm", "Csm", "Dsm", "Fsm", "Gsm"};
    for (const auto& key : keys)
        EXPECT_TRUE (alc::isMusicalKey (key)) << key;

    for (const auto* notKey : {"Cs", "Fs", "a", "am", "AM", "Cb", "Fb", "Esm", "Bsm", "H", "", "Am "})
        EXPECT_FALSE (alc::isMusicalKey (notKey)) << notKey;
}

// One name and the reading expected of it. A bpm of 0 stands for no tempo and an empty device for
// no device, while a missing key is an empty optional.
struct ElementCase
{
    std::string baseName, category, subcategory;
    std::optional<std::string> key;
    int bpm;
    std::string device;
};

// The expected readings work from the back: device, tempo, key, then the category among what is
// left. "MyPack_Kick_Punchy_128" has no device, gives 128, finds "Punchy" to be no key, takes
// "Kick" as category and drops "MyPack". Without a category word the remaining tokens all go into
// the subcategory, joined by spaces. The names of just two tokens, "Kick_120" and
// "Live_Instrument", leave every field but the name empty.
TEST (ElementNames, ClassifiesTheDocumentedNamesAndEdgeCases)
{
    const std::vector<ElementCase> cases {
        {"Bass_Wobble_Fm_140_Wavetable", "Bass", "Wobble", "Fm", 140, "Wavetable"},
        {"Drums_Funk Break_96_Drum_Rack", "Drums", "Funk Break", noKey, 96, "Drum Rack"},
        {"Live_Instrument_Warm Pad_Am_90_Instrument_Rack", "Live_Instrument", "Warm Pad", "Am", 90, "Instrument Rack"},
        {"Synth_Lead_Cs_128_Operator", "Synth", "Lead Cs", noKey, 128, "Operator"},
        {"MyPack_Kick_Punchy_128", "Kick", "Punchy", noKey, 128, ""},
        {"My_Cool_Loop_120", "", "My Cool Loop", noKey, 120, ""},
        {"Vox_Chop_Am", "Vox", "Chop", "Am", 0, ""},
        {"Kick_Drum_Rack", "Kick", "", noKey, 0, "Drum Rack"},
        {"FX_Riser_Drum_Synth", "FX", "Riser", noKey, 0, "Drum Synth"},
        {"Kick_120", "", "", noKey, 0, ""},
        // The first token is never tempo or key.
        {"120_Loop_X", "", "120 Loop X", noKey, 0, ""},
        {"Am_Loop_Gm", "", "Am Loop", "Gm", 0, ""},
        // A device word that is not last is no device.
        {"Analog_Synth_Lead", "Synth", "Lead", noKey, 0, ""},
        // Tempo only right in front of the device, key only right in front of the tempo.
        {"Bass_120_Line_Operator", "Bass", "120 Line", noKey, 0, "Operator"},
        {"Bass_Am_Line_120", "Bass", "Am Line", noKey, 120, ""},
        {"Bass_Line_Am_Operator", "Bass", "Line", "Am", 0, "Operator"},
        // Category words only in their exact case; words in front of a category belong to nothing.
        {"bass_Line_120", "", "bass Line", noKey, 120, ""},
        {"Pack_Name_Perc_Shaker_Loop_100", "Perc", "Shaker Loop", noKey, 100, ""},
        {"Live_Instrument_120", "Live_Instrument", "", noKey, 120, ""},
        {"Live_Instrument", "", "", noKey, 0, ""},
        {"Synth_Am_120_Wavetable", "Synth", "", "Am", 120, "Wavetable"},
        // Underscores around and between tokens make no empty tokens.
        {"_Bass__Wobble_Fm_140_Wavetable_", "Bass", "Wobble", "Fm", 140, "Wavetable"},
        // A tempo too large for 32 bits is no tempo: it stays in the subcategory.
        {"Bass_Line_99999999999_Operator", "Bass", "Line 99999999999", noKey, 0, "Operator"},
        {"Synth_Ärger Pad_Am_120_Tension", "Synth", "Ärger Pad", "Am", 120, "Tension"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.baseName);
        const auto info = alc::parseElementName (c.baseName);
        // The name keeps the text as given, outer and doubled underscores included, although the
        // tokens drop them.
        EXPECT_EQ (info.name, c.baseName);
        EXPECT_EQ (info.category, c.category);
        EXPECT_EQ (info.subcategory, c.subcategory);
        EXPECT_EQ (info.key, c.key);
        EXPECT_EQ (info.bpm, c.bpm);
        EXPECT_EQ (info.device, c.device);
    }
}

// The position is both input and result: the last unread token going in, the one in front of the
// device coming out. "Drum Rack" uses two tokens and moves it from 2 to 0, "Simpler" uses one and
// moves it to 1. Without a device it stays, so the next reading starts at the same token.
TEST (ElementNames, DeviceReadingMovesThePositionByTheTokensUsed)
{
    const Tokens tokens {"Kick", "Drum", "Rack"};
    int position = 2;
    EXPECT_EQ (alc::parseDeviceTokens (tokens, position), "Drum Rack");
    EXPECT_EQ (position, 0);

    const Tokens single {"Bass", "Line", "Simpler"};
    position = 2;
    EXPECT_EQ (alc::parseDeviceTokens (single, position), "Simpler");
    EXPECT_EQ (position, 1);

    const Tokens none {"Bass", "Line", "Rack"};
    position = 2;
    EXPECT_EQ (alc::parseDeviceTokens (none, position), "");
    EXPECT_EQ (position, 2);

    // A pair needs its first word in front: at position 0 there is none.
    const Tokens pairAtFront {"Rack", "Line"};
    // Looking one token back from here would read index -1, outside the vector.
    position = 0;
    EXPECT_EQ (alc::parseDeviceTokens (pairAtFront, position), "");
    EXPECT_EQ (position, 0);
}

// The fields are expected for names that are not accepted as well, so another verdict does not
// mean empty info.
struct PackFolderCase
{
    std::string folderName, name;
    std::optional<std::string> key;
    int bpm;
    std::string version;
    PackFolderVerdict verdict;
};

// The last two tokens form the version, the tempo stands in front of them, a key in front of the
// tempo, and the first token is the name. "Deep_House_Fm_124_1_3" gives "1.3", 124, "Fm" and
// "Deep", and "House" is dropped. A bpm of 0 comes from a zero, missing or too large tempo and
// from too few tokens, so only the verdict tells these apart. A tempo too large also hides the key
// in front of it, as in "Huge_Am_99999999999_1_0".
TEST (PackFolderNames, ReadsTheDocumentedFolderNames)
{
    const std::vector<PackFolderCase> cases {
        {"Midnight Drive_Am_120_1_0", "Midnight Drive", "Am", 120, "1.0", PackFolderVerdict::accepted},
        {"Midnight Drive_120_2_1", "Midnight Drive", noKey, 120, "2.1", PackFolderVerdict::accepted},
        {"Deep_House_Fm_124_1_3", "Deep", "Fm", 124, "1.3", PackFolderVerdict::accepted},
        {"Beats_Cs_128_1_0", "Beats", noKey, 128, "1.0", PackFolderVerdict::accepted},
        {"Am_120_1_0", "Am", noKey, 120, "1.0", PackFolderVerdict::accepted},
        {"Sunset_Am_0_1_0", "Sunset", "Am", 0, "1.0", PackFolderVerdict::tempoZero},
        {"Sunset_Am_fast_1_0", "Sunset", noKey, 0, "1.0", PackFolderVerdict::noTempo},
        {"Sunset_1_0", "", noKey, 0, "", PackFolderVerdict::fewerThanFourTokens},
        // Leading zeros, a version of more than digits, and a key only right in front of the tempo.
        {"Night_Am_0124_2_beta", "Night", "Am", 124, "2.beta", PackFolderVerdict::accepted},
        {"Night_Am_Extra_124_1_0", "Night", noKey, 124, "1.0", PackFolderVerdict::accepted},
        // With four tokens and no tempo the key is looked for in front of the version.
        {"Sunset_Am_1_0", "Sunset", "Am", 0, "1.0", PackFolderVerdict::noTempo},
        {"Huge_Am_99999999999_1_0", "Huge", noKey, 0, "1.0", PackFolderVerdict::tempoTooLarge},
        {"Max_2147483647_1_0", "Max", noKey, 2147483647, "1.0", PackFolderVerdict::accepted},
        {"__Spaced__Am_120__1_0__", "Spaced", "Am", 120, "1.0", PackFolderVerdict::accepted},
        {"Café Nuit_Gsm_98_1_0", "Café Nuit", "Gsm", 98, "1.0", PackFolderVerdict::accepted},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.folderName);
        const auto reading = alc::readPackFolderName (c.folderName);
        const auto info = alc::parsePackFolderName (c.folderName);
        // The id is the whole folder name, so it still holds tokens the name leaves out, such as
        // "House".
        EXPECT_EQ (info.id, c.folderName);
        EXPECT_EQ (info.name, c.name);
        EXPECT_EQ (info.key, c.key);
        EXPECT_EQ (info.bpm, c.bpm);
        EXPECT_EQ (info.version, c.version);
        EXPECT_EQ (reading.verdict, c.verdict);
        EXPECT_EQ (reading.info.name, info.name);
        EXPECT_EQ (reading.info.bpm, info.bpm);
    }
}

// The owner is the element name a render carries: "Bass_Wobble_Fm_140_Wavetable_126.ogg" keeps the
// element's own 140 inside it, and only the last token, 126, is the render's tempo.
TEST (RenderNames, StripExtensionThenSplitOffTheTempo)
{
    struct Case
    {
        std::string fileName, stripped, owner;
        // -1 means no tempo, because 0 is a value a file can carry, as in "Loop_0.ogg".
        int tempo;
    };

    // Digits after the last underscore are cut off even when they do not fit an int:
    // "Loop_99999999999.ogg" still belongs to "Loop" but has tempo -1. So -1 does not mean that
    // the name was left whole.
    const std::vector<Case> cases {
        {"Bass_Wobble_Fm_140_Wavetable_126.ogg", "Bass_Wobble_Fm_140_Wavetable_126", "Bass_Wobble_Fm_140_Wavetable",
         126},
        {"Loop_0120.ogg", "Loop_0120", "Loop", 120},
        {"Loop_0.ogg", "Loop_0", "Loop", 0},
        {"Loop_120.mp3", "Loop_120", "Loop", 120},
        {"Loop_120.wav", "Loop_120", "Loop", 120},
        {"Loop_120.mp4", "Loop_120", "Loop", 120},
        // The extension is only removed in lower case, so the last token is not all digits.
        {"Loop_120.OGG", "Loop_120.OGG", "Loop_120.OGG", -1},
        {"Loop_120.flac", "Loop_120.flac", "Loop_120.flac", -1},
        {"Loop.ogg", "Loop", "Loop", -1},
        {"Loop_.ogg", "Loop_", "Loop_", -1},
        {"Loop_fast.ogg", "Loop_fast", "Loop_fast", -1},
        {"_120.ogg", "_120", "", 120},
        // At least five bytes before anything is removed.
        {".ogg", ".ogg", ".ogg", -1},
        {"1.ogg", "1", "1", -1},
        {"Loop_99999999999.ogg", "Loop_99999999999", "Loop", -1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        EXPECT_EQ (alc::stripAudioExtension (c.fileName), c.stripped);
        EXPECT_EQ (alc::renderElementName (c.fileName), c.owner);
        EXPECT_EQ (alc::renderTempo (c.fileName), c.tempo);
    }
}

} // namespace
