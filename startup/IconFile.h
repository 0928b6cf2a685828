// Icons from the bytes of a Windows .ico file.
#pragma once

#include "base/MemoryStream.h"

#include <windows.h>

// The entry of the icon file that best fits cx by cy, as an icon handle the caller
// destroys. Raises EReadError for data that is not a usable icon file.
HICON CreateIconFromIconFile(const TMemoryStream& iconFile, int cx, int cy);
