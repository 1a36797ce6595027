// The failures and the messages of the I/O error table, in Latin-1.
#include "frame/failure.h"

#include <charconv>
#include <cstring>

namespace {

struct message_row {
  int32_t number;
  const char* message;
};

// Searched in this order; matched by number only.
constexpr message_row io_error_messages[] = {
    {2, "Fichier introuvable"},
    {3, "Nom de fichier incorrect"},
    {4, "Trop de fichiers ouverts"},
    {5, "Acc\xE8s au fichier refus\xE9"},
    {100, "Lecture au-del\xE0 de la fin de fichier"},
    {101, "Disque plein"},
    {106, "Saisie num\xE9rique incorrecte"},
};

// strncpy writes no terminator when text fills the space, so the last byte is set separately;
// longer text is cut.
void set_message(failure& f, const char* text) {
  std::strncpy(f.message, text, sizeof f.message - 1);
  f.message[sizeof f.message - 1] = '\0';
}

}  // namespace

// A number in the table gets its message; any other gets the prefix and its decimal digits, so 112
// reads "Erreur E/S 112".
failure in_out_error(int32_t number, uintptr_t address) {
  failure f{"EInOutError", {}, number, address};
  for (const message_row& row : io_error_messages) {
    if (row.number == number) {
      set_message(f, row.message);
      return f;
    }
  }
  const char prefix[] = "Erreur E/S ";
  std::memcpy(f.message, prefix, sizeof prefix - 1);
  // Digits start over the place of the prefix's terminator, and the upper bound keeps one byte
  // free for the new one.
  char* end =
      std::to_chars(f.message + sizeof prefix - 1, f.message + sizeof f.message - 1, number).ptr;
  *end = '\0';
  return f;
}

// Carries the number 0, and its message is fixed text rather than a row of the table.
failure out_of_memory(uintptr_t address) {
  failure f{"EOutOfMemory", {}, 0, address};
  set_message(f, "M\xE9moire insuffisante");
  return f;
}
