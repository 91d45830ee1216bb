// The one queue of writes to the store. Checks and submissions wait here and go to the store
// together: one thread takes what waits and writes the tokens in one write and the records in
// another, so a burst costs a commit or two rather than one each, and a request waiting for
// the store holds no thread of its own. The store's upkeep goes through the same queue, as
// jobs of their own done a step at a time between the batches: the purge of expired tokens
// and the trim of the records (a batch of rows a step), and the trim of the token table,
// which the batches set going when the table has outgrown its bound. So upkeep never races
// the batches for the store, and holds them up for one step at most.
#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Store.h"

namespace scores {

class WriteBatcher {
 public:
  // Called on the batcher's thread: the error is empty when the write went through.
  using TokenDone = std::function<void(std::exception_ptr)>;
  using RecordDone = std::function<void(TokenUse, std::exception_ptr)>;
  // One step of a job: a short write; whether more steps follow.
  using Step = std::function<bool()>;
  // Called on the batcher's thread when a job ends: after its last step, or with the error
  // of the step that failed (no step follows a failure), or when the batcher stops.
  using JobDone = std::function<void(std::exception_ptr)>;

  // `timeout`: how long a check or submission may wait in the queue. One that waited longer
  // (behind writes that waited for a stuck store) fails at once instead of waiting for the
  // store once more, so a stuck store answers every request 503 in about the timeout, and
  // what piled up meanwhile is cleared at once rather than a batch a timeout.
  WriteBatcher(ScoreStore& store, std::chrono::milliseconds timeout);
  // Finishes the checks and submissions waiting, then stops; the jobs end after the step
  // under way.
  ~WriteBatcher();
  WriteBatcher(const WriteBatcher&) = delete;
  WriteBatcher& operator=(const WriteBatcher&) = delete;

  // `key`: the client key that asked for the token (see ScoreStore::NewToken).
  void AddToken(std::string token, std::string key, int64_t expires, TokenDone done);
  void StoreRecord(ScoreStore::Submitted submission, int64_t now, RecordDone done);
  // Runs `step` after the batches waiting, and while it says more follow, again after the
  // batches that came meanwhile; then `done`.
  void RunJob(Step step, JobDone done);

 private:
  using Clock = std::chrono::steady_clock;
  struct Token {
    std::string Text;
    std::string Key;
    int64_t Expires;
    TokenDone Done;
    Clock::time_point Since;
  };
  struct Record {
    ScoreStore::Submitted Submission;
    int64_t Now;
    RecordDone Done;
    Clock::time_point Since;
  };
  struct Job {
    Step Next;
    JobDone Done;
  };
  void Loop();
  void WriteTokens(std::vector<Token>& tokens);
  void WriteRecords(std::vector<Record>& records);
  void RunStep(Job& job);

  // The most of each kind in one write, so one write never holds the store for long.
  static constexpr size_t kMostInOneWrite = 256;

  ScoreStore& store_;
  const std::chrono::milliseconds timeout_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Token> tokens_;
  std::deque<Record> records_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace scores
