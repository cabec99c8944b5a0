// SPDX-License-Identifier: MIT
#include "platform/Locale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <langinfo.h>

// The first of LC_ALL, LC_CTYPE and LANG that is set and not empty decides, in the order the C
// library gives them; an empty one is passed over.
bool LocaleIsUtf8() {
    const char* Name = nullptr;
    for (const char* Variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        Name = std::getenv(Variable);
        if (Name != nullptr && *Name != '\0') {
            break;
        }
    }
    if (Name == nullptr || *Name == '\0' || std::strcmp(Name, "C") == 0 ||
        std::strcmp(Name, "POSIX") == 0) {
        return false;
    }
    // The name may still be a locale that is not installed, which setlocale refuses; then the
    // characters are taken as not UTF-8.
    if (std::setlocale(LC_CTYPE, "") == nullptr) {
        return false;
    }
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}
