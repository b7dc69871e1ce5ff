#include "Presets.h"

#include "FactoryPresets.h"
#include "GuardedXml.h"
#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "Texts.h"

#include <algorithm>

namespace presets
{
namespace
{
const juce::Identifier kPresetName { "presetName" };
const juce::Identifier kStateVersion { "stateVersion" };
const juce::Identifier kId { "id" };
const juce::Identifier kValue { "value" };
constexpr int kCurrentStateVersion = 2; // the layout version every saved state carries

const juce::String kExtension { ".txpreset" };
const juce::String kDefaultName { "Preset" };


// Bypass, quality and delta belong to the listening situation, not the sound:
// presets never store, load or reset them.
bool isPresetParameter (const juce::String& id)
{
    return id != pid::bypass && id != pid::calidad && id != pid::delta;
}

void setName (TolvexAudioProcessor& processor, const juce::String& name)
{
    processor.apvts.state.setProperty (kPresetName, name, nullptr); // not an undo step
}

// ------------------------------------------------------------- applying ---

juce::ValueTree childWithId (const juce::ValueTree& tree, const juce::String& id)
{
    for (const auto& child : tree)
        if (child.getProperty (kId).toString() == id)
            return child;
    return {};
}

// The parameter's normalised value from the tree's node for it, or its
// default when there is no node or the node has no value. The stored value is
// kept in range before it becomes a float.
float normalisedFrom (const juce::ValueTree& values, const juce::RangedAudioParameter& parameter)
{
    const auto node = childWithId (values, parameter.paramID);
    if (! node.hasProperty (kValue))
        return parameter.getDefaultValue();
    const auto& range = parameter.getNormalisableRange();
    const double stored = node.getProperty (kValue);
    return parameter.convertTo0to1 ((float) juce::jlimit ((double) range.start, (double) range.end, stored));
}

void setAsGesture (juce::RangedAudioParameter& parameter, float normalised)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

// The tree takes parameter values, and the undo manager records them, only
// when they are flushed into it, which copying the state does. Flushed before
// a step, changes still pending (automation) stay out of it; flushed after,
// the step holds all its changes now rather than at the tree's next tick.
void flushIntoTree (TolvexAudioProcessor& processor) { processor.apvts.copyState(); }

// Moves every preset parameter to its value in `values` (an empty tree gives
// all defaults) as one undo step.
void applyAsOneUndoStep (TolvexAudioProcessor& processor, const juce::ValueTree& values)
{
    flushIntoTree (processor);
    processor.undo.beginNewTransaction();
    for (auto* p : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (parameter != nullptr && isPresetParameter (parameter->paramID))
            setAsGesture (*parameter, normalisedFrom (values, *parameter));
    }
    flushIntoTree (processor);
}

// A preset document (read through the guarded reader) brought up to the
// current layout, or an invalid tree when there is none or it is not a
// Tolvex state.
juce::ValueTree presetTree (const TolvexAudioProcessor& processor, const std::unique_ptr<juce::XmlElement>& xml)
{
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (processor.apvts.state.getType().toString()))
        return {};
    return TolvexAudioProcessor::migrateState (juce::ValueTree::fromXml (*xml));
}

// Applies a preset document as one undo step and takes its name; false, with
// nothing changed, when it is not a Tolvex state.
bool apply (TolvexAudioProcessor& processor, const std::unique_ptr<juce::XmlElement>& xml, const juce::String& name)
{
    const auto values = presetTree (processor, xml);
    if (! values.isValid())
        return false;
    applyAsOneUndoStep (processor, values);
    setName (processor, name);
    return true;
}

// One sub-menu per category, each preset named in the current language.
void addFactoryPresets (juce::PopupMenu& menu)
{
    const auto& bank = factory::bank();
    for (const auto& category : factory::kCategories)
    {
        juce::PopupMenu items;
        for (size_t i = 0; i < bank.size(); ++i)
            if (bank[i].category == &category)
                items.addItem (kFirstFactoryPreset + (int) i, bank[i].name (ui::langEn()));
        menu.addSubMenu (ui::tr (category.es, category.en), items);
    }
}

// -------------------------------------------------------------- dialogs ---

void launchSaveDialog (TolvexAudioProcessor& processor, std::unique_ptr<juce::FileChooser>& chooser,
                       juce::Component* parent, std::function<void()> afterSave)
{
    folder().createDirectory();
    chooser = std::make_unique<juce::FileChooser> (ui::tr ("Guardar preset", "Save preset"), proposedFile (processor),
                                                   "*" + kExtension, true, false, parent);
    constexpr int flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                          | juce::FileBrowserComponent::warnAboutOverwriting;
    chooser->launchAsync (flags, [&processor, afterSave = std::move (afterSave)] (const juce::FileChooser& dialog) {
        saveChosen (processor, dialog.getResult());
        if (afterSave)
            afterSave();
    });
}

// Hands the folder to the desktop's file manager.
void openFolder()
{
    const auto presetsFolder = folder();
    if (presetsFolder.createDirectory().wasOk())
        presetsFolder.startAsProcess();
}
} // namespace

// -------------------------------------------------------------- listing ---

juce::File folder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("Ostravox")
        .getChildFile ("Tolvex")
        .getChildFile ("Presets");
}

juce::Array<juce::File> list()
{
    auto files = folder().findChildFiles (juce::File::findFiles, false, "*" + kExtension);
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFullPathName().compare (b.getFullPathName()) < 0;
    });
    return files;
}

juce::String nameOf (const juce::File& file) { return file.getFileNameWithoutExtension(); }

juce::String currentName (const TolvexAudioProcessor& processor)
{
    return processor.apvts.state.getProperty (kPresetName).toString();
}

// ----------------------------------------------------------------- menu ---

juce::PopupMenu buildMenu (const juce::Array<juce::File>& listed)
{
    juce::PopupMenu menu;
    menu.addItem (kInit, ui::tr ("Init (valores por defecto)", "Init (default settings)"));
    menu.addSeparator();
    menu.addSectionHeader (ui::tr ("Presets de fábrica", "Factory presets"));
    addFactoryPresets (menu);
    menu.addSeparator();
    menu.addSectionHeader (ui::tr ("Mis presets", "My presets"));
    if (listed.isEmpty())
        menu.addItem (kNoneYet, ui::tr ("(todavía no hay ninguno)", "(none yet)"), false);
    for (int i = 0; i < listed.size(); ++i)
        menu.addItem (kFirstPreset + i, nameOf (listed[i]));
    menu.addSeparator();
    menu.addItem (kSave, ui::tr ("Guardar preset...", "Save preset..."));
    menu.addItem (kOpenFolder, ui::tr ("Abrir la carpeta de presets", "Open the presets folder"));
    return menu;
}

void handleChoice (TolvexAudioProcessor& processor, int id, const juce::Array<juce::File>& listed,
                   std::unique_ptr<juce::FileChooser>& chooser, juce::Component* parent,
                   std::function<void()> afterSave)
{
    if (id == kInit)
        init (processor);
    else if (id == kSave)
        launchSaveDialog (processor, chooser, parent, std::move (afterSave));
    else if (id == kOpenFolder)
        openFolder();
    else if (id >= kFirstPreset && id - kFirstPreset < listed.size())
        load (processor, listed[id - kFirstPreset]);
    else if (id >= kFirstFactoryPreset && id - kFirstFactoryPreset < (int) factory::bank().size())
        load (processor, factory::bank()[(size_t) (id - kFirstFactoryPreset)]);
}

// ------------------------------------------------------ loading, saving ---

void init (TolvexAudioProcessor& processor)
{
    applyAsOneUndoStep (processor, {});
    setName (processor, {});
}

bool load (TolvexAudioProcessor& processor, const juce::File& file)
{
    return apply (processor, fam::loadGuardedXml (file, fam::kMaxStateFileBytes), nameOf (file));
}

bool load (TolvexAudioProcessor& processor, const factory::Preset& preset)
{
    return apply (processor, factory::parse (preset), preset.name (ui::langEn()));
}

bool save (TolvexAudioProcessor& processor, const juce::File& file)
{
    auto state = processor.apvts.copyState();
    state.setProperty (kStateVersion, kCurrentStateVersion, nullptr);
    state.setProperty (kPresetName, nameOf (file), nullptr);
    const auto xml = state.createXml();
    if (xml == nullptr || ! file.getParentDirectory().createDirectory().wasOk() || ! xml->writeTo (file))
        return false;
    setName (processor, nameOf (file));
    return true;
}

juce::File withPresetExtension (const juce::File& chosen)
{
    if (chosen.hasFileExtension (kExtension))
        return chosen;
    return chosen.getSiblingFile (chosen.getFileName() + kExtension);
}

juce::File proposedFile (const TolvexAudioProcessor& processor)
{
    // The name may come from a host project rather than from a file name: a
    // separator or a leading "~" in it must not lead the dialog elsewhere.
    const auto name = currentName (processor);
    const auto fileName = (name.isEmpty() ? kDefaultName : name).replaceCharacter ('/', '_') + kExtension;
    return juce::File (folder().getFullPathName() + juce::File::getSeparatorString() + fileName);
}

bool saveChosen (TolvexAudioProcessor& processor, const juce::File& chosen)
{
    return chosen != juce::File() && save (processor, withPresetExtension (chosen));
}
} // namespace presets
