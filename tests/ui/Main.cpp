#include "DesktopAtoms.h"
#include "Settings.h"
#include "Texts.h"
#include "UiTestSupport.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <iostream>

namespace
{
// Modes in which the tests start this program again as a separate process:
//   --probe lang|tips              prints 1 or 0 as the process resolves it
//   --write-setting KEY VALUE N    writes KEY = VALUE0 .. VALUE(N-1) in turn
int runChildMode (const juce::StringArray& args)
{
    if (args[1] == "--probe" && args.size() == 3)
    {
        const bool on = args[2] == "lang" ? ui::langEn() : ui::tipsOn();
        std::cout << (on ? "1" : "0") << std::flush;
        return 0;
    }
    if (args[1] == "--write-setting" && args.size() == 5)
    {
        const int count = args[4].getIntValue();
        for (int i = 0; i < count; ++i)
            fam::saveSetting (fam::kSettingsApp, args[2], args[3] + juce::String (i));
        std::cout << "done" << std::flush;
        return 0;
    }
    return -1;
}
} // namespace

namespace uitest
{
juce::String runSelf (const juce::StringArray& arguments, int timeoutMs)
{
    juce::StringArray command { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName() };
    command.addArray (arguments);
    juce::ChildProcess child;
    if (! child.start (command, juce::ChildProcess::wantStdOut))
        return {};
    auto output = child.readAllProcessOutput();
    return child.waitForProcessToFinish (timeoutMs) ? output : juce::String();
}

juce::File snapshotFile (const juce::String& name)
{
    const juce::File folder (TOLVEX_SNAPSHOT_DIR);
    folder.createDirectory();
    return folder.getChildFile (name + ".png");
}
void savePng (const juce::Image& image, const juce::String& name)
{
    const auto file = snapshotFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

juce::Image snapshot (juce::Component& component, const juce::String& name, float scale)
{
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, scale);
    savePng (image, name);
    return image;
}
} // namespace uitest

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 0; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    defineDesktopAtoms();
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc > 1 && args[1].startsWith ("--") && ! args[1].startsWith ("--gtest"))
        return runChildMode (args);

    // No test ever touches the real user's settings or documents: the whole
    // run gets a home of its own (tests that need a fresh one make their own).
    const uitest::ScopedHome home;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
