// The replay file on its own: what is written reads back the same, a file cut short reads
// up to its last whole second, and damage of any kind is refused with its reason.
#include "game/replay/ReplayFile.h"

#include <gtest/gtest.h>

#include <boost/pfr.hpp>
#include <fstream>
#include <iterator>
#include <random>

#include "support/GameFixture.h"

namespace {

using replay::Record;

// Reads the whole file as raw bytes; binary mode keeps every byte as stored, with no line-end
// translation.
std::vector<uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sets fields away from their defaults, including one slot in each of two arrays, so a read that
// loses or zeroes a field fails the comparison rather than matching by chance.
replay::Header SomeHeader() {
  replay::Header header;
  header.GameVersion = "1.0.0";
  header.DataIdentity = "0123456789abcdef";
  header.Language = "ru";
  header.ControlMap = {1, 2, 3, 0, 255};
  header.StartedAt = 1796000000;
  header.Begin.Random = {0x1234567890ABCDEFull, 77};
  header.Begin.Game.FrameCounter = 200;
  header.Begin.Game.MouseFire = true;
  header.Begin.Timer3.Enabled = true;
  header.Begin.Game.PadKeys[3] = 13;
  header.Begin.Window.PressShift[13] = 4;
  return header;
}

// Three seconds of play: frames (some with a new reading), timer ticks, events, marks.
std::vector<Record> SomeRecords() {
  // The first record is a Settle carrying its own start, so the reader must restore a second start
  // besides the header's Begin.
  std::vector<Record> records;
  Record settle;
  settle.What = Record::Kind::Settle;
  auto settled = std::make_shared<replay::Start>();
  settled->Game.MouseFire = true;
  settled->Game.PressScreen = {"Menu", ""};
  settled->Game.MouseOverFlags[18] = true;
  settle.Settled = settled;
  records.push_back(settle);
  for (int tick = 1; tick <= 150; ++tick) {
    Record frame;
    // The reading changes only at ticks 61, 101 and 121; every other frame repeats the one before
    // it, so both kinds of frame are covered.
    frame.Poll.Devices = tick > 60 ? 1u << isButton2 : 0;
    frame.Poll.PadConnected = tick > 100;
    frame.Poll.StickX = tick > 120 ? -1 : 0;
    records.push_back(frame);
    if (tick == 10) {
      Record key;
      key.What = Record::Kind::Event;
      key.Input.Type = platform::EventType::KeyUp;
      key.Input.Key = 'P';
      key.Input.Shift = platform::ssAlt;
      key.CursorX = 400, key.CursorY = -3;
      records.push_back(key);
    }
    // A timer tick record with every other field zero or empty, placed between frames 77 and 78.
    if (tick == 77) records.push_back(Record{Record::Kind::Timer2, {}, {}, 0, 0, 0});
    // A mark follows every frame whose tick is a multiple of kTicksPerMark; its hash adds the
    // tick, so two marks never carry the same value.
    if (tick % replay::kTicksPerMark == 0) {
      Record mark;
      mark.What = Record::Kind::Mark;
      mark.StateHash = 0xABCDEF00u + uint64_t(tick);
      records.push_back(mark);
    }
  }
  return records;
}

// Returns the path so the call can feed Read or Bytes directly. With finish false the file is left
// without its ending, as it would be after a crash.
std::string WriteReplay(const std::string& path, bool finish) {
  replay::Writer writer;
  EXPECT_TRUE(writer.Open(path, SomeHeader()));
  for (const Record& r : SomeRecords()) writer.Add(r);
  if (finish) writer.Finish({4321, 3, 0xFEEDull, 150});
  return path;
}

// Compares only these fields. Settled is checked on its own in the first test, and CursorX is not
// compared.
void ExpectSameRecords(const std::vector<Record>& got, const std::vector<Record>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].What, want[i].What) << i;
    EXPECT_EQ(got[i].Poll, want[i].Poll) << i;
    EXPECT_EQ(got[i].StateHash, want[i].StateHash) << i;
    EXPECT_EQ(got[i].Input.Type, want[i].Input.Type) << i;
    EXPECT_EQ(got[i].Input.Key, want[i].Input.Key) << i;
    EXPECT_EQ(got[i].Input.Shift, want[i].Input.Shift) << i;
    EXPECT_EQ(got[i].CursorY, want[i].CursorY) << i;
  }
}

TEST(ReplayFile, ReadsBackWhatWasWritten) {
  TempFolder folder;
  const replay::Replay read = replay::Read(WriteReplay(folder.Dir() + "game.zreplay", true));
  const replay::Header want = SomeHeader();
  // FormatVersion and SimulationVersion are never set in SomeHeader, so the writer must fill them
  // in from its own constants.
  EXPECT_EQ(read.Head.FormatVersion, replay::kFormatVersion);
  EXPECT_EQ(read.Head.GameVersion, "1.0.0");
  EXPECT_EQ(read.Head.DataIdentity, want.DataIdentity);
  EXPECT_EQ(read.Head.Language, "ru");
  EXPECT_EQ(read.Head.ControlMap, want.ControlMap);
  EXPECT_EQ(read.Head.SimulationVersion, replay::kSimulationVersion);
  EXPECT_EQ(read.Head.StartedAt, want.StartedAt);
  EXPECT_TRUE(read.Head.Begin == want.Begin);
  ExpectSameRecords(read.Records, SomeRecords());
  ASSERT_TRUE(read.Records[0].Settled);
  EXPECT_TRUE(*read.Records[0].Settled == *SomeRecords()[0].Settled);
  ASSERT_TRUE(read.End.has_value());
  EXPECT_EQ(read.End->Score, 4321u);
  EXPECT_EQ(read.End->Level, 3);
  EXPECT_EQ(read.End->StateHash, 0xFEEDull);
}

// Every field of every part of the start, set to a random value other than its default
// (texts of up to 255 bytes, any modifiers of any keys).
template <typename T>
void Vary(T& value, std::mt19937_64& random) {
  // Strings are tested before the general class branch. Otherwise a string would be walked as a
  // range of chars, and its length would never change.
  if constexpr (std::is_same_v<T, std::string>) {
    // The length runs from 1 to 255 (1 + 0..254). Each byte may take any value, zero included.
    value.assign(1 + random() % 255, ' ');
    for (char& c : value) c = char(random());
  } else if constexpr (std::is_same_v<T, std::array<std::optional<uint32_t>, 256>>) {
    // Sets a few random slots to random values; the other slots stay empty from the reset of
    // Begin, so both states are written.
    for (int n = 0; n < 1 + int(random() % 20); ++n) value[random() % value.size()] = uint32_t(random());
  } else if constexpr (std::is_class_v<T>) {
    // Any other class field is walked as a range, with each element varied in turn.
    for (auto& item : value) Vary(item, random);
  } else if constexpr (std::is_same_v<T, bool>) {
    value = !value;
  } else {
    const T was = value;
    // Draws again until the value differs from the one it had, which is the default after the
    // reset.
    do value = T(random()); while (value == was);
  }
}

TEST(ReplayFile, EveryFieldOfTheStartReadsBack) {
  // The fixed seed makes every round, and so any failing round, reproducible.
  std::mt19937_64 random(34);
  TempFolder folder;
  for (int round = 0; round < 1000; ++round) {
    replay::Header header = SomeHeader();
    // Resets Begin first, so each Vary starts from the default and leaves every field off it.
    header.Begin = {};
    // Walks two levels: each part of Begin, then each field of that part.
    boost::pfr::for_each_field(header.Begin, [&](auto& part) {
      boost::pfr::for_each_field(part, [&](auto& field) { Vary(field, random); });
    });
    Record settle;
    settle.What = Record::Kind::Settle;
    settle.Settled = std::make_shared<replay::Start>(header.Begin);
    const std::string path = folder.Dir() + "start.zreplay";
    replay::Writer writer;
    ASSERT_TRUE(writer.Open(path, header));
    writer.Add(settle);
    writer.Finish({});
    const replay::Replay read = replay::Read(path);
    ASSERT_TRUE(read.Head.Begin == header.Begin) << "round " << round;
    ASSERT_EQ(read.Records.size(), 1u);
    ASSERT_TRUE(*read.Records[0].Settled == header.Begin) << "round " << round;
  }
}

TEST(ReplayFile, ACutShortFileReadsUpToItsLastWholeSecond) {
  TempFolder folder;
  const std::vector<uint8_t> whole = Bytes(WriteReplay(folder.Dir() + "game.zreplay", true));
  const std::vector<uint8_t> open = Bytes(WriteReplay(folder.Dir() + "crashed.zreplay", false));
  // Not finished (a crash): no ending, but every second written.
  const replay::Replay crashed = replay::Parse(open);
  EXPECT_FALSE(crashed.End.has_value());
  ExpectSameRecords(crashed.Records, SomeRecords());
  // Cut anywhere inside the last chunk: the seconds before it are still there.
  for (size_t cut : {whole.size() - 1, whole.size() - 30, open.size() - 5}) {
    const replay::Replay part = replay::Parse(std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(cut)));
    EXPECT_FALSE(part.End.has_value()) << cut;
    EXPECT_LE(part.Records.size(), SomeRecords().size()) << cut;
    EXPECT_GE(part.Records.size(), 100u) << cut;
  }
}

TEST(ReplayFile, DamageIsRefusedWithItsReason) {
  TempFolder folder;
  const std::vector<uint8_t> good = Bytes(WriteReplay(folder.Dir() + "game.zreplay", true));
  // Returns a copy of the good file with one byte replaced; the good bytes themselves are never
  // changed.
  const auto changed = [&good](size_t at, uint8_t value) {
    std::vector<uint8_t> bytes = good;
    bytes[at] = value;
    return bytes;
  };
  struct Case {
    const char* What;
    std::vector<uint8_t> Bytes;
    const char* Message;
  };
  // The offsets follow the expected messages. Byte 0 lies in the magic, byte 8 holds the format
  // number (3 is quoted back), byte 20 lies under the header's check, and size - 6 lies in the
  // ending under the file's check.
  const std::vector<Case> cases = {
      {"empty", {}, "not a Zarovel replay"},
      {"wrong magic", changed(0, 'X'), "not a Zarovel replay"},
      {"a future format", changed(8, 3), "made by a newer Zarovel (replay format 3)"},
      {"a changed header byte", changed(20, uint8_t(good[20] ^ 1)), "damaged replay: the header fails its check"},
      {"a flipped byte in the input", changed(good.size() / 2, uint8_t(good[good.size() / 2] ^ 0x10)),
       "damaged replay"},
      {"a changed ending", changed(good.size() - 6, uint8_t(good[good.size() - 6] ^ 1)),
       "damaged replay: the file fails its check"},
      {"bytes after the end", [&] {
         std::vector<uint8_t> bytes = good;
         bytes.push_back(0);
         return bytes;
       }(), "damaged replay: bytes after its end"},
      {"an unknown block", [&] {
         // Adds a stray byte 23 bytes before the end, where the reader meets a block it does not
         // know.
         std::vector<uint8_t> bytes = Bytes(folder.Dir() + "game.zreplay");
         bytes.insert(bytes.end() - 23, 'Q');
         return bytes;
       }(), "damaged replay"},
  };
  for (const Case& c : cases) {
    // Parse must throw ReplayError; a return counts as a failure. The message only needs to
    // contain the expected text, so longer detail is allowed.
    try {
      replay::Parse(c.Bytes);
      ADD_FAILURE() << c.What << ": read";
    } catch (const replay::ReplayError& error) {
      EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << c.What << ": " << error.what();
    }
  }
}

TEST(ReplayFile, AFileThatCannotBeWrittenLeavesTheGameAlone) {
  replay::Writer writer;
  // No file can be created under this path, so Open reports failure. The Add and Finish calls that
  // follow must do nothing and throw nothing, and Ok stays false.
  EXPECT_FALSE(writer.Open("/proc/no/such/folder/game.zreplay", SomeHeader()));
  for (const Record& r : SomeRecords()) writer.Add(r);  // nothing happens, nothing breaks
  writer.Finish({});
  EXPECT_FALSE(writer.Ok());
}

}  // namespace
