#include "Settings.h"

#include "GuardedXml.h"

namespace fam
{
namespace
{
// A settings file holds a handful of short keys.
constexpr juce::int64 kMaxSettingsBytes = 256 * 1024;
constexpr int kLockWaitMs = 2000;

juce::PropertiesFile::Options settingsOptions (const juce::String& appName)
{
    juce::PropertiesFile::Options options;
    options.applicationName = appName;
    options.filenameSuffix = ".settings";
    options.folderName = "Ostravox";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = -1;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

// The framework reads its properties files without bounds (deep nesting in the
// XML form, a value count taken on trust in the binary forms), so the file is
// first read through the guarded XML path; only a file that passes it, which
// is always the XML form this code writes, is handed to the framework.
bool isSafeToOpen (const juce::File& file)
{
    if (! file.exists())
        return true;
    const auto xml = loadGuardedXml (file, kMaxSettingsBytes);
    return xml != nullptr && xml->hasTagName ("PROPERTIES");
}
} // namespace

juce::File settingsFile (const juce::String& appName)
{
    return settingsOptions (appName).getDefaultFile();
}

std::unique_ptr<juce::PropertiesFile> openSettings (const juce::String& appName)
{
    const auto options = settingsOptions (appName);
    const auto file = options.getDefaultFile();
    // An unreadable file reads as empty: the set is bound to no file, so it
    // can never be saved over the original by a reader.
    return std::make_unique<juce::PropertiesFile> (isSafeToOpen (file) ? file : juce::File(), options);
}

bool editSettings (const juce::String& appName, const std::function<void (juce::PropertiesFile&)>& edit)
{
    juce::InterProcessLock lock ("Ostravox_" + appName);
    const bool locked = lock.enter (kLockWaitMs);

    auto settings = openSettings (appName);
    if (settings->getFile() == juce::File())
    {
        // The file on disk cannot be read: it is kept beside the new one
        // rather than lost, and the edit starts from an empty set.
        const auto file = settingsFile (appName);
        if (file.existsAsFile())
            file.moveFileTo (file.withFileExtension (".settings.unreadable"));
        settings = std::make_unique<juce::PropertiesFile> (file, settingsOptions (appName));
    }
    edit (*settings);
    const bool saved = settings->saveIfNeeded();
    settings.reset();

    if (locked)
        lock.exit();
    return saved;
}

bool saveSetting (const juce::String& appName, const juce::String& key, const juce::var& value)
{
    return editSettings (appName, [&] (juce::PropertiesFile& settings) { settings.setValue (key, value); });
}
} // namespace fam
