#pragma once

// The binary resources compiled into the module, looked up by resource name
// (e.g. "emblema_pequeno_svg"). Unknown names give null and size 0.
namespace resources
{
const char* find (const char* name, int& size);
const char* fileName (const char* name);
} // namespace resources
