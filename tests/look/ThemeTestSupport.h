#pragma once

#include "Settings.h"
#include "Theme.h"

// The process-wide colour set read back in role order, and the stored theme
// choice as the settings file holds it now.
inline fam::tema::Colores currentColours()
{
    return { ui::bg, ui::panel, ui::panel2, ui::band[1], ui::band[2], ui::text, ui::textDim, ui::band[0] };
}

inline juce::String storedChoice()
{
    return fam::openSettings (fam::kSettingsApp)->getValue (fam::settingKey::temaPropio);
}
