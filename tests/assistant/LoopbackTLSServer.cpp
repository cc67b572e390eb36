#include "LoopbackTLSServer.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace zeltest
{
namespace
{

using Clock = std::chrono::steady_clock;

// ok becomes true only when the whole script exits with status 0; if the directory cannot be made,
// dir stays empty and ok stays false.
struct CertificateFiles
{
    std::string dir;
    bool ok = false;

    std::string path (const std::string& name) const { return dir + "/" + name; }

    CertificateFiles()
    {
        // Under the temporary directory the environment names (TMPDIR), not a fixed /tmp.
        std::error_code error;
        // mkdtemp replaces the trailing XXXXXX in place, which is why it is given the string's own
        // writable buffer.
        auto pattern = (std::filesystem::temp_directory_path (error) / "zelvox-loopback-tls-XXXXXX").string();
        if (error || mkdtemp (pattern.data()) == nullptr)
            return;
        dir = pattern;

        // EC keys keep the generation quick; every certificate lives two days.
        const std::string script = R"sh(
set -e
key="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
openssl req -x509 $key -keyout ca.key -out ca.pem -days 2 -subj "/CN=ZelVox Loopback Test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
openssl req -x509 $key -keyout other-ca.key -out other-ca.pem -days 2 -subj "/CN=ZelVox Untrusted Test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > ip.ext
printf 'subjectAltName=DNS:wrong-host.invalid\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > wrong.ext
leaf() {
    openssl req -new $key -keyout "$1.key" -out "$1.csr" -subj "/CN=$4"
    openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -set_serial "$5" -days 2 -extfile "$3" -out "$1.pem"
}
leaf server ca ip.ext 127.0.0.1 2
leaf unknown other-ca ip.ext 127.0.0.1 3
leaf wrong ca wrong.ext wrong-host.invalid 4
)sh";
        {
            // The inner scope closes the stream so the script is flushed to disk before bash reads
            // it.
            std::ofstream out (path ("make.sh"));
            out << script;
        }
        // Because the script uses set -e, any failed openssl step gives a nonzero exit; its output
        // goes to make.log in the same directory.
        const std::string command = "cd '" + dir + "' && bash make.sh > make.log 2>&1";
        ok = std::system (command.c_str()) == 0;

        // OpenSSL reads SSL_CERT_FILE for its default verify locations, so clients in this process
        // that use the defaults trust ca.pem but not other-ca.pem.
        if (ok)
            setenv ("SSL_CERT_FILE", path ("ca.pem").c_str(), 1);
    }

    // Deletes the keys and certificates with the directory; the static instance runs this when the
    // process exits.
    ~CertificateFiles()
    {
        std::error_code ignored;
        if (! dir.empty())
            std::filesystem::remove_all (dir, ignored);
    }
};

// The function-local static is built once, on the first call, and C++ makes that initialisation
// thread-safe; every later call returns the same files.
const CertificateFiles& certificates()
{
    static const CertificateFiles files;
    return files;
}

// Returns nullptr if the context cannot be made or either PEM file fails to load; the caller owns
// the result and frees it.
SSL_CTX* makeContext (const std::string& certificate, const std::string& key)
{
    SSL_CTX* context = SSL_CTX_new (TLS_server_method());
    if (context == nullptr)
        return nullptr;

    if (SSL_CTX_use_certificate_file (context, certificate.c_str(), SSL_FILETYPE_PEM) != 1
        || SSL_CTX_use_PrivateKey_file (context, key.c_str(), SSL_FILETYPE_PEM) != 1)
    {
        SSL_CTX_free (context);
        return nullptr;
    }
    return context;
}

std::string lower (std::string text)
{
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return text;
}

std::vector<std::string> lines (const std::string& text)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    // The <= keeps the piece after the last CRLF even when it is empty, so "A: 1\r\nB: 2" gives
    // two lines and an empty text gives one empty line.
    while (start <= text.size())
    {
        const auto end = text.find ("\r\n", start);
        result.push_back (text.substr (start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    return result;
}

} // namespace

bool loopbackCertificatesReady()
{
    return certificates().ok;
}

std::string ReceivedRequest::header (const std::string& name) const
{
    for (const auto& line : lines (headers))
    {
        const auto colon = line.find (':');
        if (colon == std::string::npos || lower (line.substr (0, colon)) != lower (name))
            continue;
        auto value = line.substr (colon + 1);
        value.erase (0, value.find_first_not_of (' '));
        return value;
    }
    return "<none>";
}

// On any failure the constructor returns early with listening_ false and no thread started.
LoopbackTLSServer::LoopbackTLSServer (double lifetimeSeconds) : lifetimeSeconds_ (lifetimeSeconds)
{
    // A client that hangs up mid-reply must not kill the test process.
    std::signal (SIGPIPE, SIG_IGN);

    const auto& files = certificates();
    if (! files.ok)
        return;

    // The index order has to match the certificate value that serveConnection casts to pick a
    // context: the trusted IP certificate, the one from the other CA, then the wrong host name.
    contexts_[0] = makeContext (files.path ("server.pem"), files.path ("server.key"));
    contexts_[1] = makeContext (files.path ("unknown.pem"), files.path ("unknown.key"));
    contexts_[2] = makeContext (files.path ("wrong.pem"), files.path ("wrong.key"));
    if (contexts_[0] == nullptr || contexts_[1] == nullptr || contexts_[2] == nullptr)
        return;

    listenFd_ = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        return;

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, and getsockname below reads back which one it
    // chose.
    address.sin_port = 0;
    socklen_t length = sizeof (address);

    if (::bind (listenFd_, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (listenFd_, 8) != 0
        || ::getsockname (listenFd_, reinterpret_cast<sockaddr*> (&address), &length) != 0)
        return;

    port_ = ntohs (address.sin_port);
    listening_ = true;
    thread_ = std::thread ([this] { serve(); });
}

LoopbackTLSServer::~LoopbackTLSServer()
{
    {
        const std::lock_guard<std::mutex> guard (mutex_);
        // stop_ is set under the mutex before notifying, so held connections and waiting tests
        // re-check their predicates and see it.
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
    // serve closes the listening socket itself and stores -1, so this only closes it when the
    // thread never ran.
    if (listenFd_ >= 0)
        ::close (listenFd_);
    for (auto* context : contexts_)
        if (context != nullptr)
            SSL_CTX_free (context);
}

std::string LoopbackTLSServer::endpoint (const std::string& path) const
{
    return "https://127.0.0.1:" + std::to_string (port_) + path;
}

// A connection copies the reply when it starts, so a reply set during a connection applies from
// the next one.
void LoopbackTLSServer::setReply (const CannedReply& reply)
{
    const std::lock_guard<std::mutex> guard (mutex_);
    reply_ = reply;
}

void LoopbackTLSServer::holdReplies (bool hold)
{
    {
        const std::lock_guard<std::mutex> guard (mutex_);
        held_ = hold;
    }
    changed_.notify_all();
}

bool LoopbackTLSServer::waitForRequests (int count, int timeoutMs)
{
    std::unique_lock<std::mutex> guard (mutex_);
    // requests_ counts every complete request over the server's life, so count is a running total
    // and not a count per test.
    return changed_.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&] { return requests_.load() >= count; });
}

bool LoopbackTLSServer::waitUntilIdle (int timeoutMs)
{
    std::unique_lock<std::mutex> guard (mutex_);
    return changed_.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&] { return ! busy_.load(); });
}

ReceivedRequest LoopbackTLSServer::lastRequest() const
{
    const std::lock_guard<std::mutex> guard (mutex_);
    return last_;
}

void LoopbackTLSServer::serve()
{
    const auto end = Clock::now() + std::chrono::duration<double> (lifetimeSeconds_);

    // The loop ends on stop, after the lifetime, or after 200 connections; the 20 ms poll lets
    // stop_ be noticed quickly while no client is waiting.
    while (! stop_ && Clock::now() < end && connections_ < 200)
    {
        pollfd waiting { listenFd_, POLLIN, 0 };
        if (::poll (&waiting, 1, 20) <= 0)
            continue;

        // The accepted socket is non-blocking, so SSL calls return WANT_READ or WANT_WRITE and the
        // retry helper polls instead of blocking.
        const int fd = ::accept4 (listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            continue;

        {
            const std::lock_guard<std::mutex> guard (mutex_);
            ++connections_;
            // busy_ covers the whole exchange up to close, and clearing it is followed by a
            // notify, which is what LoopbackSuite waits on before each test.
            busy_ = true;
        }
        serveConnection (fd);
        ::close (fd);
        {
            const std::lock_guard<std::mutex> guard (mutex_);
            busy_ = false;
        }
        changed_.notify_all();
    }

    // Refuse whoever comes later instead of leaving them in the backlog.
    ::close (listenFd_);
    // Storing -1 stops the destructor from closing the descriptor a second time.
    listenFd_ = -1;
}

void LoopbackTLSServer::serveConnection (int fd)
{
    CannedReply reply;
    {
        const std::lock_guard<std::mutex> guard (mutex_);
        reply = reply_;
    }

    // Long enough to outlast the client's own 30-second limit, never longer.
    const auto connectionEnd = Clock::now() + std::chrono::seconds (40);
    // Each phase gets its own limit but never runs past the connection's 40 seconds.
    const auto phaseEnd = [&] (int seconds) { return std::min (connectionEnd, Clock::now() + std::chrono::seconds (seconds)); };

    auto ready = [&] (bool forWriting, Clock::time_point until) {
        while (! stop_ && Clock::now() < until)
        {
            pollfd waiting { fd, (short) (forWriting ? POLLOUT : POLLIN), 0 };
            if (::poll (&waiting, 1, 20) > 0)
                return true;
        }
        return false;
    };

    // Waits for a wanted read or write after an SSL call; false on a real failure.
    auto retry = [&] (SSL* ssl, int result, Clock::time_point until) {
        const int error = SSL_get_error (ssl, result);
        if (error == SSL_ERROR_WANT_READ)
            return ready (false, until);
        if (error == SSL_ERROR_WANT_WRITE)
            return ready (true, until);
        return false;
    };

    // The reply chooses which certificate this handshake presents.
    auto* context = contexts_[static_cast<int> (reply.certificate)];
    SSL* ssl = SSL_new (context);
    if (ssl == nullptr)
        return;
    SSL_set_fd (ssl, fd);

    auto writeAll = [&] (const std::string& data, Clock::time_point until) {
        std::size_t offset = 0;
        while (offset < data.size())
        {
            const int chunk = (int) std::min<std::size_t> (data.size() - offset, 65536);
            const int written = SSL_write (ssl, data.data() + offset, chunk);
            if (written > 0)
                offset += (std::size_t) written;
            else if (! retry (ssl, written, until))
                return false;
        }
        return true;
    };

    // Reads and discards data until the client closes, an error occurs, the server stops or the
    // connection limit passes.
    auto waitForClose = [&] {
        char sink[4096];
        while (! stop_ && Clock::now() < connectionEnd)
        {
            const int got = SSL_read (ssl, sink, sizeof (sink));
            if (got > 0)
                continue;
            if (! retry (ssl, got, connectionEnd))
                return;
        }
    };

    bool handshaken = false;
    const auto handshakeEnd = phaseEnd (5);
    while (! handshaken)
    {
        const int result = SSL_accept (ssl);
        if (result == 1)
            handshaken = true;
        else if (! retry (ssl, result, handshakeEnd))
            break;
    }

    std::string data;
    bool complete = false;
    if (handshaken)
    {
        const auto readEnd = phaseEnd (5);
        std::size_t headerEnd = std::string::npos, contentLength = 0;
        char buffer[16384];

        // The request counts as complete once the header block, its blank line and Content-Length
        // body bytes are present; with headerEnd 100 and length 50 that is 154 bytes. Input stops
        // being read at 400000 bytes.
        while (data.size() < 400000)
        {
            if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + contentLength)
            {
                complete = true;
                break;
            }

            const int got = SSL_read (ssl, buffer, sizeof (buffer));
            if (got <= 0)
            {
                if (! retry (ssl, got, readEnd))
                    break;
                continue;
            }
            data.append (buffer, (std::size_t) got);

            // Headers are parsed once, at the first blank line; a missing Content-Length means an
            // empty body.
            if (headerEnd == std::string::npos && (headerEnd = data.find ("\r\n\r\n")) != std::string::npos)
            {
                ReceivedRequest head;
                head.headers = data.substr (0, headerEnd);
                const auto length = head.header ("Content-Length");
                contentLength = length == "<none>" ? 0 : (std::size_t) std::strtoul (length.c_str(), nullptr, 10);
                // A client that sent Expect: 100-continue gets the interim response so that it
                // sends the body.
                if (lower (head.header ("Expect")) == "100-continue")
                    writeAll ("HTTP/1.1 100 Continue\r\n\r\n", readEnd);
            }
        }

        if (complete)
        {
            const auto firstBreak = data.find ("\r\n");
            ReceivedRequest received;
            received.requestLine = data.substr (0, firstBreak);
            // Example: for "POST / HTTP/1.1\r\nA: 1\r\n\r\nxy", the headers are "A: 1" and the
            // body is "xy".
            received.headers = data.substr (firstBreak + 2, headerEnd - firstBreak - 2);
            received.body = data.substr (headerEnd + 4);
            {
                const std::lock_guard<std::mutex> guard (mutex_);
                last_ = received;
                ++requests_;
            }
            changed_.notify_all();

            // A held reply waits for holdReplies (false), the server stopping,
            // or the connection's own limit.
            std::unique_lock<std::mutex> guard (mutex_);
            // The request is already recorded before this wait, so a test can see it while the
            // reply is still held.
            changed_.wait_until (guard, connectionEnd, [this] { return ! held_ || stop_; });
        }
    }

    if (complete)
    {
        // Content-Length always gives the full body size, so in headersOnly mode the client waits
        // for a body that never comes; extraHeaders must end each of its lines with CRLF, because
        // the blank line follows directly.
        const std::string head = "HTTP/1.1 " + std::to_string (reply.status) + (reply.status == 200 ? " OK" : " Canned")
                               + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string (reply.body.size())
                               + "\r\nConnection: close\r\n" + reply.extraHeaders + "\r\n";
        const auto writeEnd = phaseEnd (10);

        switch (reply.mode)
        {
            case CannedReply::Mode::complete:
                writeAll (head + reply.body, writeEnd);
                break;

            // Trickled pieces are limited only by the connection's deadline, not by the 10-second
            // write phase.
            case CannedReply::Mode::trickle:
                if (writeAll (head, writeEnd))
                {
                    for (std::size_t offset = 0; offset < reply.body.size() && ! stop_ && Clock::now() < connectionEnd;
                         offset += reply.trickleBytes)
                    {
                        if (! writeAll (reply.body.substr (offset, reply.trickleBytes), connectionEnd))
                            break;
                        std::this_thread::sleep_for (std::chrono::milliseconds (reply.trickleGapMs));
                    }
                }
                break;

            case CannedReply::Mode::headersOnly:
                if (writeAll (head, writeEnd))
                    waitForClose();
                break;

            // Sends nothing at all and waits for the client to give up and close.
            case CannedReply::Mode::silent:
                waitForClose();
                break;
        }
        // close_notify is sent only after a complete request; failed handshakes and reads end
        // without it.
        SSL_shutdown (ssl);
    }

    SSL_free (ssl);
    // Clears this thread's OpenSSL error queue, since SSL_get_error on the next connection depends
    // on it being empty.
    ERR_clear_error();
}

} // namespace zeltest
