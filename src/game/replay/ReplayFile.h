// The replay file: what a game started from, then every input it was given, tick by tick,
// and its ending. Written as the game goes, in chunks of one second that each carry their
// own check, so a file cut short by a crash is readable up to its last whole second; the
// ending closes it with a CRC-32 over the whole file, so any changed byte is noticed.
//
//   magic "ZREPLAY\x1a", u16 format version
//   header: u32 length, bytes, u32 CRC-32 of the bytes
//   chunks: 'C', u32 raw length, u32 packed length, zlib-packed records, u32 CRC-32 of them
//   ending: 'E', u32 score, u16 level, u64 state hash, u32 ticks, u32 CRC-32 of all before
//
// Numbers are little-endian, texts a u8 length and their bytes. The header of format 2: game
// version, data identity, language, the control map (u32 length, bytes; none: the default
// controls), u16 simulation version, u64 start time, the start. Format 1 had the CRC-32 of
// the three data archives where format 2 has the identity, language, map and simulation
// version, and its start a fixed layout of its own.
//
// The start is one block per part (u16 length, then each field of the part in its order, by
// its type), so a part that gains a field still reads files made before it: the field keeps
// its default there.
//
// Records: a frame tick (with the devices' reading when it changed), a tick of Timer2 or
// Timer3, an event as the window gave it (with the pointer's position then), after every
// 50th frame the hash of the game's state, and once, before the first of these, the state
// the game settled in after the handler that started it.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/DXInput.h"
#include "engine/Random.h"
#include "engine/Timer.h"
#include "engine/platform/Platform.h"
#include "state/GameGlobals.h"

namespace replay {

constexpr uint16_t kFormatVersion = 2;
// What the game does with its input: raised whenever a change makes a replay recorded before
// it play another way (see the README), so that a replay is only ever checked by a game of
// its own simulation version.
constexpr uint16_t kSimulationVersion = 1;
constexpr int kTicksPerMark = 50;  // one second of frames between state hashes

// A file that cannot be played: the message says why, in one line.
struct ReplayError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What the game starts from, taken just before the new game is set up: the memory of each
// of its owners, each restored through its owner.
struct Start {
  RandomMemory Random;
  InputMemory Input;
  TimerMemory Timer2, Timer3;
  GameMemory Game;
  TApplication::DeliveryMemory Window;  // active, a left press awaiting release, held keys' modifiers
  bool operator==(const Start&) const = default;
};

struct Header {
  uint16_t FormatVersion = kFormatVersion;  // as read; a writer always writes kFormatVersion
  std::string GameVersion;
  std::string DataIdentity;                // what play reads of the game data (format 2)
  std::array<uint32_t, 3> DataCrcs{};      // format 1: CRC-32 of MData.dxg, GData.dxg, GSnd.dxg
  std::string Language = "ru";             // of the game data in use
  std::vector<uint8_t> ControlMap;         // the player's controls; empty: the default ones
  uint16_t SimulationVersion = kSimulationVersion;  // format 1: 1
  int64_t StartedAt = 0;                   // seconds since 1970, for people
  Start Begin;
};

struct Ending {
  uint32_t Score = 0;  // the true score
  uint16_t Level = 0;
  uint64_t StateHash = 0;
  uint32_t Ticks = 0;
};

// The tags of the records and of the blocks around them, as the file holds them.
enum class RecordTag : uint8_t { Frame = 1, FrameWithReading = 2, Timer2 = 3, Timer3 = 4, Event = 5, Mark = 6, Settle = 7 };
enum class BlockTag : uint8_t { Chunk = 'C', Ending = 'E' };

struct Record {
  // Settle: what the game looks like when the handler that started it has returned, taken
  // at the first input after the start (that handler may change more after starting it).
  enum class Kind : uint8_t { Frame, Timer2, Timer3, Event, Mark, Settle };
  Kind What = Kind::Frame;
  TPolledInput Poll;        // Frame: the devices' reading at this tick
  platform::Event Input;    // Event
  int CursorX = 0, CursorY = 0;  // Event: where the pointer was
  uint64_t StateHash = 0;   // Mark
  std::shared_ptr<const Start> Settled;  // Settle
};

struct Replay {
  Header Head;
  std::vector<Record> Records;
  std::optional<Ending> End;  // none: the file was cut short
};

// Writes a replay as the game goes. Every call after a failure to write does nothing; the
// game never stops for its replay.
class Writer {
 public:
  Writer() = default;
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Creates the file and writes the header; false when it cannot be made.
  bool Open(const std::string& path, const Header& header);
  void Add(const Record& record);
  // Writes what is pending as one chunk (done at every mark).
  void Flush();
  // Writes the ending and closes the file.
  void Finish(const Ending& ending);
  bool Ok() const { return file_ != nullptr; }

 private:
  void Put(const std::vector<uint8_t>& bytes);
  void Fail();

  std::FILE* file_ = nullptr;
  std::vector<uint8_t> pending_;  // records not yet in a chunk
  TPolledInput lastPoll_;
  uint32_t crc_ = 0;  // of everything written so far
};

// Reads a whole replay. A file cut short gives what its whole chunks hold and no ending;
// anything else wrong throws ReplayError with the reason.
Replay Read(const std::string& path);
Replay Parse(const std::vector<uint8_t>& bytes);

// The CRC-32 of a file's bytes; nothing when it cannot be read.
std::optional<uint32_t> FileCrc(const std::string& path);

}  // namespace replay
