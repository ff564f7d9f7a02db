// What the editor registries' package handling needs from the palette.
#pragma once

#include "vcl/Classes.h"

namespace designide_detail {
void UnregisterModulePalette(TModuleHandle Module);
void ResetPalette();
}  // namespace designide_detail
