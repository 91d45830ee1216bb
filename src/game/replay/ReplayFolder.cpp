// The replays folder's names, its index and what it keeps.
#include "game/replay/ReplayFolder.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace replay {
namespace {

constexpr const char* kIndexName = "records.txt";
constexpr std::string_view kExtension = ".zreplay";

// True only for a non-empty run of ASCII digits, so an empty field fails the name check.
bool Digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string Stamp(std::time_t time) {
  std::tm local{};
  localtime_r(&time, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S-", &local);
  return stamp;
}

// The lambda tests whether any folder entry's name begins with the stamp (rfind at 0 is a prefix
// test); an unreadable folder lists nothing, so its first stamp counts as free.
std::string FreeStamp(const std::string& folder, std::time_t time) {
  const auto taken = [&folder](const std::string& stamp) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
      if (entry.path().filename().string().rfind(stamp, 0) == 0) return true;
    return false;
  };
  std::string stamp = Stamp(time);
  // Moves one second per try for at most 3600 tries, then returns the last stamp even if it is
  // taken.
  for (int tries = 0; tries < 3600 && taken(stamp); ++tries) stamp = Stamp(++time);
  return stamp;
}

// For a score of 1234 the name is the stamp followed by "1234.zreplay".
std::string GameFileName(const std::string& stamp, uint32_t score) {
  return stamp + std::to_string(score) + std::string(kExtension);
}

bool IsGameFileName(std::string_view name) {
  // YYYYMMDD-HHMMSS- then the score's digits, then the extension.
  if (name.size() < 16 + 1 + kExtension.size() || name.substr(name.size() - kExtension.size()) != kExtension)
    return false;
  const std::string_view score = name.substr(16, name.size() - 16 - kExtension.size());
  return Digits(name.substr(0, 8)) && name[8] == '-' && Digits(name.substr(9, 6)) && name[15] == '-' &&
         Digits(score) && score.size() <= 10;
}

std::vector<IndexLine> ReadIndex(const std::string& folder) {
  std::vector<IndexLine> lines;
  std::ifstream in(folder + kIndexName);
  std::string text;
  // A line whose score or file cannot be read is skipped and not counted; at most 100 lines are
  // kept, and a missing index gives an empty list.
  while (std::getline(in, text) && lines.size() < 100) {
    std::istringstream words(text);
    IndexLine line;
    if (!(words >> line.Score >> line.File)) continue;
    // The name is the rest of the line after one separating space, so a name may itself contain
    // spaces.
    std::getline(words, line.Name);
    if (!line.Name.empty() && line.Name.front() == ' ') line.Name.erase(0, 1);
    lines.push_back(line);
  }
  return lines;
}

void WriteIndex(const std::string& folder, const std::vector<IndexLine>& index) {
  std::error_code error;
  fs::create_directories(folder, error);
  // The folder is joined without a separator, so it must already end with one.
  const std::string fresh = folder + kIndexName + std::string(".new");
  {
    std::ofstream out(fresh, std::ios::trunc);
    for (const IndexLine& line : index) out << line.Score << ' ' << line.File << ' ' << line.Name << '\n';
    if (!out.flush()) {
      fs::remove(fresh, error);
      return;  // the old index stays whole
    }
  }
  fs::rename(fresh, folder + kIndexName, error);
}

std::vector<IndexLine> Reindex(const std::vector<IndexLine>& old, const std::vector<TableEntry>& table,
                               const TableEntry* newEntry, const std::string& newFile) {
  std::vector<IndexLine> left = old, index;
  // With no new entry, placed starts true, so newEntry is never dereferenced.
  bool placed = newEntry == nullptr;
  for (const TableEntry& entry : table) {
    IndexLine line{entry.Score, "-", entry.Name};
    if (!placed && entry.Score == newEntry->Score && entry.Name == newEntry->Name) {
      line.File = newFile.empty() ? "-" : newFile;
      placed = true;
    } else {
      // Each old line is used once, so duplicate table entries with the same score and name take
      // their files in order; an entry with no match keeps "-".
      const auto match = std::find_if(left.begin(), left.end(), [&](const IndexLine& l) {
        return l.Score == line.Score && l.Name == line.Name;
      });
      if (match != left.end()) {
        line.File = match->File;
        left.erase(match);
      }
    }
    index.push_back(line);
  }
  return index;
}

void Prune(const std::string& folder, const std::vector<IndexLine>& index) {
  std::error_code error;
  std::vector<std::string> games;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file(error) && IsGameFileName(name)) games.push_back(name);
  }
  std::sort(games.begin(), games.end());  // named by their start: oldest first
  // Written as i + kKeptGames < size so nothing underflows with fewer than 20 games; with 23, only
  // the three oldest are candidates for removal.
  for (size_t i = 0; i + kKeptGames < games.size(); ++i) {
    const bool recorded = std::any_of(index.begin(), index.end(), [&](const IndexLine& l) { return l.File == games[i]; });
    if (!recorded) fs::remove(folder + games[i], error);
  }
}

}  // namespace replay
