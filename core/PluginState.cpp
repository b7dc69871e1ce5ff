/*
 * Saves and restores the plugin's parameter tree as an XML blob, upgrades older states, and swaps
 * between two compare slots. getStateInformation stamps the current version and the editor size
 * onto a copy of the tree. setStateInformation checks the eight-byte header, parses the text with
 * a guarded parser, takes the size, then runs migrateState before replacing the tree. Restoring a
 * state empties both compare slots and clears the undo history. Switching slots also clears the
 * undo history, so undo never steps across a replaced state.
 */
#include "GuardedXml.h"
#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace
{
const juce::Identifier kParam { "PARAM" };
const juce::Identifier kId { "id" };
const juce::Identifier kValue { "value" };
const juce::Identifier kStateVersion { "stateVersion" };
const juce::Identifier kUiW { "uiW" };
const juce::Identifier kUiH { "uiH" };
// States stamped below 2, or not stamped at all, lack midFrom and midTo and get them copied in by
// migrateState.
constexpr int kCurrentVersion = 2;
// The first four bytes of a stored state must equal this; the next four give the text length.
constexpr juce::uint32 kMagic = 0x21324356;

// Searches only the tree's direct children and returns the first one whose id matches. When none
// matches it returns an invalid tree, which callers test with isValid().
juce::ValueTree childWithId (const juce::ValueTree& tree, const juce::String& id)
{
    for (const auto& child : tree)
        if (child.getProperty (kId).toString() == id)
            return child;
    return {};
}

// Older states lack the mid band's own edges: they start where the low and
// high bands ended.
void copyEdge (juce::ValueTree& tree, const juce::String& from, const juce::String& to)
{
    // Nothing is added when the source is absent or has no value, or when the target already
    // exists. Running it again therefore leaves the tree unchanged.
    const auto source = childWithId (tree, from);
    if (! source.isValid() || ! source.hasProperty (kValue) || childWithId (tree, to).isValid())
        return;
    juce::ValueTree node (kParam);
    node.setProperty (kId, to, nullptr);
    node.setProperty (kValue, source.getProperty (kValue), nullptr);
    tree.appendChild (node, nullptr);
}

// Each side must be 1 to 20000 pixels; a stored 0, a negative size or a huge one is ignored and
// the current size kept.
bool isValidEditorSize (int w, int h) { return w >= 1 && w <= 20000 && h >= 1 && h <= 20000; }

} // namespace

void TolvexAudioProcessor::getStateInformation (juce::MemoryBlock& dest)
{
    auto state = apvts.copyState();
    if (! state.isValid())
        return;
    state.setProperty (kStateVersion, kCurrentVersion, nullptr);
    // The size comes from the editor only: a size carried in by a restored
    // state or a preset is not passed on.
    state.removeProperty (kUiW, nullptr);
    state.removeProperty (kUiH, nullptr);
    // A zero in either dimension means no editor has reported a size yet, so the state then
    // carries none.
    const int w = uiW.load(), h = uiH.load();
    if (w > 0 && h > 0)
    {
        state.setProperty (kUiW, w, nullptr);
        state.setProperty (kUiH, h, nullptr);
    }
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, dest);
}

void TolvexAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The header takes 8 bytes, so at least one byte of text must follow it.
    if (data == nullptr || sizeInBytes <= 8)
        return;

    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != kMagic)
        return;
    // Signed, as the framework's own reader takes it: a length with the top
    // bit set is not positive.
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return;

    // The stated length is clamped to the bytes actually given: a header claiming 500 with 100
    // bytes after it reads only those 100.
    const auto available = (size_t) sizeInBytes - 8;
    std::string_view text (reinterpret_cast<const char*> (bytes + 8), std::min ((size_t) length, available));
    text = text.substr (0, text.find ('\0')); // the text ends at a zero byte
    const auto xml = fam::parseGuardedXml (text);
    // A root tag other than the state's type (case aside) is rejected here, before any member has
    // changed.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    // The size is taken only when both attributes exist and pass isValidEditorSize; otherwise uiW
    // and uiH stay as they were.
    if (xml->hasAttribute (kUiW.toString()) && xml->hasAttribute (kUiH.toString()))
    {
        const int w = xml->getIntAttribute (kUiW.toString());
        const int h = xml->getIntAttribute (kUiH.toString());
        if (isValidEditorSize (w, h))
        {
            uiW.store (w);
            uiH.store (h);
        }
    }

    // The tree keeps the canonical root type even when the stored tag differs in case.
    juce::ValueTree tree (apvts.state.getType());
    tree.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*xml), nullptr);
    tree = migrateState (tree);

    apvts.replaceState (tree);

    // The slots held settings from before the restore; clearing them and the undo history keeps a
    // compare switch or an undo from bringing those back.
    compareSlot[0] = {};
    compareSlot[1] = {};
    compareIndex = 0;
    undo.clearUndoHistory();
}

juce::ValueTree TolvexAudioProcessor::migrateState (juce::ValueTree tree)
{
    // An absent stateVersion counts as 0, so unstamped states are migrated too.
    const int version = (int) tree.getProperty (kStateVersion, 0);
    if (version < kCurrentVersion)
    {
        copyEdge (tree, pid::xlow, pid::midFrom);
        copyEdge (tree, pid::xhigh, pid::midTo);
    }

    // A non-finite stored value, such as nan or inf, loses its value property, so the returned
    // tree carries only finite values.
    for (auto child : tree)
        if (child.hasProperty (kValue) && ! std::isfinite ((double) child.getProperty (kValue)))
            child.removeProperty (kValue, nullptr);

    // Stamping the tree makes a second pass skip the edge copying.
    tree.setProperty (kStateVersion, kCurrentVersion, nullptr);
    return tree;
}

void TolvexAudioProcessor::selectCompare (int slot)
{
    // Choosing the active slot, or a slot outside 0–1, does nothing.
    if (slot == compareIndex || slot < 0 || slot > 1)
        return;

    // The current settings go into the slot being left before the other is loaded, so switching
    // back restores them.
    compareSlot[(size_t) compareIndex] = apvts.copyState();
    // An empty slot, as on first use, loads nothing: the current settings carry over and are
    // stored there on leaving.
    if (compareSlot[(size_t) slot].isValid())
        apvts.replaceState (compareSlot[(size_t) slot].createCopy());
    compareIndex = slot;
    undo.clearUndoHistory();
}
