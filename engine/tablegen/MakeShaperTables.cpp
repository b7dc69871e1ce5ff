// Build-time generator: computes the shaper's fundamental-gain tables and
// writes them as a C++ source defining Shaper's table constant, every value
// a hexadecimal floating literal so that it reads back bit for bit.
// Usage: tolvex_make_shaper_tables <output .cpp>

#include "ShaperTableBuild.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <output .cpp>\n", argv[0]);
        return 2;
    }

    // About 230 kB: kept off the stack.
    const auto all = std::make_unique<tx::Shaper::Tables>();
    tx::buildShaperTables(*all);

    // Written under another name and renamed when complete, so that a failed
    // run leaves no half-written source that looks up to date.
    const std::string target = argv[1];
    const std::string part = target + ".part";
    std::FILE* out = std::fopen(part.c_str(), "w");
    if (out == nullptr)
    {
        std::perror(part.c_str());
        return 1;
    }
    std::fprintf(out, "// Written by tolvex_make_shaper_tables at build time. Do not edit.\n\n"
                      "#include \"Shaper.h\"\n\n"
                      "namespace tx\n{\n\n"
                      "const Shaper::Tables Shaper::kTables {{\n");
    for (int t = 0; t < tx::Shaper::kNumTables; ++t)
    {
        std::fprintf(out, "    // table %d\n    {{\n", t);
        const auto& table = (*all)[(std::size_t) t];
        for (std::size_t i = 0; i < table.size(); ++i)
        {
            // "%a" would print nan or inf, which is no literal; no entry may be either.
            if (! std::isfinite(table[i]))
            {
                std::fprintf(stderr, "table %d entry %zu is not finite\n", t, i);
                std::fclose(out);
                std::remove(part.c_str());
                return 1;
            }
            const bool rowStart = i % tx::Shaper::kColumns == 0;
            const bool lineEnd = i % 4 == 3 || i + 1 == table.size();
            if (rowStart)
                std::fprintf(out, "        // row %zu\n", i / tx::Shaper::kColumns);
            std::fprintf(out, "%s%a,%s", i % 4 == 0 ? "        " : " ", table[i], lineEnd ? "\n" : "");
        }
        std::fprintf(out, "    }},\n");
    }
    std::fprintf(out, "}};\n\n} // namespace tx\n");

    if (std::fclose(out) != 0 || std::rename(part.c_str(), target.c_str()) != 0)
    {
        std::perror(target.c_str());
        std::remove(part.c_str());
        return 1;
    }
    return 0;
}
