// The failures and the messages of the I/O error table, in Latin-1.
#include "inout/failure.h"

#include <charconv>
#include <cstring>

#include "inout/io_error.h"

namespace {

struct message_row {
  int32_t number;
  const char* message;
};

// Searched in this order; matched by number only. The first four are
// Windows system error codes, as failed requests leave them.
constexpr message_row io_error_messages[] = {
    {2, "Fichier introuvable"},            // file not found
    {3, "Nom de fichier incorrect"},       // path not found
    {4, "Trop de fichiers ouverts"},       // too many open files
    {5, "Acc\xE8s au fichier refus\xE9"},  // access denied
    {io_error_short_record, "Lecture au-del\xE0 de la fin de fichier"},
    {io_error_disk_write, "Disque plein"},
    {io_error_invalid_number, "Saisie num\xE9rique incorrecte"},
};

// Cuts text to 47 bytes. strncpy writes no null when the text fills the space it is given, so the
// last byte is set by hand.
void set_message(failure& f, const char* text) {
  std::strncpy(f.message, text, sizeof f.message - 1);
  f.message[sizeof f.message - 1] = '\0';
}

}  // namespace

failure in_out_error(int32_t number, uintptr_t address) {
  failure f{"EInOutError", {}, number, address};
  for (const message_row& row : io_error_messages) {
    if (row.number == number) {
      set_message(f, row.message);
      return f;
    }
  }
  const char prefix[] = "Erreur E/S ";
  // Copied without its null, so that the digits follow the prefix directly.
  std::memcpy(f.message, prefix, sizeof prefix - 1);
  // The prefix takes 11 of the 48 bytes and the last is kept for the null, which leaves 36. The
  // longest int32_t needs 11, so to_chars cannot run out of room.
  char* end =
      std::to_chars(f.message + sizeof prefix - 1, f.message + sizeof f.message - 1, number).ptr;
  *end = '\0';
  return f;
}

failure out_of_memory(uintptr_t address) {
  failure f{"EOutOfMemory", {}, 0, address};
  set_message(f, "M\xE9moire insuffisante");
  return f;
}
