// The replay hooks, the start of a game taken and restored, and recording the window's games.
#include "game/replay/GameReplay.h"

#include <ctime>
#include <filesystem>

#include "game/Form1.h"
#include "game/Version.h"
#include "game/replay/DataIdentity.h"
#include "game/replay/ReplayFolder.h"
#include "game/replay/StateHash.h"
#include "state/Config.h"

namespace fs = std::filesystem;

// Takes the start only once, on the first input hook. Frame, TimerTick and Event all call it
// before writing their own record, so the single Settle record always comes before any input
// record. It holds whatever state the starting handler left after BeginRecording took
// header.Begin.
void TGameReplay::Settle() {
  if (settled_) return;
  settled_ = true;
  replay::Record r;
  r.What = replay::Record::Kind::Settle;
  // The Start is held through a shared pointer to const, so a copy of the Record shares this one
  // Start.
  r.Settled = std::make_shared<const replay::Start>(TakeStart(form_));
  Put(r);
}

// Stores the reading the input device made this tick. The writer compares it with the previous
// frame's reading and, when they are equal, writes only a one-byte tag.
void TGameReplay::Frame() {
  Settle();
  replay::Record r;
  r.What = replay::Record::Kind::Frame;
  r.Poll = form_.DXInput1.LastPoll();
  Put(r);
}

void TGameReplay::EndOfTick() {
  // ticks_ counts every frame tick and is incremented before the test. If kTicksPerMark is 50,
  // ticks 1 to 49 return here and ticks 50, 100, 150 each write a mark. The writer flushes a chunk
  // at every mark.
  if (++ticks_ % replay::kTicksPerMark != 0) return;
  replay::Record r;
  r.What = replay::Record::Kind::Mark;
  r.StateHash = StateHash(form_);
  Put(r);
}

void TGameReplay::TimerTick(int timer) {
  Settle();
  replay::Record r;
  // Any value other than 2 is recorded as Timer3.
  r.What = timer == 2 ? replay::Record::Kind::Timer2 : replay::Record::Kind::Timer3;
  Put(r);
}

void TGameReplay::Event(const platform::Event& event) {
  Settle();
  replay::Record r;
  r.What = replay::Record::Kind::Event;
  r.Input = event;
  // The platform's cursor position at the moment of the event is stored beside the event.
  form_.Platform.GetCursorPos(r.CursorX, r.CursorY);
  Put(r);
}

void TGameReplay::GameOver() {
  // over_ lets only the first call write an ending. A later call, such as the one at the program's
  // end, does nothing, and Close runs at most once.
  if (over_) return;
  over_ = true;
  replay::Ending ending;
  ending.Score = DecodeScore(form_.G.Score);
  ending.Level = form_.G.Level;
  ending.StateHash = StateHash(form_);
  ending.Ticks = ticks_;
  Close(ending);
}

// Reads the same six parts that RestoreStart writes back, in the order of replay::Start's parts. A
// part added to one of the two functions must be added to the other.
replay::Start TakeStart(TForm1& form) {
  return {form.Random.Memory(), form.DXInput1.Memory(), form.Timer2.Memory(), form.Timer3.Memory(),
          form.G.Memory(),      form.Application.Memory()};
}

void RestoreStart(TForm1& form, const replay::Start& start) {
  form.Random.SetMemory(start.Random);
  form.DXInput1.SetMemory(start.Input);
  form.Timer2.SetMemory(start.Timer2);
  form.Timer3.SetMemory(start.Timer3);
  form.G.SetMemory(start.Game);
  form.Application.SetMemory(start.Window);
}

// Computed on the first call from the two loaded picture collections and cached on the form. Later
// calls return the cached string, whose reference lives as long as the form.
const std::string& ReplayDataIdentity(TForm1& form) {
  if (!form.ReplayDataIdentity)
    form.ReplayDataIdentity = replay::DataIdentity(form.DXImageList1.Items, form.GameImgs.Items);
  return *form.ReplayDataIdentity;
}

namespace {

// Writes the game to a file as it goes, and names it by its score at its end.
class TRecording : public TGameReplay {
 public:
  TRecording(TForm1& form, std::string folder, std::string stamp)
      : TGameReplay(form), folder_(std::move(folder)), stamp_(std::move(stamp)) {}
  // The file is created under the name for score 0. Close renames it once the score is known.
  bool Open(const replay::Header& header) { return writer_.Open(folder_ + replay::GameFileName(stamp_, 0), header); }
  // The file's name once the game is over (its recording name when the rename failed).
  std::string FinalName;

 protected:
  void Put(const replay::Record& record) override { writer_.Add(record); }
  // Finish flushes the records still pending and writes the ending. The rename uses the error_code
  // overload, so a failed rename does not throw and the file keeps its recording name.
  void Close(const replay::Ending& ending) override {
    writer_.Finish(ending);
    const std::string recording = replay::GameFileName(stamp_, 0), final = replay::GameFileName(stamp_, ending.Score);
    std::error_code error;
    fs::rename(folder_ + recording, folder_ + final, error);
    FinalName = error ? recording : final;
  }

 private:
  std::string folder_;
  std::string stamp_;  // "YYYYMMDD-HHMMSS-", the game's start
  replay::Writer writer_;
};

std::string ReplayFolder(const TForm1& form) { return form.G.ConfigDir + "replays/"; }

}  // namespace

// Called before StartGame sets up the game, so header.Begin holds the state before set-up. The
// Settle record later holds the state after it.
void BeginRecording(TForm1& form) {
  // Whatever happens below, the last game's file is no longer this game's.
  form.LastReplay.clear();
  const std::string folder = ReplayFolder(form);
  std::error_code error;
  // Uses the error_code overload: a folder that cannot be made does not throw. Open then fails,
  // and the game is played without a recording.
  fs::create_directories(folder, error);
  const std::time_t now = std::time_t(form.Platform.WallClock());
  const std::string stamp = replay::FreeStamp(folder, now);
  replay::Header header;
  header.GameVersion = ZAROVEL_VERSION;
  header.DataIdentity = ReplayDataIdentity(form);
  header.StartedAt = int64_t(now);
  header.Begin = TakeStart(form);
  auto recording = std::make_unique<TRecording>(form, folder, stamp);
  // form.Replay is set only once the file is open, so the hooks never run against a file that
  // failed to open.
  if (!recording->Open(header)) return;  // the game goes on unrecorded
  form.Replay = std::move(recording);
}

void EndRecording(TForm1& form) {
  if (!form.Replay) return;
  // GameOver runs before the cast, so any kind of replay gets its ending. FinalName is read only
  // after GameOver has run Close.
  form.Replay->GameOver();
  if (auto* recording = dynamic_cast<TRecording*>(form.Replay.get())) {
    form.LastReplay = recording->FinalName;
    // The recording is dropped before Prune reads the index, so the finished file is treated like
    // any other in the folder.
    form.Replay.reset();
    const std::string folder = ReplayFolder(form);
    replay::Prune(folder, replay::ReadIndex(folder));
    return;
  }
  form.Replay.reset();
}

void ScoreTableChanged(TForm1& form, bool newRecord) {
  // A watching window does not record, so it leaves the index and the folder alone.
  if (!form.RecordReplays) return;
  const std::string folder = ReplayFolder(form);
  const Settings& s = form.G.Settings;
  std::vector<replay::TableEntry> table;
  for (int k = 1; k <= Settings::ScoreCount; ++k)
    table.push_back({DecodeScore(s.Entry(k).Score), std::string(s.Entry(k).Name.View())});
  // The entry just stored is the last game's.
  const replay::TableEntry stored{DecodeScore(form.G.Score), std::string(form.G.EntryName.View())};
  // The just-stored entry is passed only for a new record, which ties that table entry to
  // LastReplay. The written index is then the one Prune keeps files by.
  const std::vector<replay::IndexLine> index =
      replay::Reindex(replay::ReadIndex(folder), table, newRecord ? &stored : nullptr, form.LastReplay);
  replay::WriteIndex(folder, index);
  replay::Prune(folder, index);
}
