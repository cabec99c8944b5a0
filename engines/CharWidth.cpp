// SPDX-License-Identifier: MIT
#include "engines/CharWidth.h"

#include <utf8proc.h>

unsigned CharColumns(uint32_t Code) {
    if (Code < 0xA0) {
        return 1; // a C1 control character; utf8proc gives it no width
    }
    if (InWideBlock(Code)) {
        return 2;
    }
    return static_cast<unsigned>(utf8proc_charwidth(static_cast<utf8proc_int32_t>(Code)));
}
