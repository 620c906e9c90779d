// ApplicationMenu.
#include "menu/menu.hpp"

ApplicationMenu* global_menu_ptr = nullptr;
