// The conversion dialogue: the two settings, then zone numbers one after
// another until one is 0 or less or the input ends.
#pragma once

#include "dialogue/console.h"

// Returns at the normal end; a failed operation raises its failure.
void run_dialogue(console& c);
