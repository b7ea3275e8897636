/*
 * Runs HTTPS requests on one worker thread with a libcurl multi handle and posts the results to a
 * queue. Request() puts a Job into incoming under mu and wakes the worker; Run() passes it to
 * Start(), drives the transfers and gives completed ones to Finish(), which posts the callback and
 * deletes the Job. While the worker runs, other threads touch the multi handle only through
 * curl_multi_wakeup(), so the destructor joins the worker before it cleans up.
 */
#include "platform/web/https_client.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

namespace zeph::web {
namespace {

// libcurl holds pointers to this object and its buffers during the transfer, so a Job stays at one
// heap address until its easy handle is cleaned up.
struct Job {
  std::string method, url, body;
  std::vector<std::string> headers;
  std::function<void(const HttpResult&)> done;
  CURL* easy = nullptr;
  curl_slist* list = nullptr;
  HttpResult result;
  char errbuf[CURL_ERROR_SIZE] = {};
};

size_t Collect(char* data, size_t size, size_t n, void* user) {
  auto* job = static_cast<Job*>(user);
  // Returning fewer bytes than were delivered makes libcurl abort the transfer with a write error.
  if (job->result.body.size() + size * n > 1024 * 1024) return 0;  // a reply above 1 MiB fails
  job->result.body.append(data, size * n);
  return size * n;
}

// Adds the extra trusted certificate to the store the platform's roots are in.
CURLcode AddExtraCert(CURL*, void* sslctx, void* user) {
  const auto* file = static_cast<const std::string*>(user);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslctx));
  // A file that cannot be loaded fails the connection instead of going on without it.
  return X509_STORE_load_file(store, file->c_str()) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

}  // namespace

struct HttpsClient::Impl {
  QueuePtr queue;
  TlsSettings tls;
  CURLM* multi = nullptr;
  std::mutex mu;
  std::deque<Job*> incoming;
  std::vector<Job*> active;  // worker thread only
  std::atomic<bool> stop{false};
  std::thread worker;

  void Start(Job* job) {
    CURL* e = curl_easy_init();
    job->easy = e;
    curl_easy_setopt(e, CURLOPT_URL, job->url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, job->method.c_str());
    if (job->method != "GET") {
      // libcurl does not copy the body, so it must live in the Job. The explicit size lets it
      // contain zero bytes.
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, job->body.data());
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job->body.size()));
    }
    for (const std::string& h : job->headers) job->list = curl_slist_append(job->list, h.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, job->list);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!tls.extraTrustedCertFile.empty()) {
      curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &AddExtraCert);
      curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &tls.extraTrustedCertFile);
    }
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, tls.timeoutMs);
    // Keeps libcurl from using signals for timeouts, which is needed in a program with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, job);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, job->errbuf);
    curl_easy_setopt(e, CURLOPT_PRIVATE, job);
    curl_multi_add_handle(multi, e);
    active.push_back(job);
  }

  void Finish(Job* job, CURLcode code) {
    curl_easy_getinfo(job->easy, CURLINFO_RESPONSE_CODE, &job->result.status);
    if (code != CURLE_OK) {
      // errbuf has the more specific message, but libcurl may leave it empty.
      job->result.error = job->errbuf[0] ? job->errbuf : curl_easy_strerror(code);
    } else if (job->result.status >= 400) {
      // A 404 gives "HTTP/1.1 404"; the reply body is kept in the result.
      job->result.error = "HTTP/1.1 " + std::to_string(job->result.status);
    }
    std::erase(active, job);
    // The easy handle leaves the multi handle before its cleanup, and the header list it points to
    // is freed after it.
    curl_multi_remove_handle(multi, job->easy);
    curl_easy_cleanup(job->easy);
    curl_slist_free_all(job->list);
    // The lambda takes over the callback and the result, so the Job can be deleted right away.
    queue->Post([done = std::move(job->done), result = std::move(job->result)] { done(result); });
    delete job;
  }

  void Run() {
    int running = 0;
    while (!stop) {
      {
        // The lock covers just the hand-over, so Request() does not wait for network work.
        std::lock_guard lock(mu);
        while (!incoming.empty()) {
          Start(incoming.front());
          incoming.pop_front();
        }
      }
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Job* job = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &job);
        // The result code is passed by value because msg is no longer valid once Finish() removes
        // the handle.
        Finish(job, msg->data.result);
      }
      // Sleeps until there is socket activity, a wakeup or at most a second has passed.
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
  }
};

HttpsClient::HttpsClient(QueuePtr queue, TlsSettings tls) : impl_(new Impl) {
  // A static local, so global setup runs once however many clients are made, and before the first
  // handle.
  static const bool init = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)init;
  impl_->queue = std::move(queue);
  impl_->tls = std::move(tls);
  impl_->multi = curl_multi_init();
  // Started last, as Run() uses the multi handle at once.
  impl_->worker = std::thread([this] { impl_->Run(); });
}

HttpsClient::~HttpsClient() {
  // Set before the wakeup; otherwise the worker could wake, still see false and go back to
  // polling.
  impl_->stop = true;
  curl_multi_wakeup(impl_->multi);
  impl_->worker.join();
  // Requests still running are dropped without a completion.
  for (Job* job : impl_->active) {
    curl_multi_remove_handle(impl_->multi, job->easy);
    curl_easy_cleanup(job->easy);
    curl_slist_free_all(job->list);
    delete job;
  }
  // These never reached Start(), so they have no curl handle or header list to free.
  for (Job* job : impl_->incoming) delete job;
  curl_multi_cleanup(impl_->multi);
  delete impl_;
}

void HttpsClient::Request(std::string method, std::string url, std::string body, std::vector<std::string> headers,
                          std::function<void(const HttpResult&)> done) {
  auto* job = new Job;
  job->method = std::move(method);
  job->url = std::move(url);
  job->body = std::move(body);
  job->headers = std::move(headers);
  job->done = std::move(done);
  {
    std::lock_guard lock(impl_->mu);
    impl_->incoming.push_back(job);
  }
  // A wakeup sent while the worker is not polling makes its next poll return at once, so the job
  // is not left waiting.
  curl_multi_wakeup(impl_->multi);
}

}  // namespace zeph::web
