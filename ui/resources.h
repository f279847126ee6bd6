// Identifiers shared by the program's resource script and its code.
#pragma once

#define APP_ICON_ID 1  // the lowest icon id: Explorer shows it for the executable
