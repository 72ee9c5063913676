// Identifiers of the program's resources, shared by resources.rc and the code (plain defines, as
// the resource compiler reads this file too).
#pragma once

#define UPDATER_ICON 1
#define UPDATER_LOGO 2
