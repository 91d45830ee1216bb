// Where the score server keeps its records and the tokens of its check replies. Two stores
// share this interface: an SQLite file for one machine, and PostgreSQL for several server
// processes (on several machines) that serve one world table.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace scores {

// One stored record. Texts are UTF-8; times are Unix seconds.
struct ScoreRecord {
  std::string Name;         // the name typed on the name entry; may be empty
  int64_t Score = 0;
  std::string OptionsName;  // the player name of the game's Options screen; may be empty
  int64_t Time = 0;         // when it was stored
  std::string Address;      // the client's address
};

// What became of a submission's token.
enum class TokenUse {
  Accepted,  // the token was fresh and unused, and the record is stored under it now
  Unknown,   // never handed out by this store (or purged long ago)
  Used,      // handed out, and already used for a record
  Expired,   // handed out, but its lifetime is over
};

// Why a store did not store a submission's record, from what it found under the token: the
// token's row (when the table still holds it) and the record already stored under the token
// (when one is). The same record sent again (its reply was lost) is Accepted; a different one
// under a token that made a record is Used, however long ago, since the record keeps its
// token after the token's row is gone.
struct TokenRow {
  bool Used = false;  // marked by a process of schema version 1 or 2
  int64_t Expires = 0;
};
struct StoredUnder {
  std::string Name;
  int64_t Score = 0;
  std::string OptionsName;
};
TokenUse WhyRefused(const std::optional<TokenRow>& row, const std::optional<StoredUnder>& stored,
                    const ScoreRecord& record, int64_t now);

// A store that cannot do what was asked (connection lost, disk full, locked too long).
struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// How many tokens a key holds, or is to lose.
struct KeyTokens {
  std::string Key;
  int64_t Count = 0;
};

// How a store keeps its token table near a bound without counting the table on every check.
// Each process remembers the table's size when it last counted it, and counts the tokens it
// added since. When the two together pass the bound, or anyway after Batch() additions (which
// notices what other processes added), the table is counted again and, when it holds more
// than the bound, tokens are deleted down to Batch() below it (by KeyTrims); so the next
// Batch() additions need no deleting, and it costs about one count and one trim per Batch()
// checks. Processes sharing a database may each add up to a batch before they count: the
// table holds at most a batch per process more than the bound.
class TokenBound {
 public:
  explicit TokenBound(int64_t maxTokens);
  // After adding tokens: whether the table is to be counted now. True for one caller at a
  // time, whose turn it then is: it calls Recount, and until it has, no one else is told to.
  bool Added(int64_t tokens);
  // In the turn Added gave: runs `countAndTrim`, which counts the table, deletes Excess() of
  // its oldest tokens and returns how many are left. Its failure is thrown on, and the next
  // turn counts again.
  void Recount(const std::function<int64_t()>& countAndTrim);
  // How many of the oldest tokens go when the table holds `count`: none up to the bound.
  int64_t Excess(int64_t count) const;
  // A purge deleted `count` tokens.
  void Purged(int64_t count);
  int64_t Batch() const { return batch_; }
  // The table's size as last counted plus what this process added since; -1 before the
  // first count.
  int64_t Estimate() const;
  // Which keys lose how many of their oldest tokens so that `needed` go (KeyTrims).
  // `heldOver(floor)` reads the keys holding more than `floor` tokens, with their counts: first
  // over half the level the last trim kept, which is enough unless many more keys came, and
  // then, when it was not, over none.
  std::vector<KeyTokens> KeysToTrim(int64_t needed, const std::function<std::vector<KeyTokens>(int64_t)>& heldOver);

 private:
  const int64_t max_;
  const int64_t batch_;
  std::atomic<int64_t> counted_;   // the table's size when last counted (less what was purged)
  std::atomic<int64_t> added_{0};  // tokens this process added since
  std::atomic<bool> busy_{false};  // a caller's turn to count has come and not ended
  std::atomic<bool> counted_once_{false};
  std::atomic<int64_t> last_level_{0};  // the level the last trim of the tokens kept
};

// One batch of a delete done a batch at a time: how many rows went, and whether more may be
// left to delete.
struct DeletedBatch {
  int64_t Count = 0;
  bool More = false;
};

// What both stores do. Each store writes in short transactions of its own (a batch of
// tokens, a batch of records, a batch of a purge), which the operations here put together
// for callers that write directly (the tests, for one); the server puts them together in
// its one queue of writes, the WriteBatcher, which also runs the longer ones (purges, trims)
// a transaction at a time between its batches.
class ScoreStore {
 public:
  virtual ~ScoreStore() = default;

  // A token handed out by a check reply, and the key of the client that asked for it: when
  // the token table is full, the keys holding the most tokens lose theirs first.
  struct NewToken {
    std::string Text;
    std::string Key;
  };
  // Keeps newly handed-out tokens that stay valid until `expires` (exclusive), in one write,
  // and then, when the table may have outgrown the bound, trims it (TrimTokens).
  void AddTokens(const std::vector<NewToken>& tokens, int64_t expires);
  void AddToken(std::string_view token, int64_t expires, std::string_view key = "") {
    AddTokens({{std::string(token), std::string(key)}}, expires);
  }
  // AddTokens without the trim, for a caller that runs the trim as a write of its own: keeps
  // the tokens, and says whether the table is due a count (and trim) now; when it is, the
  // caller calls TrimTokens, and no other caller is told so until it has.
  [[nodiscard]] bool InsertTokens(const std::vector<NewToken>& tokens, int64_t expires);
  // Counts the token table and, beyond the bound, deletes the oldest tokens of the keys
  // holding the most (KeyTrims), in one write; after InsertTokens said it was due.
  void TrimTokens();
  // Uses each token and stores its record, both or neither, in one write; the outcomes in
  // order. `now` decides whether a token has expired. A store failure fails them all. A record
  // stored keeps its token, so a submission sent again after its reply was lost (or whose
  // token row a PostgreSQL crash took) is Accepted once more, and stored once; a different
  // record under a used token stays Used.
  struct Submitted {
    std::string Token;
    ScoreRecord Record;
  };
  virtual std::vector<TokenUse> StoreRecords(const std::vector<Submitted>& submissions, int64_t now) = 0;
  TokenUse StoreRecord(std::string_view token, int64_t now, const ScoreRecord& record) {
    return StoreRecords({{std::string(token), record}}, now).front();
  }
  // The best `count` records: highest score first, the earlier stored first among equals.
  virtual std::vector<ScoreRecord> Top(int count) = 0;
  virtual int64_t RecordCount() = 0;
  // Forgets the tokens that expired before `now`, used or not; returns how many. Runs a
  // TokenPurge to its end: a batch to a write, so other writes go on between.
  int64_t PurgeTokens(int64_t now);
  // Deletes the lowest records (the latest stored among equals) beyond the store's bound on
  // records; returns how many. Runs a RecordTrim to its end, a batch to a write like the purge.
  int64_t TrimRecords();
  // What the store holds and how much room it has left; -1 where this store cannot tell.
  struct StoreStats {
    int64_t Tokens = -1;         // tokens in the table (an estimate between counts)
    int64_t LogBytes = -1;       // the SQLite write-ahead log's size
    int64_t FreeDiskBytes = -1;  // free bytes of the SQLite file's file system
  };
  virtual StoreStats Stats() = 0;
  // The version of the schema the store is at (the latest this program knows once opened).
  virtual int SchemaVersion() = 0;

 protected:
  // `maxTokens`: the bound on the token table (0: none).
  explicit ScoreStore(int64_t maxTokens) : bound_(maxTokens) {}

  // What each store does in one write (or read) of its own; the operations above put them
  // together. Each failure is a StoreError.
  //
  // Inserts the tokens.
  virtual void WriteTokens(const std::vector<NewToken>& tokens, int64_t expires) = 0;
  // The tokens in the table, counted.
  virtual int64_t CountTokens() = 0;
  // The keys holding more than `floor` tokens, with their counts.
  virtual std::vector<KeyTokens> KeysHoldingOver(int64_t floor) = 0;
  // Deletes each key's oldest tokens, as many as given; how many went.
  virtual int64_t DeleteOldestTokens(const std::vector<KeyTokens>& trims) = 0;
  // Deletes up to one batch of the tokens that expired before `now`, from `from` on in the
  // table's order of tokens (empty: from the start), and moves `from` to where it ended, for
  // a store that walks the table; one that finds them by their expiry leaves it alone.
  virtual DeletedBatch DeleteExpiredTokens(int64_t now, std::string& from) = 0;
  // How many records the store holds beyond its bound on records (0 when there is none).
  virtual int64_t RecordsBeyondBound() = 0;
  // Deletes the lowest `count` records (the latest stored among equals), at most a batch
  // of the store's; how many went.
  virtual int64_t DeleteLowestRecords(int64_t count) = 0;

  TokenBound bound_;

  friend class TokenPurge;
  friend class RecordTrim;
};

// A delete of many rows done a batch at a time, each batch a short write of its own, so the
// writes waiting meanwhile go between two batches rather than after all of them. Step()
// deletes the next batch and says whether more may be left; Deleted() counts what went. The
// store's PurgeTokens and TrimRecords run the steps one after another; the WriteBatcher runs
// each step as a job of its own between its batches of checks and submissions.
class BatchedDelete {
 public:
  virtual ~BatchedDelete() = default;
  virtual bool Step() = 0;
  int64_t Deleted() const { return deleted_; }

 protected:
  int64_t deleted_ = 0;
};

// The tokens that expired before `now`, used or not.
class TokenPurge final : public BatchedDelete {
 public:
  TokenPurge(ScoreStore& store, int64_t now) : store_(store), now_(now) {}
  bool Step() override;

 private:
  ScoreStore& store_;
  const int64_t now_;
  std::string from_;  // where the last batch ended, in the table's order
};

// The lowest records beyond the store's bound on records, counted at the first step.
class RecordTrim final : public BatchedDelete {
 public:
  explicit RecordTrim(ScoreStore& store) : store_(store) {}
  bool Step() override;

 private:
  ScoreStore& store_;
  int64_t wanted_ = -1;  // how many are to go; -1 until counted
};

// The newest schema version this program creates and migrates to.
inline constexpr int kSchemaVersion = 3;

// How many tokens a store keeps at most, by default: about 170 checks a second for the ten
// minutes a token lives. Checks cost nothing to send, so without a bound a flood of them
// would fill the disk.
inline constexpr int64_t kDefaultMaxTokens = 100000;

// How many records a store keeps at most, by default; beyond it the lowest go.
inline constexpr int64_t kDefaultMaxRecords = 1000000;

// What a store may hold and use.
struct StoreLimits {
  int Connections = 8;                      // connections open at once
  int64_t MaxTokens = kDefaultMaxTokens;    // tokens kept at most; 0: no bound
  int64_t MaxRecords = kDefaultMaxRecords;  // records kept at most (see TrimRecords); 0: no bound
  // How long a request waits for the store (a lock another process holds, a slow statement)
  // before it fails with StoreError. Opening the store, which may migrate, waits as long as
  // it needs.
  std::chrono::milliseconds Timeout{2000};
};

// Opens (and creates or migrates, when needed) the store named by `db`: a PostgreSQL
// connection URI ("postgresql://..." or "postgres://...") or else the path of an SQLite file.
// The token table holds not many more than MaxTokens tokens: beyond it the oldest of the
// keys holding the most go. Throws StoreError.
std::unique_ptr<ScoreStore> OpenStore(const std::string& db, const StoreLimits& limits);
std::unique_ptr<ScoreStore> OpenStore(const std::string& db, int connections, int64_t maxTokens = kDefaultMaxTokens);

// Which tokens go when `needed` must go, taken from the keys holding the most: the highest
// level L is found at which deleting each key's oldest tokens beyond L frees enough, so a key
// holding L or fewer loses none, and one holding more keeps L or L + 1. `held` names the keys
// holding more than `floor` tokens (every such key) with their counts; the answer is each
// key's loss. Empty when L would be below `floor`, so keys not in `held` would have to lose
// tokens too: asked again with a lower floor (at floor 0 every key is in `held`). `level`,
// when given, is set to L, a floor for the next time.
std::vector<KeyTokens> KeyTrims(std::vector<KeyTokens> held, int64_t floor, int64_t needed, int64_t* level = nullptr);

bool IsPostgresUri(std::string_view db);

}  // namespace scores
