// libFuzzer target: every input is written as a theme file and read back the
// way the theme menu and a restore read it. Beyond memory errors
// (AddressSanitizer) and hangs it traps when an accepted theme has a colour
// that is not opaque or a name longer than 60 characters, or when writing an
// accepted theme and reading it again does not give the same theme.
#include "Theme.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const auto folder = [] {
        auto f = juce::File::createTempFile ("tolvex-theme-fuzz");
        f.createDirectory();
        return f;
    }();
    const auto file = folder.getChildFile ("input.oxtema");
    file.replaceWithData (data, size);

    const auto tema = fam::tema::carga (file);
    if (! tema)
        return 0;
    if (tema->nombre.length() > fam::tema::kMaxNameLength)
        __builtin_trap();
    for (const auto& colour : tema->colores)
        if (! colour.isOpaque())
            __builtin_trap();

    const auto copy = folder.getChildFile ("copy.oxtema");
    if (! fam::tema::escribe (*tema, copy))
        __builtin_trap();
    const auto back = fam::tema::carga (copy);
    if (! back || back->colores != tema->colores || back->nombre != tema->nombre)
        __builtin_trap();
    return 0;
}
