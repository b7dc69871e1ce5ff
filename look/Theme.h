#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <optional>

// Themes: eight opaque colours in a fixed role order. The built-in tables, the
// user's theme files (".oxtema" in Documents/Ostravox/Temas) and their reader.
namespace fam::tema
{
inline constexpr int kNumRoles = 8;

// Role keys (attribute names in theme files) and their labels, in role order.
extern const std::array<const char*, kNumRoles> kRoleIds;
extern const std::array<const char*, kNumRoles> kRoleEs;
extern const std::array<const char*, kNumRoles> kRoleEn;

inline constexpr int kMaxNameLength = 60;
inline constexpr juce::int64 kMaxFileBytes = 65536;
inline constexpr const char* kExtension = ".oxtema";

using Colores = std::array<juce::Colour, kNumRoles>;

struct Tema
{
    juce::String nombre;
    Colores colores;
};

struct TemaFamilia
{
    const char* key;
    const char* es;
    const char* en;
    std::array<juce::uint32, kNumRoles> argb;

    Colores colores() const;
};

// Menu ids and stored choices depend on this order.
extern const std::array<TemaFamilia, 6> kTemasFamilia;

// The factory theme's colours.
Colores factory();

// Documents/Ostravox/Temas; never created here.
juce::File carpeta();

// One theme file, or nothing when it is not a valid theme.
std::optional<Tema> carga (const juce::File& file);

// The theme files directly in the themes folder, in natural order, ignoring
// case; empty when the folder is missing.
juce::Array<juce::File> lista();

// A theme name as it may be used for a file name: trimmed, without the
// characters file names cannot hold, without trailing dots and spaces, at most
// 60 characters.
juce::String limpiaNombre (const juce::String& name);

// Writes a theme file (XML declaration, UTF-8, "#rrggbb" colours). Returns
// whether the file was written.
bool escribe (const Tema& tema, const juce::File& file);
} // namespace fam::tema

// The process-wide colour set every editor draws with. All writes happen on
// the message thread; before any theme is applied it is transparent black.
namespace ui
{
inline juce::Colour bg, panel, panel2, text, textDim;
inline juce::Colour band[3]; // low ("secundario"), mid ("acento"), high ("destacado")
inline const juce::Colour cold { 0xff5ee0e8 };

// Raised each time a stored or chosen theme is applied; editors compare it with
// the value they last saw. 0: no theme applied yet in this process.
inline std::atomic<int> themeGen { 0 };

// The theme now applied: "" (factory), "familia:<key>" or a theme file name.
juce::String& customFile();

// Copies colours into the colour set (no counter, no stored choice).
void applyColores (const fam::tema::Colores& colores);

// The factory colours into the colour set (no counter, no stored choice).
void applyFactory();

// Loads a theme file; on success it becomes the stored choice and is applied.
bool setCustomTheme (const juce::File& file);

// Restores the stored choice, falling back to the factory theme.
void loadSavedTheme();
} // namespace ui
