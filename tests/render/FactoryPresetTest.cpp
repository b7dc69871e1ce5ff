// tolvex-render and the factory presets: the listing, loading one by its
// English or Spanish name as if it were its file, and what a run says about
// the preset it took.
#include "RenderTestSupport.h"

namespace
{
using namespace rendertest;

TEST (ListPresets, PrintsCategoryTabNameForEveryPresetFile)
{
    const auto run = render ({ "--list-presets" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (run.err, "");

    const std::regex line ("([^\t\n]+)\t([^\t\n]+)\n");
    std::vector<std::string> categories;
    size_t lines = 0;
    for (std::sregex_iterator it (run.out.begin(), run.out.end(), line), end; it != end; ++it, ++lines)
        if (categories.empty() || categories.back() != (*it)[1].str())
            categories.push_back ((*it)[1].str());
    EXPECT_EQ (std::count (run.out.begin(), run.out.end(), '\n'), (long) lines) << run.out;
    const auto files = juce::File (TOLVEX_FACTORY_PRESET_DIR).findChildFiles (juce::File::findFiles, false, "*.txpreset");
    EXPECT_EQ (lines, (size_t) files.size());
    // Each category once, in the menu's order.
    EXPECT_EQ (categories, (std::vector<std::string> { "Mix bus", "Drums", "Bass", "Guitars and keys", "Vocals", "Mastering", "Creative" }));
    EXPECT_NE (run.out.find ("Vocals\tVocal air\n"), std::string::npos) << run.out;
}

// A factory preset named in either language, in any case, renders exactly as
// its file does; the run says which it took.
struct NameCase
{
    const char* name;
    const char* preset; // "$F" stands for the copy of the preset's file
    const char* taken;
};

void PrintTo (const NameCase& row, std::ostream* os) { *os << row.name; }

const NameCase kNameCases[] = {
    { "english_name", "Vocal air", "preset: factory 'Vocal air' (Vocals)\n" },
    { "spanish_name_other_case", "AIRE vocal", "preset: factory 'Vocal air' (Vocals)\n" },
    { "file", "$F", "preset: file '$F'\n" },
};

class FactoryPresetByName : public ::testing::TestWithParam<NameCase>
{
};

std::string expandFile (std::string text, const std::string& file)
{
    for (size_t at; (at = text.find ("$F")) != std::string::npos;)
        text.replace (at, 2, file);
    return text;
}

TEST_P (FactoryPresetByName, RendersAsItsFileAndSaysWhichItTook)
{
    const auto& c = GetParam();
    TempFolder dir;
    writeAudio (dir.file ("in.wav"), noise (2, 24000, 24, 11), 48000.0, 24);
    const auto copy = dir.file ("vocal-air.txpreset");
    ASSERT_TRUE (juce::File (TOLVEX_FACTORY_PRESET_DIR).getChildFile ("vocal-air.txpreset").copyFileTo (copy));
    const auto file = copy.getFullPathName().toStdString();

    const auto reference = render ({ "--float", "--preset", file, dir.path ("in.wav"), "-o", dir.path ("file.wav") });
    ASSERT_EQ (reference.exitCode, 0) << reference.err;
    const auto run = render ({ "--float", "--preset", expandFile (c.preset, file), dir.path ("in.wav"), "-o", dir.path ("named.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    EXPECT_EQ (run.out.rfind (expandFile (c.taken, file), 0), 0u) << run.out;
    const auto named = readAudio (dir.file ("named.wav")).samples;
    EXPECT_EQ (named, readAudio (dir.file ("file.wav")).samples);
    EXPECT_NE (named, readAudio (dir.file ("in.wav")).samples) << "the preset must change something";
}

INSTANTIATE_TEST_SUITE_P (Names, FactoryPresetByName, ::testing::ValuesIn (kNameCases), CaseName());
} // namespace
