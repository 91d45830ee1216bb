// The player's replays folder: how its games are named, which of them are kept, and the
// index that ties the score table's records to their games.
//
// A game is recorded as "YYYYMMDD-HHMMSS-0.zreplay" (its start, local time) and renamed to
// "YYYYMMDD-HHMMSS-<score>.zreplay" at its end. The last 20 games are kept, and those the
// index names. Only files named so are ever deleted: anything else a player puts in the
// folder stays.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace replay {

constexpr size_t kKeptGames = 20;

// "YYYYMMDD-HHMMSS-" of the local time.
std::string Stamp(std::time_t time);
// The stamp of a game starting at `time`: a game started in the second another did (or the
// clock was set back) takes the next free second, so no file is ever written over.
std::string FreeStamp(const std::string& folder, std::time_t time);
// The name of a game's file: its stamp and its score (0 while it is being recorded).
std::string GameFileName(const std::string& stamp, uint32_t score);
// Whether a name is a game's: "YYYYMMDD-HHMMSS-<score>.zreplay".
bool IsGameFileName(std::string_view name);

// The index, "records.txt": one line per score table entry, "<score> <file or -> <name>",
// in table order.
struct IndexLine {
  uint32_t Score = 0;
  std::string File, Name;
  bool operator==(const IndexLine&) const = default;
};
std::vector<IndexLine> ReadIndex(const std::string& folder);
// Replaces the index whole (a new file renamed over the old one).
void WriteIndex(const std::string& folder, const std::vector<IndexLine>& index);
// The index of a changed table: each entry keeps the file it had; `newEntry`, when given,
// is the record just stored, whose file is `newFile`.
struct TableEntry {
  uint32_t Score = 0;
  std::string Name;
};
std::vector<IndexLine> Reindex(const std::vector<IndexLine>& old, const std::vector<TableEntry>& table,
                               const TableEntry* newEntry, const std::string& newFile);

// Deletes the games beyond the newest kKeptGames that the index does not name.
void Prune(const std::string& folder, const std::vector<IndexLine>& index);

}  // namespace replay
