#pragma once

// A small HTTPS server on 127.0.0.1 for the assistant's transport tests. It
// uses real TLS with a certificate authority made for the test run (trusted by
// the process through SSL_CERT_FILE), serves one connection at a time with a
// canned reply or a chosen misbehaviour, records what it received, and stops
// by itself: every wait in it is bounded in time and the number of
// connections it accepts is bounded too.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

struct ssl_ctx_st;

namespace zeltest
{

// Certificates made once per process in a temporary directory: a trusted
// authority (installed as SSL_CERT_FILE), a server certificate for the
// address 127.0.0.1 it signed, one for 127.0.0.1 signed by an authority
// nobody trusts, and one it signed for another host name. False when the
// openssl command failed.
bool loopbackCertificatesReady();

struct CannedReply
{
    enum class Mode
    {
        complete,       // status line, headers and the whole body at once
        trickle,        // the body in small pieces with pauses between them
        headersOnly,    // status and headers promising the body, then nothing
        silent          // reads the request and never answers
    };

    enum class Certificate { trusted, unknownAuthority, wrongHost };

    int status = 200;
    std::string body;
    std::string extraHeaders;  // whole lines, each ending in "\r\n"
    Mode mode = Mode::complete;
    Certificate certificate = Certificate::trusted;
    std::size_t trickleBytes = 16;
    int trickleGapMs = 2;
};

struct ReceivedRequest
{
    std::string requestLine;  // e.g. "POST /v1/chat/completions HTTP/1.1"
    std::string headers;      // the header lines as sent, "\r\n" separated
    std::string body;

    // The value of the first header with this name (case-insensitive name), or
    // "<none>" when the request had no such header.
    std::string header (const std::string& name) const;
};

class LoopbackTLSServer
{
public:
    // The server gives up by itself after `lifetimeSeconds` or 200 connections.
    explicit LoopbackTLSServer (double lifetimeSeconds = 120.0);
    ~LoopbackTLSServer();

    bool running() const { return listening_; }
    int port() const { return port_; }
    std::string endpoint (const std::string& path = "/v1/chat/completions") const;

    void setReply (const CannedReply& reply);
    // While held, a request is read and counted but its reply is not sent, so
    // a test can look at the waiting client; releasing sends it.
    void holdReplies (bool hold);

    int connections() const { return connections_.load(); }
    int requests() const { return requests_.load(); }

    // Waits (at most timeoutMs) until at least `count` requests were read whole.
    bool waitForRequests (int count, int timeoutMs);
    // Waits (at most timeoutMs) until the server has finished with the
    // connection it is serving (the client closed or the reply was sent).
    bool waitUntilIdle (int timeoutMs);

    ReceivedRequest lastRequest() const;

private:
    void serve();
    void serveConnection (int fd);

    ssl_ctx_st* contexts_[3] = {};  // by CannedReply::Certificate
    int listenFd_ = -1;
    int port_ = 0;
    bool listening_ = false;
    double lifetimeSeconds_;
    std::atomic<bool> stop_ { false };
    std::atomic<int> connections_ { 0 };
    std::atomic<int> requests_ { 0 };
    std::atomic<bool> busy_ { false };

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    CannedReply reply_;
    bool held_ = false;
    ReceivedRequest last_;
    std::thread thread_;
};

} // namespace zeltest
