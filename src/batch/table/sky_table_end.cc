// The merge into the table, the HEALPix counts, ZONES and HEALPIX.
#include "batch/table/sky_table_end.h"

#include <memory>

#include "batch/table/ranged_merge.h"
#include "catalogue/healpix.h"

namespace {

// Each row's pixel at the index's order, as the merge passes it.
class pixel_counts final : public row_key_counter {
 public:
  // Each HEALPix order splits a pixel in four, so two bits of the key go for every order between
  // healpix_order and the index's. Three orders apart, the shift is 6 and key 200 falls in pixel
  // 3.
  explicit pixel_counts(int order)
      : shift_(2 * (healpix_order - order)), rows_(healpix_pixels(order), 0) {}

  void count(int64_t key) override {
    // Tested first, so that a row without a pixel is counted apart and not as one out of range. A
    // negative key is caught before the shift, as its cast would give a huge pixel number.
    if (key == no_healpix_index) {
      ++no_pixel_;
    } else if (key < 0 || static_cast<uint64_t>(key) >> shift_ >= rows_.size()) {
      ++beyond_;
    } else {
      ++rows_[static_cast<uint64_t>(key) >> shift_];
    }
  }

  uint64_t no_pixel() const { return no_pixel_; }
  uint64_t beyond() const { return beyond_; }
  // total_ is as of the last call of total(), so this holds only once that has followed the last
  // count or sum.
  uint64_t counted() const { return no_pixel_ + beyond_ + total_; }
  const std::vector<uint64_t>& rows() const { return rows_; }
  // Another range's counts added to these.
  void sum(const pixel_counts& other) {
    no_pixel_ += other.no_pixel_;
    beyond_ += other.beyond_;
    // Both were made for the same order, so their vectors have one length.
    for (std::size_t p = 0; p < rows_.size(); ++p) rows_[p] += other.rows_[p];
  }
  void total() {
    total_ = 0;
    for (uint64_t n : rows_) total_ += n;
  }

 private:
  int shift_;
  std::vector<uint64_t> rows_;
  uint64_t no_pixel_ = 0;
  uint64_t beyond_ = 0;
  uint64_t total_ = 0;
};

}  // namespace

status write_sky_table_end(system_interface& system, const std::string& name, run_file& runs,
                           row_key key, file_id table, uint64_t rows, const column_names& names,
                           const std::vector<zone_index_entry>& zones, int threads, bool flush) {
  auto failed = [&name](system_error error) { return status::of_file(name, std::move(error)); };
  catalogue_layout layout = catalogue_layout_of(rows, names, row_order::sky);
  int order = healpix_index_order(rows);
  std::string index = fits_zone_index(zones, row_order::sky);
  uint64_t healpix_at = layout.index_at + index.size();
  // The whole file's space taken first, as a zone-order table's is: a disk
  // too full for it is said before the merge.
  uint64_t whole =
      healpix_at +
      fits_healpix_index(order, 0, std::vector<uint64_t>(healpix_pixels(order), 0)).size();
  // Only a full disk ends it here; another error of the reservation is passed over and the merge
  // goes on.
  if (system_error error = system.reserve_file_space(table, whole);
      error.kind == error_kind::disk_full) {
    return failed(std::move(error));
  }
  // A range for each thread, each range's pixels counted apart.
  std::vector<std::unique_ptr<pixel_counts>> ranges;
  std::vector<row_key_counter*> counters;
  // One counter at the least, since the merge uses the first whatever the number of threads.
  for (int t = 0; t < std::max(1, threads); ++t) {
    counters.push_back(ranges.emplace_back(std::make_unique<pixel_counts>(order)).get());
  }
  merge_limits limits;
  limits.write_bytes = std::size_t{256} << 10;
  if (flush) limits.flush_every = uint64_t{32} << 20;
  if (system_error error = merge_runs_in_ranges(system, runs, runs.runs_in_order(), key, table,
                                                layout.data_at, counters, limits)) {
    return failed(std::move(error));
  }
  pixel_counts& counts = *ranges[0];
  // The merge may take fewer ranges than there are counters; those left over hold zeros and add
  // nothing.
  for (std::size_t t = 1; t < ranges.size(); ++t) counts.sum(*ranges[t]);
  counts.total();
  // Each row merged adds to just one of the three counts, so another sum than rows means that the
  // runs do not hold the rows the table's layout was made for.
  if (counts.counted() != rows) {
    return status::failure(name + ": " + std::to_string(counts.counted()) + " rows sorted of " +
                           std::to_string(rows));
  }
  if (counts.beyond() != 0) {
    return status::failure(name + ": " + std::to_string(counts.beyond()) +
                           " rows with an HPX29 beyond order 29");
  }
  uint64_t data_end = layout.data_at + rows * key.row_size;
  // Zeros from the last row to where ZONES starts, as FITS data fill blocks of 2880 bytes: 3000
  // bytes of rows take 2760 more.
  std::string padding(layout.index_at - data_end, '\0');
  std::string healpix = fits_healpix_index(order, counts.no_pixel(), counts.rows());
  struct part {
    const std::string& bytes;
    uint64_t at;
  };
  for (const part& p :
       {part{padding, data_end}, part{index, layout.index_at}, part{healpix, healpix_at}}) {
    if (p.bytes.empty()) continue;
    if (system_error error = system.write_file_at(table, p.bytes.data(),
                                                  static_cast<int32_t>(p.bytes.size()), p.at)) {
      return failed(std::move(error));
    }
  }
  return {};
}
