/*
 * Finds the files under the given paths, converts the best shots among them to PNG or BMP, and
 * returns how many were converted, skipped or failed. RunConversions takes a list of Items through
 * its stages: Collect, Identify, RefuseCollisions, then Convert and Report. An Item's status
 * decides which stage still handles it, and its note carries the reason to Report. Identify and
 * Convert are handed to worker threads, each call touching its own Item, while RefuseCollisions
 * needs the whole list identified and no output written yet.
 */
#include "convert/converter.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <system_error>

#include "cli/file_walk.h"
#include "cli/ordered_work.h"
#include "convert/shot_conversion.h"

namespace {

// One file found on the command line or in a folder, and what became of it.
struct Item {
  // Identify takes only kFound and turns it into kBestShot, kSkipped or kFailed; Convert takes
  // only kBestShot. An item that failed early therefore passes through untouched until Report
  // prints its note.
  enum class Status { kFound, kBestShot, kSkipped, kConverted, kFailed };
  Path input;
  Path output;
  Status status = Status::kFound;
  std::string note;     // why it was skipped or failed, or the picture's size
  std::string warning;  // a converted shot with part of its picture missing
};

std::string Describe(const std::error_code &error) { return error.message(); }

Path OutputName(const Path &input, const Path &below_root, const Options &options) {
  Path name = input.filename();
  // Only the last extension is replaced, so a.dat and a.bin in one folder both become a.png;
  // RefuseCollisions deals with that.
  name.replace_extension(options.format == ImageFormat::kPng ? ".png" : ".bmp");
  // With an output folder, the file's place below the searched root is kept: out, sub and a.dat
  // give out/sub/a.png. Otherwise the picture lands beside its source.
  if (!options.output_folder) return input.parent_path() / name;
  return *options.output_folder / below_root / name;
}

std::vector<Item> Collect(const Options &options) {
  std::vector<Item> items;
  for (FoundFile &found : FindFiles(options.paths)) {
    Item item;
    item.input = std::move(found.path);
    if (found.problem.empty()) {
      item.output = OutputName(item.input, found.below_root, options);
    } else {
      // A path that could not be searched stays in the list as a failed item without an output, so
      // it is reported and counted like the others.
      item.status = Item::Status::kFailed;
      item.note = std::move(found.problem);
    }
    items.push_back(std::move(item));
  }
  return items;
}

void Identify(Item &item) {
  std::vector<std::uint8_t> start;
  // The reader puts its problem text straight into the note, so the two early returns set only the
  // status.
  switch (ReadFileStart(item.input, kIdentifyingLength, start, item.note)) {
    case ReadOutcome::kFailed:
      item.status = Item::Status::kFailed;
      return;
    case ReadOutcome::kNotRegularFile:
      item.status = Item::Status::kSkipped;
      return;
    case ReadOutcome::kRead:
      break;
  }
  if (HasBestShotHeader(start.data(), start.size())) {
    item.status = Item::Status::kBestShot;
  } else {
    item.status = Item::Status::kSkipped;
    item.note = "not a best shot";
  }
}

// Two shots bound for one name would have one overwrite the other, so
// neither is written; nor is a shot written over another shot of this run.
void RefuseCollisions(std::vector<Item> &items) {
  std::map<Path::string_type, std::vector<std::size_t>> by_output;
  std::map<Path::string_type, std::size_t> inputs;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Only best shots take part: a file that will be skipped writes nothing and blocks no name.
    if (items[i].status != Item::Status::kBestShot) continue;
    by_output[CollisionKey(items[i].output)].push_back(i);
    inputs[CollisionKey(items[i].input)] = i;
  }
  for (const auto &[key, group] : by_output) {
    // Finds out whether the output name belongs to a shot being read. That includes the shot
    // itself, when a best shot is already named a.png and would be written beside itself.
    auto input = inputs.find(key);
    for (std::size_t i : group) {
      Item &item = items[i];
      if (group.size() > 1) {
        // Names one other member of the group: in {3, 7, 9}, item 3 is told of 7, while 7 and 9
        // are told of 3.
        const Item &other = items[group[group[0] == i ? 1 : 0]];
        item.note = "would be written to " + MessageName(item.output) + ", as would " +
                    MessageName(other.input) + "; neither is converted";
      } else if (input != inputs.end()) {
        item.note = "would be written to " + MessageName(item.output) +
                    ", which is a best shot of this run; not converted";
      } else {
        continue;
      }
      item.status = Item::Status::kFailed;
    }
  }
}

std::string Plural(std::size_t count, const char *one, const char *many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// One object serves all worker threads. Convert may change only its own item, and takes the lock
// for folders; counts_ belongs to Report. The options and the console must outlive the object.
class Conversions {
 public:
  Conversions(const Options &options, Console &console) : options_(options), console_(console) {}

  void Convert(Item &item) {
    // Saves the work when the answer is plain already; the rename decides.
    std::error_code error;
    // If the check itself fails, exists() gives false and the conversion goes on to the write.
    if (!options_.force && std::filesystem::exists(item.output, error)) return Exists(item);

    std::vector<std::uint8_t> bytes;
    std::string problem;
    // One byte past 4 GiB tells a file too large for the plug-in.
    if (ReadFileBytes(item.input, std::uint64_t{UINT32_MAX} + 1, bytes, problem) !=
        ReadOutcome::kRead) {
      return Fail(item, "cannot read: " + (problem.empty() ? "not a regular file" : problem));
    }
    ShotConversion shot = ConvertShot(bytes.data(), bytes.size(), options_.format, options_.level,
                                      options_.max_size);
    // Frees the source, which may be gigabytes for each thread, before the picture is written;
    // clear() would keep the memory.
    bytes = std::vector<std::uint8_t>();
    // Identify saw only the start of the file, and the file may have changed since, so this counts
    // as skipped and not as failed.
    if (shot.outcome == ShotConversion::Outcome::kNotBestShot) {
      item.status = Item::Status::kSkipped;
      item.note = "not a best shot (any more)";
      return;
    }
    if (shot.outcome == ShotConversion::Outcome::kFailed) return Fail(item, shot.problem);

    // The folder is made only once there is a picture to put in it, so a shot that fails to
    // convert leaves no empty folder behind.
    if (!CreateFolderFor(item.output, problem)) {
      return Fail(item,
                  "cannot create the folder for " + MessageName(item.output) + ": " + problem);
    }
    switch (WriteFileSafely(item.output, shot.image, options_.force, problem)) {
      case WriteOutcome::kTargetExists:
        // The target can appear between the early check and the write; both cases give the same
        // message.
        return Exists(item);
      case WriteOutcome::kFailed:
        return Fail(item, "cannot write " + MessageName(item.output) + ": " + problem);
      case WriteOutcome::kWritten:
        break;
    }
    item.status = Item::Status::kConverted;
    item.note = std::to_string(shot.width) + " x " + std::to_string(shot.height) + ", " +
                (shot.image_width != shot.width || shot.image_height != shot.height
                     ? "shrunk to " + std::to_string(shot.image_width) + " x " +
                           std::to_string(shot.image_height) + ", "
                     : "") +
                (shot.kind == IFQUILL_LONG_HEADER ? "with a spell name" : "no spell name") + ", " +
                Plural(shot.image.size(), "byte", "bytes");
    // A shot with missing pixels still counts as converted; the warning is printed beside the
    // normal line.
    if (shot.IsIncomplete()) item.warning = MissingPart(shot);
  }

  void Report(const Item &item) {
    std::string input = MessageName(item.input);
    switch (item.status) {
      case Item::Status::kConverted:
        ++counts_.converted;
        if (options_.verbose) {
          console_.Out(input + " -> " + MessageName(item.output) + " (" + item.note + ")");
        } else if (!options_.quiet) {
          console_.Out(input + " -> " + MessageName(item.output));
        }
        // Warnings and failures are printed even under `quiet`, which holds back only the ordinary
        // lines.
        if (!item.warning.empty()) console_.Error(input + ": warning: " + item.warning);
        break;
      case Item::Status::kSkipped:
        ++counts_.skipped;
        if (options_.verbose) console_.Out(input + ": skipped, " + item.note);
        break;
      case Item::Status::kFailed:
        ++counts_.failed;
        console_.Error(input + ": " + item.note);
        break;
      // Identify and Convert leave no item in these two states, so nothing is counted for them.
      case Item::Status::kFound:
      case Item::Status::kBestShot:
        break;
    }
  }

  const RunCounts &Counts() const { return counts_; }

 private:
  void Exists(Item &item) {
    Fail(item, MessageName(item.output) + " already exists; --force overwrites it");
  }

  void Fail(Item &item, const std::string &problem) {
    item.status = Item::Status::kFailed;
    item.note = problem;
  }

  static std::string MissingPart(const ShotConversion &shot) {
    // Rows count from 1. At a width of 640 a row has 1920 bytes, so 4000 supplied bytes fill two
    // rows and part of the next: 4000 / 1920 + 1 = 3.
    std::uint64_t first_missing_row = shot.supplied_bytes / (std::uint64_t{shot.width} * 3) + 1;
    return "part of the picture is missing: the pixel stream supplies " +
           std::to_string(shot.supplied_bytes) + " of its " + std::to_string(shot.picture_bytes) +
           " bytes, so the picture is black from row " + std::to_string(first_missing_row) +
           " of " + std::to_string(shot.height) + " down";
  }

  // Threads may make the same folder at once; one at a time is plenty.
  bool CreateFolderFor(const Path &output, std::string &problem) {
    Path folder = output.parent_path();
    if (folder.empty()) return true;
    std::lock_guard<std::mutex> lock(folder_mutex_);
    std::error_code error;
    // A folder that already exists is no error here, so every shot can ask for its own without
    // checking first.
    std::filesystem::create_directories(folder, error);
    if (error) problem = Describe(error);
    return !error;
  }

  const Options &options_;
  Console &console_;
  // Has no lock, so calls to Report must not overlap.
  RunCounts counts_;
  std::mutex folder_mutex_;
};

}  // namespace

RunCounts RunConversions(const Options &options, Console &console) {
  std::vector<Item> items = Collect(options);
  unsigned threads = WorkerThreads(options.jobs);

  // Nothing is reported in this pass, because RefuseCollisions can still turn a best shot into a
  // failure.
  RunInOrder(
      items.size(), threads,
      [&](std::size_t i) {
        if (items[i].status == Item::Status::kFound) Identify(items[i]);
      },
      [](std::size_t) {}, [](std::size_t) {});
  // Must stand between the two passes: earlier, some shots would not be known yet; later, one
  // could already have overwritten another.
  RefuseCollisions(items);

  // Counted after the refusals, so a run with a single shot left to convert shows no progress.
  std::size_t shots = std::count_if(items.begin(), items.end(), [](const Item &item) {
    return item.status == Item::Status::kBestShot;
  });
  bool show_progress = !options.quiet && shots > 1 && console.ErrorIsTerminal();
  Conversions conversions(options, console);
  auto last_shown = std::chrono::steady_clock::time_point();
  RunInOrder(
      items.size(), threads,
      [&](std::size_t i) {
        if (items[i].status == Item::Status::kBestShot) conversions.Convert(items[i]);
      },
      [&](std::size_t i) { conversions.Report(items[i]); },
      [&](std::size_t done) {
        // A few updates a second are all an eye can follow.
        auto now = std::chrono::steady_clock::now();
        if (!show_progress || now - last_shown < std::chrono::milliseconds(100)) return;
        last_shown = now;
        // Both numbers count all items, not just shots, since skipped and failed ones pass through
        // this run too.
        console.Progress("[" + std::to_string(done) + "/" + std::to_string(items.size()) +
                         "] converting");
      });
  // The progress text has to go before the summary is printed, or the two could share a line on
  // the terminal.
  console.ClearProgress();

  const RunCounts &counts = conversions.Counts();
  if (!options.quiet) {
    console.Out(std::to_string(counts.converted) + " converted" + ", " +
                std::to_string(counts.skipped) + " skipped (not a best shot), " +
                std::to_string(counts.failed) + " failed");
  }
  return counts;
}
