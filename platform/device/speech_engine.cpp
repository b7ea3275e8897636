/*
 * Turns queued text into speech on one detached worker thread shared by the process. Speak packs
 * the engine's settings into a job, Submit queues it, and the worker's Run synthesizes it and
 * delivers a result to the engine's inbox, where Poll picks it up and runs the callback. Owner ids
 * tie jobs to engines, so Cancel touches only one engine's work. The worker's mutex guards the
 * queue, each inbox has its own, and the two are not held together.
 */
#include "platform/device/speech_engine.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/core/log.h"
#include "platform/device/wav.h"

namespace zeph {

std::string SpeechVoiceLanguage(std::string_view language) {
  std::string lower;
  for (char c : language) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    // One bad character rejects the whole name; the empty result becomes an "Unknown speech
    // language" error in the worker.
    if (!ok) return {};
    lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  if (lower == "uk") return "en-gb";
  if (lower == "us") return "en-us";
  return lower;
}

// Held by shared_ptr from the engine and from each of its jobs, so the worker can still deliver
// after the engine is gone.
struct SpeechEngine::Inbox {
  mutable std::mutex mutex;
  mutable std::condition_variable idle;
  std::deque<SpeechResult> done;
  int outstanding = 0;  // queued or speaking

  void Deliver(SpeechResult r) {
    std::lock_guard lock(mutex);
    done.push_back(std::move(r));
    // Counted down under the same lock as the push, so whoever sees 0 outstanding also finds the
    // results in done.
    --outstanding;
    idle.notify_all();
  }
};

struct SpeechEngine::Shared {
  struct Job {
    uint64_t id = 0;
    uint64_t owner = 0;
    std::string text;
    std::string language;
    int pitch = 50;
    int rate = 175;
    Options options;
    std::shared_ptr<Inbox> inbox;
  };

  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> queue;
  // Both owner fields are atomic because OnSynth reads them without the mutex, while Run and
  // Cancel write them under it.
  std::atomic<uint64_t> speakingOwner{0};  // owner of the job being spoken, 0 when none
  std::atomic<uint64_t> abortOwner{0};    // the synth callback stops when it matches
  std::atomic<uint64_t> nextId{1};
  std::atomic<uint64_t> nextOwner{1};
  std::thread thread;

  // espeak state, touched only by the worker thread.
  bool initialized = false;
  std::string initializedPath;
  int outputMode = -1;
  std::vector<int16_t>* capture = nullptr;

  // One per process, started on first use and never torn down: espeak-ng's global state cannot
  // be reliably terminated and started again (espeak_ng_Terminate can hang on its own threads), so
  // the worker idles on its condition variable until the process exits.
  static Shared& Get() {
    // The static's initializer runs once even if several threads arrive together.
    static Shared* instance = [] {
      auto* s = new Shared;
      s->thread = std::thread([s] { s->Run(); });
      s->thread.detach();
      return s;
    }();
    return *instance;
  }

  void Submit(Job job) {
    {
      // Counted before the job is queued; otherwise a quick worker could deliver first and take
      // outstanding below zero.
      std::lock_guard lock(job.inbox->mutex);
      ++job.inbox->outstanding;
    }
    {
      std::lock_guard lock(mutex);
      queue.push_back(std::move(job));
    }
    wake.notify_one();
  }

  // Removes the owner's queued jobs (reporting them cancelled) and aborts its current one.
  void Cancel(uint64_t owner) {
    std::vector<Job> dropped;
    {
      std::lock_guard lock(mutex);
      for (auto it = queue.begin(); it != queue.end();) {
        if (it->owner == owner) {
          dropped.push_back(std::move(*it));
          it = queue.erase(it);
        } else {
          ++it;
        }
      }
      // Set only while this owner is speaking. Owner ids start at 1, so 0 can mean no one.
      if (speakingOwner == owner) abortOwner = owner;
    }
    // Delivered after the worker's mutex is released, so the inbox lock is not nested inside it.
    for (Job& j : dropped) {
      SpeechResult r;
      r.id = j.id;
      r.cancelled = true;
      j.inbox->Deliver(std::move(r));
    }
  }

  void Run() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return !queue.empty(); });
        job = std::move(queue.front());
        queue.pop_front();
        // Set under the same lock as the pop, so Cancel finds the job either in the queue or as
        // the one being spoken, with no gap between. Clearing abortOwner keeps an old request from
        // stopping this job.
        speakingOwner = job.owner;
        abortOwner = 0;
      }
      SpeechResult result = Speak(job);
      {
        std::lock_guard lock(mutex);
        // A cancel that arrived at any time since the pop wins, even if synthesis ended normally
        // or failed, so a stopped utterance is reported as cancelled and not as an error.
        if (abortOwner == job.owner) {
          result.ok = false;
          result.cancelled = true;
          result.error.clear();
        }
        speakingOwner = 0;
        abortOwner = 0;
      }
      job.inbox->Deliver(std::move(result));
    }
  }

  static std::string StatusText(espeak_ng_STATUS status) {
    char buf[256] = {0};
    espeak_ng_GetStatusCodeMessage(status, buf, sizeof buf);
    return buf;
  }

  static int OnSynth(short* wav, int count, espeak_EVENT* events);

  // Brings espeak-ng to the state the job needs: checks the data folder, starts the library once,
  // then sets the output mode. On false, error says why and the job fails without synthesis.
  bool EnsureReady(const Job& job, std::string& error) {
    const std::string& path = job.options.dataPath;
    if (!path.empty()) {
      namespace fs = std::filesystem;
      std::error_code ec;
      // The folder may be the data folder itself or the parent of an "espeak-ng-data" folder.
      // Checked first, so a wrong path is reported before the library is started with it.
      if (!fs::exists(fs::path(path) / "phontab", ec) && !fs::exists(fs::path(path) / "espeak-ng-data" / "phontab", ec)) {
        error = "espeak-ng data not found in " + path;
        return false;
      }
    }
    // Paths are compared as text, so two spellings of one folder count as different.
    if (initialized && initializedPath != path) {
      error = "espeak-ng is already running with data from " +
              (initializedPath.empty() ? std::string("the installed location") : initializedPath);
      return false;
    }
    if (!initialized) {
      espeak_ng_InitializePath(path.empty() ? nullptr : path.c_str());
      espeak_ng_ERROR_CONTEXT context = nullptr;
      espeak_ng_STATUS status = espeak_ng_Initialize(&context);
      espeak_ng_ClearErrorContext(&context);
      if (status != ENS_OK) {
        error = "espeak-ng could not start: " + StatusText(status);
        return false;
      }
      // Recorded only on success, so after a failed start the next job tries again, possibly with
      // another path.
      initialized = true;
      initializedPath = path;
    }
    int mode = ENOUTPUT_MODE_SYNCHRONOUS;
    if (job.options.output == SpeechOutput::Device) mode |= ENOUTPUT_MODE_SPEAK_AUDIO;
    // Jobs of the same kind reuse the open output. The initial -1 matches no mode, so the first
    // job always sets it up.
    if (mode != outputMode) {
      espeak_ng_STATUS status = espeak_ng_InitializeOutput(static_cast<espeak_ng_OUTPUT_MODE>(mode), 0, nullptr);
      if (status != ENS_OK) {
        error = "espeak-ng output: " + StatusText(status);
        return false;
      }
      espeak_SetSynthCallback(&Shared::OnSynth);
      outputMode = mode;
    }
    return true;
  }

  // Runs on the worker without the mutex, so engines can queue or cancel meanwhile. Each early
  // return leaves ok false with error filled in.
  SpeechResult Speak(const Job& job) {
    SpeechResult result;
    result.id = job.id;
    if (!EnsureReady(job, result.error)) return result;
    std::string voice = SpeechVoiceLanguage(job.language);
    if (voice.empty()) {
      result.error = "Unknown speech language \"" + job.language + "\"";
      return result;
    }
    espeak_VOICE selector{};
    // Borrows voice's buffer, so voice must stay alive through the call below.
    selector.languages = voice.c_str();
    if (espeak_ng_SetVoiceByProperties(&selector) != ENS_OK) {
      result.error = "No speech voice for language \"" + job.language + "\"";
      return result;
    }
    // Set for each job, since the previous one may have come from an engine with other settings.
    espeak_ng_SetParameter(espeakRATE, job.rate, 0);
    espeak_ng_SetParameter(espeakPITCH, job.pitch, 0);

    std::vector<int16_t> samples;
    // Points at a local vector, so it has to be cleared before this function returns; that happens
    // right after synthesis, ahead of the status check.
    capture = job.options.output == SpeechOutput::Wav ? &samples : nullptr;
    current = this;
    // The size includes the terminating zero. Output is synchronous, so samples is complete when
    // the call returns.
    espeak_ng_STATUS status = espeak_ng_Synthesize(job.text.c_str(), job.text.size() + 1, 0, POS_CHARACTER, 0,
                                                   espeakCHARS_UTF8, nullptr, nullptr);
    capture = nullptr;
    if (status != ENS_OK) {
      result.error = StatusText(status);
      // A failed audio device leaves espeak's output half open; start it afresh next time.
      outputMode = -1;
      return result;
    }
    if (job.options.output == SpeechOutput::Wav) {
      result.sampleRate = espeak_ng_GetSampleRate();
      if (!job.options.wavPath.empty() && !WriteWavFile(job.options.wavPath, samples, result.sampleRate)) {
        result.error = "Could not write " + job.options.wavPath;
        return result;
      }
      result.samples = std::move(samples);
    }
    result.ok = true;
    return result;
  }

  static Shared* current;  // the worker running espeak (there is only ever one)
};

SpeechEngine::Shared* SpeechEngine::Shared::current = nullptr;

// Called by espeak-ng during synthesis with each block of samples. It gets no pointer to the
// worker, hence the static current. Returning 1 stops synthesis, 0 continues.
int SpeechEngine::Shared::OnSynth(short* wav, int count, espeak_EVENT*) {
  Shared* self = current;
  if (!self) return 0;
  if (self->abortOwner != 0 && self->abortOwner == self->speakingOwner) return 1;  // stop synthesis
  // Blocks are appended in order. wav can be null, as in the final call, and capture is null for
  // device output.
  if (wav && count > 0 && self->capture) self->capture->insert(self->capture->end(), wav, wav + count);
  return 0;
}

SpeechEngine::SpeechEngine() : SpeechEngine(Options{}) {}

SpeechEngine::SpeechEngine(Options options)
    : options_(std::move(options)), worker_(&Shared::Get()), inbox_(std::make_shared<Inbox>()) {
  owner_ = worker_->nextOwner++;
}

// Queued jobs are delivered as cancelled to an inbox no one polls any more; the callbacks go with
// the engine.
SpeechEngine::~SpeechEngine() { worker_->Cancel(owner_); }

void SpeechEngine::SetLanguage(std::string_view language) { language_ = std::string(language); }

void SpeechEngine::SetPitch(float pitch) {
  if (std::isfinite(pitch)) pitch_ = pitch;
}

void SpeechEngine::SetSpeed(float speed) {
  if (std::isfinite(speed)) speed_ = speed;
}

uint64_t SpeechEngine::Speak(std::string_view text, Callback done, bool flush) {
  // Must come before the new job is queued: Cancel matches by owner and would drop that one as
  // well.
  if (flush) Stop();
  Shared::Job job;
  job.id = worker_->nextId++;
  job.owner = owner_;
  job.text = std::string(text);
  job.language = language_;
  // Pitch 1.3 gives 65; 2.5 gives 125, held to 100.
  job.pitch = std::clamp(static_cast<int>(std::lround(50.0f * pitch_)), 0, 100);
  // Speed 2 gives 350 words a minute; 3 gives 525, held to 450.
  job.rate = std::clamp(static_cast<int>(std::lround(175.0f * speed_)), 80, 450);
  job.options = options_;
  job.inbox = inbox_;
  // Callbacks stay here, keyed by id, and do not travel to the worker.
  if (done) callbacks_[job.id] = std::move(done);
  // Copied first because job is moved from on the next line.
  uint64_t id = job.id;
  worker_->Submit(std::move(job));
  return id;
}

void SpeechEngine::Stop() { worker_->Cancel(owner_); }

int SpeechEngine::Poll() {
  std::deque<SpeechResult> results;
  {
    std::lock_guard lock(inbox_->mutex);
    // Swapped out so callbacks run without the lock. One that calls Speak, Stop or Busy takes this
    // same mutex and would otherwise deadlock.
    results.swap(inbox_->done);
  }
  for (SpeechResult& r : results) {
    auto it = callbacks_.find(r.id);
    if (it != callbacks_.end()) {
      // Moved out and erased before the call, because a callback may call Speak, which inserts
      // into callbacks_ and can invalidate the iterator.
      Callback cb = std::move(it->second);
      callbacks_.erase(it);
      cb(r);
    } else if (!r.ok && !r.cancelled) {
      Log::Warning("Speech failed: {0}", r.error);
    }
  }
  return static_cast<int>(results.size());
}

// Turns false once the results are delivered, even if Poll has not run their callbacks yet.
bool SpeechEngine::Busy() const {
  std::lock_guard lock(inbox_->mutex);
  return inbox_->outstanding > 0;
}

bool SpeechEngine::WaitIdle(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(inbox_->mutex);
  // The worker delivers without help from Poll, so the polling thread may wait here; callbacks
  // still need a Poll afterwards.
  return inbox_->idle.wait_for(lock, timeout, [&] { return inbox_->outstanding == 0; });
}

}  // namespace zeph
