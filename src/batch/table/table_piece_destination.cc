// A piece of the table: made beside it under a temporary name in its
// slot, handed to the zone when committed, else removed.
#include "batch/table/table_piece_destination.h"

#include <utility>

#include "batch/table/catalogue_table.h"
#include "platform/interrupt.h"
#include "platform/temporary_name.h"

table_piece_destination::table_piece_destination(system_interface& system, std::string table,
                                                 file_id directory, int slot, file_id like)
    : system_(system), table_(std::move(table)), directory_(directory), like_(like) {
  // Only the slot is known yet; begin fills in the name and the file, so it must succeed before
  // write or commit.
  piece_.slot = slot;
}

status table_piece_destination::begin() {
  // Stays in scope until begin returns, so the file's creation and its entry in the slot by hold
  // fall under one slot_change.
  slot_change change(piece_.slot);
  if (change.interrupted()) return status::failure(table_ + ": interrupted");
  std::string stem = temporary_stem_of(table_);
  for (;;) {
    // Each pass asks for a name from the same stem; only a name already taken loops, and any other
    // failure ends begin with piece_ still without a file.
    opened_file made = system_.create_exclusive(directory_, temporary_name(stem), like_);
    if (made.error.kind == error_kind::exists) continue;  // another's, drawn by chance
    if (made.error) return status::of_file(table_, std::move(made.error));
    piece_.name = std::move(made.value.name);
    piece_.file = made.value.handle;
    change.hold(held_file_kind::temporary, directory_, piece_.name);
    return {};
  }
}

system_error table_piece_destination::write(const char* bytes, int32_t size) {
  return system_.write_file(piece_.file, bytes, size);
}

system_error table_piece_destination::write_at(const char* bytes, int32_t size, uint64_t position) {
  return system_.write_file_at(piece_.file, bytes, size, position);
}

status table_piece_destination::commit(const written_rows& rows, zone_result& converted) {
  piece_.bytes = rows.bytes;
  piece_.data_sum = rows.data_sum;
  piece_.zone_file_bytes = rows.zone_file_bytes;
  // Leaves an empty zone_piece behind, so that the abort in the destructor, which runs after a
  // commit too, does not get the file now owned by the result.
  converted.piece = std::exchange(piece_, zone_piece{});
  return {};
}

void table_piece_destination::abort() { remove_piece(system_, directory_, piece_); }

void table_piece_destination::judge(zone_result& failed) const {
  if (failed.error.kind == error_kind::disk_full) failed.stops_run = true;
}
