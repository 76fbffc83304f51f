/*
 * Turns the paths given to a command into one ordered list of files, and offers small helpers for
 * reading a file's start and choosing a thread count. Finder visits the paths in turn, with Walk
 * descending into folders and Add recording files whose CollisionKey is new. Folders that cannot
 * be read become entries with a problem text, so the search carries on past them.
 */
#include "cli/file_walk.h"

#include <algorithm>
#include <set>
#include <system_error>
#include <thread>

namespace {

class Finder {
 public:
  std::vector<FoundFile> Find(const std::vector<Path> &paths) {
    for (const Path &path : paths) {
      root_ = path;
      std::error_code error;
      // This check follows links, so a link to a folder is searched when it is named directly,
      // though not when Walk meets it.
      if (std::filesystem::is_directory(path, error)) {
        Walk(path, Path());
      } else {
        // Whatever else it is, reading it tells.
        Add(path, Path());
      }
    }
    return std::move(found_);
  }

 private:
  void Add(const Path &path, const Path &below_root) {
    // The set spans all the paths, so the first mention decides a file's place and root.
    if (!seen_.insert(CollisionKey(path)).second) return;
    found_.push_back({path, root_, below_root, ""});
  }

  void Walk(const Path &root, const Path &below_root) {
    // Joining an empty path would add a trailing separator to the folder's name.
    Path folder = below_root.empty() ? root : root / below_root;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
      found_.push_back({folder, root_, below_root, "cannot read the folder: " + error.message()});
      return;
    }
    std::vector<std::pair<Path, bool>> names;  // name, is a folder
    for (auto end = std::filesystem::directory_iterator(); entries != end;
         entries.increment(error)) {
      std::error_code kind_error;
      bool is_folder = entries->symlink_status(kind_error).type() ==
                       std::filesystem::file_type::directory;
      names.emplace_back(entries->path().filename(), is_folder);
    }
    if (error) {
      found_.push_back({folder, root_, below_root, "cannot read the whole folder: " + error.message()});
    }
    // Directory iteration has no specified order, so the names are collected and sorted before any
    // is visited.
    std::sort(names.begin(), names.end());
    for (const auto &[name, is_folder] : names) {
      if (is_folder) {
        Walk(root, below_root / name);
      } else {
        Add(folder / name, below_root);
      }
    }
  }

  std::vector<FoundFile> found_;
  std::set<Path::string_type> seen_;
  Path root_;
};

}  // namespace

std::vector<FoundFile> FindFiles(const std::vector<Path> &paths) { return Finder().Find(paths); }

ReadOutcome ReadFileStart(const Path &path, std::size_t length, std::vector<std::uint8_t> &bytes,
                          std::string &note) {
  std::string error;
  ReadOutcome outcome = ReadFileBytes(path, length, bytes, error);
  if (outcome == ReadOutcome::kFailed) note = "cannot read: " + error;
  if (outcome == ReadOutcome::kNotRegularFile) note = "not a regular file";
  return outcome;
}

unsigned WorkerThreads(unsigned jobs) {
  if (jobs != 0) return jobs;
  // The library may return 0 when it cannot tell.
  unsigned processors = std::thread::hardware_concurrency();
  return processors == 0 ? 1 : processors;
}
