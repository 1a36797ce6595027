#include "batch/table/catalogue_table.h"

#include <system_error>

#include "batch/output/output_format.h"
#include "batch/saying/protocol_failure.h"
#include "batch/saying/unflushed_name.h"
#include "batch/table/sky_table_end.h"
#include "platform/interrupt.h"

catalogue_table::catalogue_table(system_interface& system, std::string name, output_format format,
                                 file_id directory, std::string directory_part, bool flush,
                                 const column_names& names, row_order order)
    : system_(system),
      name_(std::move(name)),
      format_(format),
      names_(names),
      order_(order),
      runs_(system),
      directory_(directory),
      directory_part_(std::move(directory_part)),
      flush_(flush),
      replacement_(system, name_, directory, table_slot) {}

catalogue_table::~catalogue_table() {
  end_dropping();
  end_closing_runs();
}

void catalogue_table::drop_replaced_cache() {
  file_id replaced = replacement_.replaced_file();
  if (replaced == no_file) return;
  // The thread corrects no record: it needs no numeric mode of its own.
  try {
    dropping_ = std::thread([this, replaced] { system_.drop_cached_data(replaced); });
  } catch (const std::system_error&) {
    // No thread: the data are let go of at the end, as without this.
  }
}

void catalogue_table::end_dropping() {
  if (dropping_.joinable()) dropping_.join();
}

void catalogue_table::close_runs_meanwhile() {
  // The thread corrects no record: it needs no numeric mode of its own.
  try {
    closing_runs_ = std::thread([this] { runs_.close(); });
  } catch (const std::system_error&) {
    runs_.close();
  }
}

void catalogue_table::end_closing_runs() {
  if (closing_runs_.joinable()) closing_runs_.join();
}

status catalogue_table::begin(const std::vector<std::string>& left_files) {
  if (protocol_step held = replacement_.hold_name(); !held.done()) {
    return protocol_failure(name_, held);
  }
  replacement_.remove_left(left_files);
  if (protocol_step made = replacement_.create_beside(); !made.done()) {
    return protocol_failure(name_, made);
  }
  // The header has the same size for every row count: written now for
  // none, and again at the end.
  std::string start = order_ == row_order::sky
                          ? fits_primary_header() + fits_catalogue_header(0, 0, names_, order_)
                          : format_entry(format_).many_zones_header(names_);
  if (system_error error = system_.write_file(replacement_.new_file(), start.data(),
                                              static_cast<int32_t>(start.size()))) {
    return failed(error);
  }
  position_ = start.size();
  if (order_ == row_order::sky) {
    if (system_error error = runs_.make(directory_, name_)) return failed(error);
  }
  drop_replaced_cache();
  return {};
}

row_key catalogue_table::sort_key() const {
  return {fits_row_size_of(true, names_),
          fits_cell_offset(derived_column_named("HPX29"), true, names_.has_sky_columns())};
}

status catalogue_table::place_rows(std::vector<zone_task>& tasks) {
  if (order_ == row_order::sky) {
    // No place of its own: the rows go into sorted runs.
    for (std::size_t place = 0; place < tasks.size(); ++place) {
      tasks[place].job.listed_place = static_cast<uint32_t>(place);
    }
    return {};
  }
  if (format_ != output_format::fits) return {};
  std::vector<uint64_t> sizes(tasks.size(), 0);
  uint64_t rows = 0;
  std::vector<zone_index_entry> index;  // its size, which its numbers do not change
  for (std::size_t place = 0; place < tasks.size(); ++place) {
    if (tasks[place].status != zone_status::to_convert) continue;
    const zone_job& job = tasks[place].job;
    directory_entry entry = system_.find_entry(job.zone_file_name);
    // A pipe has no size: 0, as an empty file, which fails anyway.
    if (!entry.found || entry.directory || entry.device || entry.size == 0) return {};
    sizes[place] = entry.size;
    rows += entry.size / star_record_size;
    index.push_back({job.zone, 0, 0, job.zone_file_name, 0});
  }
  // The whole file's space taken now: a disk too full for it is said
  // before any row is written (what space the system took before it found
  // there was not enough goes with the new file), and the converters'
  // writes cannot fail for it. The index's too: ext4 writes out at once a
  // file renamed over another while any of its blocks are still to be
  // allocated, which would hold the rename for the whole table even with
  // --no-sync. Where the system cannot allocate ahead, the pieces instead.
  uint64_t whole = catalogue_layout_of(rows, names_).index_at + fits_zone_index(index).size();
  if (system_error error = system_.reserve_file_space(replacement_.new_file(), whole)) {
    return error.kind == error_kind::disk_full ? failed(std::move(error)) : status();
  }
  uint64_t at = position_;
  for (std::size_t place = 0; place < tasks.size(); ++place) {
    if (tasks[place].status != zone_status::to_convert) continue;
    zone_job& job = tasks[place].job;
    job.table = replacement_.new_file();
    job.table_at = at;
    job.zone_file_size = sizes[place];
    at += sizes[place] / star_record_size * fits_row_size_of(true, names_);
  }
  return {};
}

status catalogue_table::append(const zone_task& task) {
  const zone_piece& piece = task.result.piece;
  if (task.job.table != no_file) {
    // Written at its place, which follows the zones before it.
    if (task.job.table_at != position_) {
      return status::failure(name_ + ": a zone's rows out of their place");
    }
  } else if (order_ == row_order::sky) {
    // In the sorted runs: the table's rows are merged at its end.
    index_.push_back(
        {task.job.zone, 0, task.result.stars, task.job.zone_file_name, piece.zone_file_bytes});
    rows_ += task.result.stars;
    data_sum_.add_sum(piece.data_sum);
    return {};
  } else if (piece.bytes > 0) {
    if (system_error error =
            system_.copy_file_data(piece.file, replacement_.new_file(), position_, piece.bytes)) {
      return failed(error);
    }
  }
  index_.push_back({task.job.zone, rows_ + 1, task.result.stars, task.job.zone_file_name,
                    piece.zone_file_bytes});
  position_ += piece.bytes;
  rows_ += task.result.stars;
  data_sum_.add_sum(piece.data_sum);
  return {};
}

status catalogue_table::finish() {
  file_id file = replacement_.new_file();
  if (order_ == row_order::sky) {
    if (status ended = write_sky_table_end(system_, name_, runs_, sort_key(), file, rows_, names_,
                                           index_, merge_threads_, flush_);
        ended.failed()) {
      return ended;
    }
    close_runs_meanwhile();
    std::string header = fits_catalogue_header(rows_, data_sum_.value(), names_, order_);
    if (system_error error =
            system_.write_file_at(file, header.data(), static_cast<int32_t>(header.size()),
                                  catalogue_layout_of(rows_, names_, order_).header_at)) {
      return failed(error);
    }
  } else if (format_ == output_format::fits) {
    catalogue_layout layout = catalogue_layout_of(rows_, names_);
    std::string padding(layout.index_at - position_, '\0');
    std::string index = fits_zone_index(index_);
    std::string header = fits_catalogue_header(rows_, data_sum_.value(), names_);
    struct part {
      const std::string& bytes;
      uint64_t at;
    };
    for (const part& p :
         {part{padding, position_}, part{index, layout.index_at}, part{header, layout.header_at}}) {
      if (p.bytes.empty()) continue;
      if (system_error error = system_.write_file_at(file, p.bytes.data(),
                                                     static_cast<int32_t>(p.bytes.size()), p.at)) {
        return failed(error);
      }
    }
  }
  if (flush_) {
    if (system_error error = system_.flush_file(file)) return failed(error);
  }
  end_dropping();  // before the replacement closes the earlier table
  if (protocol_step replaced = replacement_.replace(flush_); !replaced.done()) {
    return protocol_failure(name_, replaced);
  }
  named_ = true;
  if (!flush_) return {};
  if (system_error error = flush_new_name(system_, directory_, directory_part_, name_)) {
    std::string unflushed = name_unflushed_text(directory_part_, error, name_);
    return status::failure(std::move(unflushed), std::move(error));
  }
  return {};
}

table_end catalogue_table::end(bool complete, std::vector<zone_task>& tasks) {
  table_end ended;
  if (complete) ended.failure = finish();
  end_closing_runs();
  ended.written = complete && ended.failure.ok();
  // Named, but the directory's flush failed after the rename.
  ended.unflushed = !ended.written && named_;
  if (ended.written) return ended;
  for (zone_task& task : tasks) {
    if (!meant_for_table(task)) continue;
    if (ended.unflushed) {
      task.status = zone_status::unflushed;
      task.result.message = ended.failure.message();
    } else {
      // Read, or stopped by the table's failure, and then in no table.
      task.status = zone_status::failed;
      task.result.message = name_ + " not written";
    }
  }
  return ended;
}

bool meant_for_table(const zone_task& task) {
  return task.status == zone_status::converted || task.status == zone_status::to_convert ||
         task.result.stops_run;
}

void remove_piece(system_interface& system, file_id directory, zone_piece& piece) {
  if (piece.name.empty()) return;
  slot_change change(piece.slot);
  (void)system.remove_file(directory, piece.name);
  change.release(held_file_kind::temporary);
  (void)system.close_file(piece.file);
  piece = {};
}
