#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

// The per-user settings file shared by every instance of the plug-in in every
// host: one small XML properties file under ~/Ostravox. Readers open it, read
// and let it go; writers go through editSettings, which serialises writers of
// all processes and re-reads the file inside the lock.
namespace fam
{
inline constexpr const char* kSettingsApp = "Tolvex";

namespace settingKey
{
inline constexpr const char* lang = "lang";
inline constexpr const char* tips = "tips";
inline constexpr const char* temaPropio = "temaPropio";
} // namespace settingKey

// The settings file of an application name, where it lives whether or not it
// exists (on Linux ~/Ostravox/<name>.settings).
juce::File settingsFile (const juce::String& appName);

// The settings as they are on disk now. A missing file, or one the guarded XML
// reader refuses, gives an empty set. Never creates anything.
std::unique_ptr<juce::PropertiesFile> openSettings (const juce::String& appName);

// One write transaction: under the inter-process lock (waiting at most 2 s,
// then going ahead without it) the file is read again, edited and saved if a
// value changed. Returns false when a needed save failed.
bool editSettings (const juce::String& appName, const std::function<void (juce::PropertiesFile&)>& edit);

// Stores one key through editSettings.
bool saveSetting (const juce::String& appName, const juce::String& key, const juce::var& value);
} // namespace fam
