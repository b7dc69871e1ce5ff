#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The processor's saved state as hosts carry it inside their own formats: the
// framework's base64 text of the binary state ("VC2!", length, XML text).

// The state's XML, or null when the text is not such a state.
inline std::unique_ptr<juce::XmlElement> xmlOfStateText (const juce::String& text)
{
    juce::MemoryBlock bytes;
    if (! bytes.fromBase64Encoding (text))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
}

// The state as it was saved before the crossover phase existed: version 2,
// without "fase".
inline juce::String stateTextBeforeThePhase (juce::XmlElement saved)
{
    if (auto* phase = saved.getChildByAttribute ("id", "fase"))
        saved.removeChildElement (phase, true);
    saved.setAttribute ("stateVersion", 2);
    juce::MemoryBlock older;
    juce::AudioProcessor::copyXmlToBinary (saved, older);
    return older.toBase64Encoding();
}
