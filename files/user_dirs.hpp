// Where Sorvena keeps a user's files: the configuration folder and the data folder of the XDG
// rules, and a folder of the user's own for the last resort. Any thread; reads the environment.
#pragma once

#include <string>

// `name` in $HOME/.config/sorvena (the folder is created), or `fallback` in the working folder
// when there is no home.
std::string user_config_file(const std::string& name, const std::string& fallback);

// `name` in $XDG_DATA_HOME/sorvena, or ~/.local/share/sorvena when XDG_DATA_HOME is unset or
// relative (the folder is created); `fallback` in the working folder when there is no home.
std::string user_data_file(const std::string& name, const std::string& fallback);

// "sorvena-<uid>" in the temporary folder ($TMPDIR or /tmp): with `create`, made for this user
// alone (mode 0700) and checked, empty when it cannot be had (a link or another user's folder in
// its place); a shared folder is never written to directly, where anyone may have put a link
// under the name. Without `create`, only its path.
std::string user_temporary_folder(bool create = true);
