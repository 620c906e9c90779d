// Where Sorvena keeps a user's files: the configuration folder and the data folder of the XDG
// rules. Any thread; reads the environment.
#pragma once

#include <string>

// `name` in $HOME/.config/sorvena (the folder is created), or `fallback` in the working folder
// when there is no home.
std::string user_config_file(const std::string& name, const std::string& fallback);

// `name` in $XDG_DATA_HOME/sorvena, or ~/.local/share/sorvena when XDG_DATA_HOME is unset or
// relative (the folder is created); `fallback` in the working folder when there is no home.
std::string user_data_file(const std::string& name, const std::string& fallback);
