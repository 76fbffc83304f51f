/*
 * Finds the files under the given paths, reads each one's header and writes the best shots among
 * them as a table, CSV or JSON. ListShots first gathers all files into one vector of Found;
 * RunInOrder's first callback then fills in the entries, and its second sorts them into shots,
 * skipped and failed. The list is written only after that, reduced and sorted as the options ask.
 */
#include "info/listing.h"

#include <ifquill.h>

#include <algorithm>

#include "cli/file_walk.h"
#include "cli/ordered_work.h"
#include "texts/readable_name.h"

namespace {

// `info` counts only with kShot, and `note` gives the reason for the other two. The status starts
// as kFailed, so ReadHeader can return early on a failure without setting it.
struct Found {
  enum class Status { kShot, kSkipped, kFailed };
  FoundFile file;
  Status status = Status::kFailed;
  ifquill_info info{};
  std::string note;
};

// The header alone: the pixels are never read.
void ReadHeader(Found &found) {
  if (!found.file.problem.empty()) {
    found.note = found.file.problem;
    return;
  }
  std::vector<std::uint8_t> header;
  switch (ReadFileStart(found.file.path, IFQUILL_MINIMUM_SIZE, header, found.note)) {
    case ReadOutcome::kFailed:
      return;
    case ReadOutcome::kNotRegularFile:
      found.status = Found::Status::kSkipped;
      return;
    case ReadOutcome::kRead:
      break;
  }
  // The size actually read is passed, not the 104 asked for, so a shorter file is refused as too
  // short and becomes a skip, not a failure.
  int status = ifquill_read_info(header.data(), header.size(), &found.info);
  if (status == IFQUILL_OK) {
    found.status = Found::Status::kShot;
  } else {
    found.status = Found::Status::kSkipped;
    found.note = std::string("not a best shot: ") + ifquill_status_string(status);
  }
}

// The PATH as given, then "/" and the path below it, on Windows too: the
// names the page gives, so that both write the same CSV.
std::string ListedName(const FoundFile &file) {
  if (file.path == file.root) return DisplayName(file.path);
  // A folder that cannot be read is named by itself.
  Path below_root = file.problem.empty() ? file.below_root / file.path.filename() : file.below_root;
  // The native string is wide on Windows, hence Path::value_type. Where the separator is "/"
  // already, the replacement changes nothing.
  Path::string_type below = below_root.native();
  std::replace(below.begin(), below.end(), Path::preferred_separator, Path::value_type('/'));
  std::string root = DisplayName(file.root);
  // Root "shots" and "a.dat" give "shots/a.dat", and so does root "shots/". The test for empty
  // must come first, as back() needs a character.
  bool separated = !root.empty() && (root.back() == '/' || root.back() == char(Path::preferred_separator));
  return root + (separated ? "" : "/") + DisplayName(Path(below));
}

}  // namespace

bool ListShots(const InfoOptions &options, Console &console) {
  std::vector<Found> found;
  // The vector is complete before any work starts: growing it later would move the entries that
  // the callbacks refer to by index.
  for (FoundFile &file : FindFiles(options.paths)) {
    found.emplace_back();
    found.back().file = std::move(file);
  }
  std::vector<ListedShot> shots;
  std::size_t skipped = 0, failed = 0;
  // The first callback touches only its own entry. The second changes `shots` and the counters
  // without a lock, so its calls must not overlap.
  RunInOrder(
      found.size(), WorkerThreads(0), [&](std::size_t i) { ReadHeader(found[i]); },
      [&](std::size_t i) {
        const Found &item = found[i];
        std::string name = ListedName(item.file);
        switch (item.status) {
          case Found::Status::kShot:
            shots.push_back(ListedShotOf(name, item.info));
            break;
          case Found::Status::kSkipped:
            ++skipped;
            if (options.verbose) console.Error(ReadableName(name) + ": skipped, " + item.note);
            break;
          case Found::Status::kFailed:
            ++failed;
            console.Error(ReadableName(name) + ": " + item.note);
            break;
        }
      },
      [](std::size_t) {});

  // Taken before BestPerSpell drops rows, so the closing line counts every shot read.
  std::size_t listed = shots.size();
  if (options.best) shots = BestPerSpell(shots);
  SortShots(shots, options.sort.value_or(options.best ? SortOrder::kSpell : SortOrder::kName));
  switch (options.format) {
    case ListFormat::kTable:
      console.OutAsIs(TableText(shots, options.best, console.OutputColumns()));
      break;
    case ListFormat::kCsv:
      console.OutAsIs(CsvText(shots, options.best));
      break;
    case ListFormat::kJson:
      console.OutAsIs(JsonText(shots, options.best));
      break;
  }
  if (!options.quiet) {
    // Goes to stderr, which keeps stdout pure CSV or JSON. --quiet drops this line but not the
    // failures reported above.
    console.Error(std::to_string(listed) + " listed, " +
                  std::to_string(skipped) + " skipped (not a best shot), " +
                  std::to_string(failed) + " failed");
  }
  return failed == 0;
}
