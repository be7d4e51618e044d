/*
 * Fetches one small document over http or https with libcurl and hands back its body or a readable
 * error. HttpGet checks the address, sets up a handle for this one request and runs it to the end
 * on the caller's thread. Meanwhile libcurl calls WriteBody and ReadHeader, which gather the body
 * and the reason phrase in a TTransfer on HttpGet's stack. Body is filled only when the final
 * status is 200.
 */
#include "Http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace telvo::platform {

namespace {

// A notice or a small text file; anything larger is refused rather than held in memory.
constexpr size_t MaxBodyBytes = 16u * 1024u * 1024u;
constexpr long MaxRedirects = 5;

struct TTransfer {
  std::string Body;
  bool TooLarge = false;
  std::string StatusText;  // reason phrase of the last status line
};

size_t WriteBody(char* Data, size_t Size, size_t Count, void* User) {
  auto* T = static_cast<TTransfer*>(User);
  const size_t Bytes = Size * Count;
  // Tested before appending, so the body held never exceeds the limit. Returning fewer bytes than
  // were offered makes libcurl fail the transfer.
  if (T->Body.size() + Bytes > MaxBodyBytes) {
    T->TooLarge = true;
    return 0;  // ends the transfer
  }
  T->Body.append(Data, Bytes);
  return Bytes;
}

// Keeps the reason phrase of every status line; the last one (after redirects) is the answer's.
size_t ReadHeader(char* Data, size_t Size, size_t Count, void* User) {
  auto* T = static_cast<TTransfer*>(User);
  const size_t Bytes = Size * Count;
  std::string Line(Data, Bytes);
  if (Line.rfind("HTTP/", 0) == 0) {
    // "HTTP/1.1 404 Not Found": the text after the second blank.
    T->StatusText.clear();
    const size_t First = Line.find(' ');
    // Without a second blank, as in "HTTP/2 200", the phrase stays empty and an error shows the
    // number alone.
    const size_t Second = First == std::string::npos ? First : Line.find(' ', First + 1);
    if (Second != std::string::npos) {
      std::string Reason = Line.substr(Second + 1);
      while (!Reason.empty() && (Reason.back() == '\r' || Reason.back() == '\n' ||
                                 Reason.back() == ' '))
        Reason.pop_back();
      T->StatusText = Reason;
    }
  }
  return Bytes;
}

bool HasWebScheme(const std::string& Url) {
  std::string Head = Url.substr(0, 8);
  std::transform(Head.begin(), Head.end(), Head.begin(),
                 [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
  return Head.rfind("http://", 0) == 0 || Head.rfind("https://", 0) == 0;
}

void GlobalInit() {
  static std::once_flag Once;
  // Threads making their first requests together wait here until the single initialisation is
  // done.
  std::call_once(Once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

bool HttpGet(const std::string& Url, std::string& Body, std::string& Error, long TimeoutSeconds) {
  Body.clear();
  Error.clear();
  if (!HasWebScheme(Url)) {
    Error = "Only http and https addresses can be fetched: " + Url;
    return false;
  }
  GlobalInit();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> Curl(curl_easy_init(), &curl_easy_cleanup);
  if (!Curl) {
    Error = "Unable to start an HTTP request";
    return false;
  }
  CURL* C = Curl.get();
  TTransfer T;
  char ErrBuf[CURL_ERROR_SIZE] = {};
  if (TimeoutSeconds <= 0) TimeoutSeconds = 10;
  curl_easy_setopt(C, CURLOPT_URL, Url.c_str());
  curl_easy_setopt(C, CURLOPT_PROTOCOLS_STR, "http,https");
  // HasWebScheme sees only the first address; this holds redirects to the same two schemes.
  curl_easy_setopt(C, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(C, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(C, CURLOPT_MAXREDIRS, MaxRedirects);
  // Limits the whole transfer, redirects included, not each step of it.
  curl_easy_setopt(C, CURLOPT_TIMEOUT, TimeoutSeconds);
  curl_easy_setopt(C, CURLOPT_CONNECTTIMEOUT, TimeoutSeconds);
  // Keeps libcurl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(C, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(C, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(C, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(C, CURLOPT_ERRORBUFFER, ErrBuf);
  curl_easy_setopt(C, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(C, CURLOPT_WRITEDATA, &T);
  curl_easy_setopt(C, CURLOPT_HEADERFUNCTION, &ReadHeader);
  curl_easy_setopt(C, CURLOPT_HEADERDATA, &T);

  const CURLcode Code = curl_easy_perform(C);
  if (Code != CURLE_OK) {
    // A refusal by WriteBody reaches us as a general write error, so the flag is asked first to
    // name the real cause.
    if (T.TooLarge)
      Error = "The answer is too large";
    else
      Error = ErrBuf[0] != '\0' ? std::string(ErrBuf) : std::string(curl_easy_strerror(Code));
    return false;
  }
  long Status = 0;
  curl_easy_getinfo(C, CURLINFO_RESPONSE_CODE, &Status);
  // libcurl counts an answer such as 404 as a completed transfer, so the status is tested here;
  // "404 Not Found" becomes the error. Other success codes, such as 204, are refused as well.
  if (Status != 200) {
    Error = std::to_string(Status);
    if (!T.StatusText.empty()) Error += " " + T.StatusText;
    return false;
  }
  Body = std::move(T.Body);
  return true;
}

}  // namespace telvo::platform
