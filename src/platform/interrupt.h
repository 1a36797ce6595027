// Files that an interrupted program removes: a file that is being written
// under a name of its own, to take its place only when complete, must not
// be left behind by Ctrl-C (SIGINT), SIGTERM, or Ctrl-Break or the closing
// console on Windows. Each writer holds a slot of its own; removing its
// file is the last thing the program does before the system's own
// handling of the interrupt ends it.
#pragma once

#include <string>

constexpr int interrupt_slots = 256;

// From now on an interrupt removes the files held in the slots.
void remove_held_files_when_interrupted();

// The file slot holds, to be removed if an interrupt comes.
void hold_for_removal(int slot, const std::string& name);
// The slot holds nothing any more: its file is complete or gone.
void release_slot(int slot);

// For the interrupt handlers: calls remove with the name of every held
// file.
void remove_held_files(void (*remove)(const char* name));
