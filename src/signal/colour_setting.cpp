/*
 * Holds the program-wide colour rule, which starts as Standard.
 */
#include "signal/colour_setting.h"

ColourRule ColourSetting = ColourRule::Standard;
