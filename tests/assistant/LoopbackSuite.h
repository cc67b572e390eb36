#pragma once

// Fixture base of the suites that talk to one LoopbackTLSServer. The server
// (and its certificates) is made once per suite, since each test only needs to
// set the reply it wants; a test starts only when the server has finished with
// the previous test's connection, so no test sees another's traffic.

#include "LoopbackTLSServer.h"
#include "RavuzProviders/RavuzProviders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zeltest
{

inline double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

// Waits until `condition` holds or `timeoutMs` pass; returns whether it held.
// Checks every millisecond, so a test waits only as long as the condition takes.
template <typename Condition>
bool waitUntil (Condition&& condition, int timeoutMs = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

// The provider configuration that sends requests to `server`.
inline zel::RavuzProviderConfig loopbackConfig (const LoopbackTLSServer& server)
{
    return { zel::RavuzProvider::Custom, "loopback-model", server.endpoint() };
}

class LoopbackSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE (loopbackCertificatesReady()) << "openssl could not make the test certificates";
        server = new LoopbackTLSServer (90.0);
    }

    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE (server, nullptr);
        ASSERT_TRUE (server->running());
        ASSERT_TRUE (server->waitUntilIdle (5000));
    }

    static zel::RavuzProviderConfig loopback() { return loopbackConfig (*server); }

    // Suites run one after another, so they can share the slot.
    static inline LoopbackTLSServer* server = nullptr;
};

} // namespace zeltest
