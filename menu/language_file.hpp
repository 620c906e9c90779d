// The window's language chosen in the menu, kept in jezyk.json ({"jezyk": "automatycznie" |
// "polski" | "angielski"}) beside config.json, whose layout stays as it is. Main thread only.
#pragma once

#include "ui/i18n.hpp"

#include <string>

// $HOME/.config/sorvena/jezyk.json (the folder is created) or ./sorvena_jezyk.json.
std::string default_language_path();

// The choice kept in the file; Automatic when it is missing, unreadable or holds another value.
LanguageChoice read_language_file(const std::string& path);
LanguageChoice parse_language_file(const std::string& text);

// Writes the choice safely (a whole new file or none); false when it could not be written.
bool write_language_file(const std::string& path, LanguageChoice choice);
