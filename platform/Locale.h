// SPDX-License-Identifier: MIT
// The user's locale, as far as the commands that follow it need it.
#pragma once

// Whether the locale's characters are UTF-8, as the C library reads LC_ALL,
// LC_CTYPE and LANG. The library is only asked when one of them names a
// locale other than C: loading one costs more than a small file's run.
bool LocaleIsUtf8();
