/*
 * Wraps the compiled BinaryData lookups so that a null name gives null; find also gives size 0
 * then.
 */
#include "Resources.h"

#include <BinaryData.h>

namespace resources
{
const char* find (const char* name, int& size)
{
    size = 0;
    return name != nullptr ? BinaryData::getNamedResource (name, size) : nullptr;
}

const char* fileName (const char* name)
{
    return name != nullptr ? BinaryData::getNamedResourceOriginalFilename (name) : nullptr;
}
} // namespace resources
